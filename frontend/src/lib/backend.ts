// Loads the bridge module on first use and shares it afterwards.
export type Bridge = typeof import("./bridge");

let pending: Promise<Bridge> | undefined;

export function backend(): Promise<Bridge> {
  pending ??= import("./bridge").catch((reason: unknown) => {
    pending = undefined; // let a later call try again
    throw reason;
  });
  return pending;
}

// The text of a failure as the screens show it.
export function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}
