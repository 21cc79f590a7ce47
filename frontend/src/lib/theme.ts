import type { Theme } from "@/api/preferences";

export type EffectiveTheme = "light" | "dark";

export const darkSchemeQuery = "(prefers-color-scheme: dark)";

export function effectiveTheme(theme: Theme, systemPrefersDark: boolean): EffectiveTheme {
  if (theme === "system") return systemPrefersDark ? "dark" : "light";
  return theme;
}

// The toggle never chooses "system": it flips what is in effect.
export function toggledTheme(current: EffectiveTheme): Theme {
  return current === "dark" ? "light" : "dark";
}

export function systemPrefersDark(): boolean {
  return window.matchMedia?.(darkSchemeQuery).matches ?? false;
}

export function applyTheme(effective: EffectiveTheme): void {
  document.documentElement.classList.toggle("dark", effective === "dark");
}
