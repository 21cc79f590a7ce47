// The page's end of the script bridge. The window shell (and the test bridge)
// define window.talvane.App before the page runs; `call` passes the arguments
// unchanged to the operation of that name and settles with its result, or
// rejects with a BridgeError carrying the operation's error text.
// This module is its own asset, loaded on first use (see loader.ts).
import { failureText } from "./failure";

export class BridgeError extends Error {
  override name = "BridgeError";
}

export async function call(operation: string, args: readonly unknown[]): Promise<unknown> {
  const app = window.talvane?.App;
  const fn = app?.[operation];
  if (typeof fn !== "function") {
    throw new BridgeError(`backend operation ${operation} is not available`);
  }
  try {
    return await fn.apply(app, [...args]);
  } catch (reason) {
    throw new BridgeError(failureText(reason));
  }
}
