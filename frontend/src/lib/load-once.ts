// Code loaded on demand, once for every caller: a failed load is tried again
// on the next call. `loaded` gives the value without waiting once it is there.
export interface LoadOnce<T> {
  (): Promise<T>;
  loaded(): T | undefined;
}

export function loadOnce<T>(load: () => Promise<T>): LoadOnce<T> {
  let pending: Promise<T> | undefined;
  let value: T | undefined;
  const get = () =>
    (pending ??= load().then(
      (loadedValue) => (value = loadedValue),
      (reason: unknown) => {
        pending = undefined;
        throw reason;
      },
    ));
  return Object.assign(get, { loaded: () => value });
}
