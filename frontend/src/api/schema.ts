// Shapes of the values that cross the bridge, declared once at run time. The
// TypeScript types of the page's records are derived from these declarations,
// and the declarations have the very form in which the test bridge describes
// the backend's operations, so the two can be compared as they are.
//
//   SHAPE := "string" | "integer" | "number" | "boolean" | "any" | "null"
//          | { list: SHAPE } | { map: SHAPE } | { optional: SHAPE }
//          | { record: { key: SHAPE, ... }, secrets?: [key, ...] }

export type ScalarShape = "string" | "integer" | "number" | "boolean" | "any" | "null";

export interface ListShape<E extends Shape = Shape> {
  readonly list: E;
}

export interface MapShape<E extends Shape = Shape> {
  readonly map: E;
}

export interface OptionalShape<E extends Shape = Shape> {
  readonly optional: E;
}

export type Fields = { readonly [key: string]: Shape };

export interface RecordShape<F extends Fields = Fields> {
  readonly record: F;
  // Members holding secrets, in field order; absent when there are none.
  readonly secrets?: readonly string[];
}

export type Shape = ScalarShape | ListShape | MapShape | OptionalShape | RecordShape;

type Scalar<S extends ScalarShape> = S extends "string"
  ? string
  : S extends "integer" | "number"
    ? number
    : S extends "boolean"
      ? boolean
      : S extends "null"
        ? null
        : unknown;

type OptionalKeys<F extends Fields> = { [K in keyof F]: F[K] extends OptionalShape ? K : never }[keyof F];
type RequiredKeys<F extends Fields> = Exclude<keyof F, OptionalKeys<F>>;

type Flatten<T> = { [K in keyof T]: T[K] } & {};

type RecordOf<F extends Fields> = Flatten<
  { [K in RequiredKeys<F>]: TypeOf<F[K]> } & { [K in OptionalKeys<F>]?: TypeOf<F[K]> }
>;

// The value type a shape describes; an optional value may be absent or null.
// A shape that is not known in detail describes any value.
export type TypeOf<S> = [Shape] extends [S]
  ? unknown
  : S extends ScalarShape
    ? Scalar<S>
    : S extends ListShape<infer E>
      ? TypeOf<E>[]
      : S extends MapShape<infer E>
        ? Record<string, TypeOf<E>>
        : S extends OptionalShape<infer E>
          ? TypeOf<E> | null | undefined
          : S extends RecordShape<infer F>
            ? RecordOf<F>
            : never;

export const string = "string";
export const integer = "integer";
export const number = "number";
export const boolean = "boolean";
export const any = "any";
export const nothing = "null";

export const list = <E extends Shape>(item: E): ListShape<E> => ({ list: item });
export const map = <E extends Shape>(item: E): MapShape<E> => ({ map: item });
export const optional = <E extends Shape>(item: E): OptionalShape<E> => ({ optional: item });

// A record with its members in field order; `secrets` names the members that
// hold secrets (never shown, logged or kept in page-local storage).
export function record<const F extends Fields>(fields: F, secrets?: readonly (keyof F & string)[]): RecordShape<F> {
  return secrets && secrets.length > 0 ? { record: fields, secrets } : { record: fields };
}

export function isRecordShape(shape: Shape): shape is RecordShape {
  return typeof shape === "object" && "record" in shape;
}

// The members of a record that hold secrets.
export function secretsOf(shape: RecordShape): readonly string[] {
  return shape.secrets ?? [];
}
