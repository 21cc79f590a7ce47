// Forwarders: one function per backend operation, declared with the shapes of
// its parameters and result. The declaration gives the function its type and
// stays readable at run time, so the page's operations can be compared with
// what the backend binds.
import { loadBridge } from "./loader";
import type { OptionalShape, Shape, TypeOf } from "./schema";

export interface OperationSpec {
  readonly name: string;
  readonly params: readonly Shape[];
  readonly result: Shape;
}

type Each<P extends readonly Shape[]> = { -readonly [I in keyof P]: TypeOf<P[I]> };

// Trailing optional parameters may be left out.
export type Arguments<P extends readonly Shape[]> = number extends P["length"]
  ? unknown[]
  : P extends readonly [...infer Init extends readonly Shape[], infer Last extends OptionalShape]
    ? [...Arguments<Init>, TypeOf<Last>?]
    : Each<P>;

export type Forwarder<P extends readonly Shape[] = readonly Shape[], R extends Shape = Shape> = ((
  ...args: Arguments<P>
) => Promise<TypeOf<R>>) & { readonly operation: OperationSpec };

export function isForwarder(value: unknown): value is Forwarder {
  return typeof value === "function" && "operation" in value;
}

// The forwarder of one operation. It passes its arguments unchanged and in
// order; a left-out (optional) argument crosses as null.
export function operation<const P extends readonly Shape[], const R extends Shape>(
  name: string,
  params: P,
  result: R,
): Forwarder<P, R> {
  const forward = async (...args: unknown[]) => {
    const sent = params.map((_, index) => (args[index] === undefined ? null : args[index]));
    return (await loadBridge()).call(name, sent);
  };
  return Object.assign(forward, { operation: { name, params, result } }) as unknown as Forwarder<P, R>;
}
