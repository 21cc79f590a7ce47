// The interface's preferences: theme and sidebar in the preset file, with
// page-local storage as the fallback, and the window size for the next start.
import { operation } from "./operation";
import { pageStorage, storageKeys, withFallback } from "./page-storage";
import { updateLocalConfigs } from "./presets";
import { boolean, integer, nothing, string } from "./schema";

export type Theme = "system" | "light" | "dark";

export const GetTheme = operation("GetTheme", [], string);
export const SetTheme = operation("SetTheme", [string], nothing);
export const GetSidebarCollapsed = operation("GetSidebarCollapsed", [], boolean);
export const SetSidebarCollapsed = operation("SetSidebarCollapsed", [boolean], nothing);
export const SetWindowSize = operation("SetWindowSize", [integer, integer], nothing);

function normalizeTheme(value: unknown): Theme {
  return value === "light" || value === "dark" ? value : "system";
}

export function readTheme(): Promise<Theme> {
  return withFallback(
    async () => normalizeTheme(await GetTheme()),
    () => normalizeTheme(pageStorage().getItem(storageKeys.theme)),
  );
}

export function storeTheme(theme: Theme): Promise<void> {
  return withFallback(
    async () => void (await SetTheme(theme)),
    () => pageStorage().setItem(storageKeys.theme, theme),
  );
}

export function readSidebar(): Promise<boolean> {
  return withFallback(
    async () => (await GetSidebarCollapsed()) === true,
    () => pageStorage().getItem(storageKeys.sidebarCollapsed) === "true",
  );
}

export function storeSidebar(collapsed: boolean): Promise<void> {
  return withFallback(
    async () => void (await SetSidebarCollapsed(collapsed)),
    () => pageStorage().setItem(storageKeys.sidebarCollapsed, collapsed ? "true" : "false"),
  );
}

export function storeWindowSize(width: number, height: number): Promise<void> {
  return withFallback(
    async () => void (await SetWindowSize(width, height)),
    () =>
      updateLocalConfigs((record) => {
        record.windowWidth = width;
        record.windowHeight = height;
      }),
  );
}
