import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { readSidebar, readTheme, storeSidebar, storeTheme, type Theme } from "@/api/preferences";
import type { EffectiveTheme } from "./theme";
import { applyTheme, darkSchemeQuery, effectiveTheme, systemPrefersDark } from "./theme";

interface Preferences {
  theme: Theme;
  effectiveTheme: EffectiveTheme;
  sidebarCollapsed: boolean;
  setTheme(theme: Theme): void;
  setSidebarCollapsed(collapsed: boolean): void;
}

const PreferencesContext = createContext<Preferences | null>(null);

// The frame's theme and sidebar state: "system" and expanded until the stored values
// arrive. Changes are applied at once and stored.
export function PreferencesProvider({ children }: { children: ReactNode }) {
  const [theme, setThemeState] = useState<Theme>("system");
  const [collapsed, setCollapsedState] = useState(false);
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);
  // A choice made before the stored value arrives wins over that value.
  const chosen = useRef({ theme: false, collapsed: false });

  useEffect(() => {
    void readTheme().then((stored) => {
      if (!chosen.current.theme) setThemeState(stored);
    });
    void readSidebar().then((stored) => {
      if (!chosen.current.collapsed) setCollapsedState(stored);
    });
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
    storeTheme(next).catch(() => {});
  }, []);

  const setSidebarCollapsed = useCallback((next: boolean) => {
    chosen.current.collapsed = true;
    setCollapsedState(next);
    storeSidebar(next).catch(() => {});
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
