// Preference and preset store of the page. Each function asks the backend first; when
// that call fails for any reason (no bridge in the page, or the operation's error) it
// does the same job on page-local storage instead, without reporting the failure.
import { backend } from "./backend";
import type { AnyPreset, ConfigFile, PresetKind, Theme } from "./models";
import { presetKinds } from "./models";
import { isPlainObject, removeEntry, setEntry } from "./records";

const storageKeys = { theme: "theme", sidebarCollapsed: "sidebarCollapsed", configs: "configs" } as const;

export function emptyConfigFile(): ConfigFile {
  return { idp: {}, radius: {}, ciam: {} };
}

function normalizeTheme(value: unknown): Theme {
  return value === "light" || value === "dark" ? value : "system";
}

// The three preset maps always exist; anything else the record holds is kept.
function normalizeConfigFile(value: unknown): ConfigFile {
  const record = (isPlainObject(value) ? { ...value } : {}) as Record<string, unknown>;
  for (const kind of presetKinds) {
    record[kind] = isPlainObject(record[kind]) ? { ...(record[kind] as object) } : {};
  }
  return record as unknown as ConfigFile;
}

function storage(): Storage {
  return window.localStorage;
}

function readLocalConfigs(): ConfigFile {
  const text = storage().getItem(storageKeys.configs);
  if (text === null) return emptyConfigFile();
  try {
    return normalizeConfigFile(JSON.parse(text));
  } catch {
    return emptyConfigFile(); // an unreadable value counts as the empty record
  }
}

// Page-local storage is plain text on disk, so secrets are never written there: a preset
// kept by the fallback has its secret members emptied. No test can run without the
// backend anyway, and a preset the fallback kept beside a failing backend is not listed.
const secretMembers: Record<PresetKind, string> = { idp: "appKey", radius: "secret", ciam: "clientSecret" };

function withoutSecret(kind: PresetKind, preset: unknown): unknown {
  if (!isPlainObject(preset) || !preset[secretMembers[kind]]) return preset;
  return { ...preset, [secretMembers[kind]]: "" };
}

function keepLocally(record: ConfigFile, kind: PresetKind, name: string, preset: unknown): void {
  setEntry(record[kind] as Record<string, unknown>, name, withoutSecret(kind, preset));
}

// Reads the page-local record, lets `change` edit it and writes it back.
function updateLocalConfigs(change: (record: ConfigFile) => void): void {
  const record = readLocalConfigs();
  change(record);
  storage().setItem(storageKeys.configs, JSON.stringify(record));
}

async function withFallback<T>(remote: () => Promise<T>, local: () => T): Promise<T> {
  try {
    return await remote();
  } catch {
    return local();
  }
}

export function readTheme(): Promise<Theme> {
  return withFallback(
    async () => normalizeTheme(await (await backend()).GetTheme()),
    () => normalizeTheme(storage().getItem(storageKeys.theme)),
  );
}

export function storeTheme(theme: Theme): Promise<void> {
  return withFallback(
    async () => void (await (await backend()).SetTheme(theme)),
    () => storage().setItem(storageKeys.theme, theme),
  );
}

export function readSidebar(): Promise<boolean> {
  return withFallback(
    async () => (await (await backend()).GetSidebarCollapsed()) === true,
    () => storage().getItem(storageKeys.sidebarCollapsed) === "true",
  );
}

export function storeSidebar(collapsed: boolean): Promise<void> {
  return withFallback(
    async () => void (await (await backend()).SetSidebarCollapsed(collapsed)),
    () => storage().setItem(storageKeys.sidebarCollapsed, collapsed ? "true" : "false"),
  );
}

export function readPresets(): Promise<ConfigFile> {
  return withFallback(async () => normalizeConfigFile(await (await backend()).GetConfigs()), readLocalConfigs);
}

export function savePreset(kind: PresetKind, name: string, preset: AnyPreset): Promise<void> {
  return withFallback(
    async () => void (await (await backend()).SaveConfig(kind, name, preset)),
    () => updateLocalConfigs((record) => keepLocally(record, kind, name, preset)),
  );
}

export function deletePreset(kind: PresetKind, name: string): Promise<void> {
  return withFallback(
    async () => void (await (await backend()).DeleteConfig(kind, name)),
    () => updateLocalConfigs((record) => removeEntry(record[kind], name)),
  );
}

export function exportPresets(): Promise<string> {
  return withFallback(
    async () => {
      const text = await (await backend()).ExportConfigs();
      if (typeof text !== "string") throw new Error("export gave no text");
      return text;
    },
    () => JSON.stringify(readLocalConfigs(), null, 2),
  );
}

// Rejects only when the text is not JSON for the backend and the fallback alike.
export function importPresets(text: string): Promise<void> {
  return withFallback(
    async () => void (await (await backend()).ImportConfigs(text)),
    () => {
      const imported: unknown = JSON.parse(text);
      updateLocalConfigs((record) => {
        if (!isPlainObject(imported)) return;
        for (const kind of presetKinds) {
          const presets = imported[kind];
          if (!isPlainObject(presets)) continue;
          for (const [name, preset] of Object.entries(presets)) keepLocally(record, kind, name, preset);
        }
      });
    },
  );
}

export function storeWindowSize(width: number, height: number): Promise<void> {
  return withFallback(
    async () => void (await (await backend()).SetWindowSize(width, height)),
    () =>
      updateLocalConfigs((record) => {
        record.windowWidth = width;
        record.windowHeight = height;
      }),
  );
}
