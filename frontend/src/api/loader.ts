// Loads the bridge module on first use and shares it afterwards. Only the
// forwarders of operation.ts use it: screens call the api modules.
export type Bridge = typeof import("./bridge");

let pending: Promise<Bridge> | undefined;

export function loadBridge(): Promise<Bridge> {
  pending ??= import("./bridge").catch((reason: unknown) => {
    pending = undefined; // let a later call try again
    throw reason;
  });
  return pending;
}
