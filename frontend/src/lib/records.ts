// Safe handling of name-keyed maps: preset names are any texts, "__proto__" included.
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function getEntry<T>(map: Record<string, T>, name: string): T | undefined {
  return Object.hasOwn(map, name) ? map[name] : undefined;
}

export function setEntry<T>(map: Record<string, T>, name: string, value: T): void {
  Object.defineProperty(map, name, { value, enumerable: true, writable: true, configurable: true });
}

export function removeEntry(map: Record<string, unknown>, name: string): void {
  if (Object.hasOwn(map, name)) delete map[name];
}
