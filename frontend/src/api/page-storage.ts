// Page-local storage as the fallback of the preference and preset store.
import { secretsOf, type RecordShape } from "./schema";
import { isPlainObject } from "@/lib/records";

export const storageKeys = { theme: "theme", sidebarCollapsed: "sidebarCollapsed", configs: "configs" } as const;

export function pageStorage(): Storage {
  return window.localStorage;
}

// The backend's answer, or the fallback's when the backend call fails.
export async function withFallback<T>(remote: () => Promise<T>, local: () => T): Promise<T> {
  try {
    return await remote();
  } catch {
    return local();
  }
}

// Page-local storage is plain text on disk: a record bound for it has the
// members its shape marks as secrets emptied.
export function secretsKeptOut(shape: RecordShape, value: unknown): unknown {
  if (!isPlainObject(value)) return value;
  const held = secretsOf(shape).filter((member) => value[member]);
  if (held.length === 0) return value;
  return { ...value, ...Object.fromEntries(held.map((member) => [member, ""])) };
}
