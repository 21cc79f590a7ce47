import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { readSidebar, readTheme, storeSidebar, storeTheme, type Theme } from "@/api/preferences";
import type { EffectiveTheme } from "./theme";
import { applyTheme, darkSchemeQuery, effectiveTheme, systemPrefersDark } from "./theme";

interface Preferences {
  theme: Theme;
  effectiveTheme: EffectiveTheme;
  sidebarCollapsed: boolean;
  /** Applies the theme at once; settles when stored, or rejects with the store's error. */
  setTheme(theme: Theme): Promise<void>;
  setSidebarCollapsed(collapsed: boolean): Promise<void>;
}

const PreferencesContext = createContext<Preferences | null>(null);

interface Read<T> {
  readonly promise: Promise<T>;
  settled?: { value: T };
}

interface StoredReads {
  theme: Read<Theme>;
  collapsed: Read<boolean>;
}

function tracked<T>(promise: Promise<T>): Read<T> {
  const read: Read<T> = { promise };
  promise.then(
    (value) => (read.settled = { value }),
    () => {},
  );
  return read;
}

function startReads(): StoredReads {
  return { theme: tracked(readTheme()), collapsed: tracked(readSidebar()) };
}

let earlyReads: StoredReads | undefined;

// Starts reading the stored theme and sidebar state before the frame first
// renders (main.tsx calls it), so the values are on their way, or already in,
// when it draws. The frame that mounts first takes them; a later one reads anew.
export function readEarlyPreferences(): void {
  earlyReads ??= startReads();
}

// The frame's theme and sidebar state: "system" and expanded until the stored values
// arrive. Changes are applied at once and stored.
export function PreferencesProvider({ children }: { children: ReactNode }) {
  // A stored value that arrived before the first render is drawn at once.
  const [theme, setThemeState] = useState<Theme>(() => earlyReads?.theme.settled?.value ?? "system");
  const [collapsed, setCollapsedState] = useState(() => earlyReads?.collapsed.settled?.value ?? false);
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);
  // A choice made before the stored value arrives wins over that value.
  const chosen = useRef({ theme: false, collapsed: false });

  useEffect(() => {
    const reads = earlyReads ?? startReads();
    earlyReads = undefined;
    // A value the backend cannot read keeps the defaults; the settings card shows why.
    reads.theme.promise
      .then((stored) => {
        if (!chosen.current.theme) setThemeState(stored);
      })
      .catch(() => {});
    reads.collapsed.promise
      .then((stored) => {
        if (!chosen.current.collapsed) setCollapsedState(stored);
      })
      .catch(() => {});
  }, []);

  // Only "system" follows the operating system's preference, live.
  useEffect(() => {
    if (theme !== "system" || !window.matchMedia) return;
    const query = window.matchMedia(darkSchemeQuery);
    const follow = () => setPrefersDark(query.matches);
    follow();
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, [theme]);

  const effective = effectiveTheme(theme, prefersDark);
  useLayoutEffect(() => applyTheme(effective), [effective]);

  const setTheme = useCallback((next: Theme) => {
    chosen.current.theme = true;
    setThemeState(next);
    return storeTheme(next);
  }, []);

  const setSidebarCollapsed = useCallback((next: boolean) => {
    chosen.current.collapsed = true;
    setCollapsedState(next);
    return storeSidebar(next);
  }, []);

  const value = useMemo(
    () => ({ theme, effectiveTheme: effective, sidebarCollapsed: collapsed, setTheme, setSidebarCollapsed }),
    [theme, effective, collapsed, setTheme, setSidebarCollapsed],
  );
  return <PreferencesContext.Provider value={value}>{children}</PreferencesContext.Provider>;
}

export function usePreferences(): Preferences {
  const preferences = useContext(PreferencesContext);
  if (!preferences) throw new Error("usePreferences outside PreferencesProvider");
  return preferences;
}
