// The preset file's records and the preset operations, reached through store
// functions: each asks the backend and, only when the page has no bridge for
// the operation, does the same job on the "configs" record of page-local
// storage instead. An error the backend answers rejects with its text and
// leaves page-local storage alone.
import { operation } from "./operation";
import { pageStorage, secretsKeptOut, storageKeys, withFallback } from "./page-storage";
import { any, boolean, integer, list, map, nothing, record, string, type TypeOf } from "./schema";
import { isPlainObject, removeEntry, setEntry } from "@/lib/records";

// "caFile" names a private CA's PEM file; the backend leaves it out of the
// file (and of its answers) when empty.
export const IdpConfig = record(
  { host: string, realm: string, appId: string, appKey: string, timeout: string, caFile: string },
  ["appKey"],
);
// Absent from stored records that name no CA.
type WithOptionalCa<T> = Omit<T, "caFile"> & { caFile?: string };
export type IdpConfig = WithOptionalCa<TypeOf<typeof IdpConfig>>;

// "acctPort" is where Accounting-Requests go; absent from stored records
// that leave it at 1813.
export const RadiusConfig = record(
  {
    host: string,
    port: integer,
    secret: string,
    timeout: string,
    retries: string,
    messageAuth: boolean,
    acctPort: integer,
  },
  ["secret"],
);
export type RadiusConfig = Omit<TypeOf<typeof RadiusConfig>, "acctPort"> & { acctPort?: number };

export const CiamConfig = record(
  {
    host: string,
    port: integer,
    tenant: string,
    workspace: string,
    clientId: string,
    clientSecret: string,
    caFile: string,
  },
  ["clientSecret"],
);
export type CiamConfig = WithOptionalCa<TypeOf<typeof CiamConfig>>;

// The preset file's record. Members left empty are not written, so those
// after "ciam" may be absent.
export const ConfigFile = record({
  idp: map(IdpConfig),
  radius: map(RadiusConfig),
  ciam: map(CiamConfig),
  theme: string,
  sidebarCollapsed: boolean,
  windowWidth: integer,
  windowHeight: integer,
  dictionaryFile: string,
});
type WholeConfigFile = TypeOf<typeof ConfigFile>;
export type ConfigFile = Pick<WholeConfigFile, PresetKind> & Partial<Omit<WholeConfigFile, PresetKind>>;

// GetConfigs' answer: the file's record and, by kind, the presets whose
// secret this user's key cannot open ("secret unreadable: enter it again").
export const ConfigsView = record({ ...ConfigFile.record, unreadableSecrets: map(list(string)) });

// What readPresets answers: the record and, from the backend, the names of
// the presets whose secret reads as "" because it could not be opened.
export type PresetsView = ConfigFile & { unreadableSecrets?: Record<string, string[]> };

export const presetShapes = { idp: IdpConfig, radius: RadiusConfig, ciam: CiamConfig } as const;

export type PresetKind = keyof typeof presetShapes;
export const presetKinds: readonly PresetKind[] = ["idp", "radius", "ciam"];

export interface PresetOf {
  idp: IdpConfig;
  radius: RadiusConfig;
  ciam: CiamConfig;
}
export type AnyPreset = PresetOf[PresetKind];
export type PresetMap<K extends PresetKind> = Record<string, PresetOf[K]>;

export const GetConfigs = operation("GetConfigs", [], ConfigsView);
export const SaveConfig = operation("SaveConfig", [string, string, any], nothing);
export const DeleteConfig = operation("DeleteConfig", [string, string], nothing);
export const ExportConfigs = operation("ExportConfigs", [], string);
export const ImportConfigs = operation("ImportConfigs", [string], nothing);

export function emptyConfigFile(): ConfigFile {
  return { idp: {}, radius: {}, ciam: {} };
}

// The three preset maps always exist; anything else the record holds is kept.
export function normalizeConfigFile(value: unknown): ConfigFile {
  const record = (isPlainObject(value) ? { ...value } : {}) as Record<string, unknown>;
  for (const kind of presetKinds) {
    record[kind] = isPlainObject(record[kind]) ? { ...(record[kind] as object) } : {};
  }
  return record as unknown as ConfigFile;
}

export function readLocalConfigs(): ConfigFile {
  const text = pageStorage().getItem(storageKeys.configs);
  if (text === null) return emptyConfigFile();
  try {
    return normalizeConfigFile(JSON.parse(text));
  } catch {
    return emptyConfigFile(); // an unreadable value counts as the empty record
  }
}

// Reads the page-local record, lets `change` edit it and writes it back.
export function updateLocalConfigs(change: (record: ConfigFile) => void): void {
  const record = readLocalConfigs();
  change(record);
  pageStorage().setItem(storageKeys.configs, JSON.stringify(record));
}

// Page-local storage is plain text on disk, so a preset kept there has its
// secret members emptied. No test can run without the backend anyway, and a
// preset the fallback kept beside a failing backend is not listed.
function keepLocally(record: ConfigFile, kind: PresetKind, name: string, preset: unknown): void {
  setEntry(record[kind] as Record<string, unknown>, name, secretsKeptOut(presetShapes[kind], preset));
}

// The presets of `kind` whose secret the backend could not open: a test with
// one would send an empty secret, so it has to be entered again first.
export function unreadableSecrets(view: PresetsView, kind: PresetKind): ReadonlySet<string> {
  const names = isPlainObject(view.unreadableSecrets) ? view.unreadableSecrets[kind] : undefined;
  return new Set(Array.isArray(names) ? names : []);
}

export function unreadableSecret(view: PresetsView, kind: PresetKind, name: string): boolean {
  return unreadableSecrets(view, kind).has(name);
}

export const unreadableSecretText = "secret unreadable: enter it again";

export function readPresets(): Promise<PresetsView> {
  return withFallback(async () => normalizeConfigFile(await GetConfigs()), readLocalConfigs);
}

export function savePreset(kind: PresetKind, name: string, preset: AnyPreset): Promise<void> {
  return withFallback(
    async () => void (await SaveConfig(kind, name, preset)),
    () => updateLocalConfigs((record) => keepLocally(record, kind, name, preset)),
  );
}

export function deletePreset(kind: PresetKind, name: string): Promise<void> {
  return withFallback(
    async () => void (await DeleteConfig(kind, name)),
    () => updateLocalConfigs((record) => removeEntry(record[kind], name)),
  );
}

export function exportPresets(): Promise<string> {
  return withFallback(
    async () => {
      const text = await ExportConfigs();
      // an answer without text gives the page's own record
      return typeof text === "string" ? text : JSON.stringify(readLocalConfigs(), null, 2);
    },
    () => JSON.stringify(readLocalConfigs(), null, 2),
  );
}

// The exported text with every secret member emptied, for a file that may be
// shared: the rest of the record stays as exported.
export async function exportPresetsWithoutSecrets(): Promise<string> {
  const exported: unknown = JSON.parse(await exportPresets());
  if (!isPlainObject(exported)) return JSON.stringify(exported, null, 2);
  const cleared: Record<string, unknown> = { ...exported };
  for (const kind of presetKinds) {
    const presets = exported[kind];
    if (!isPlainObject(presets)) continue;
    cleared[kind] = Object.fromEntries(
      Object.entries(presets).map(([name, preset]) => [name, secretsKeptOut(presetShapes[kind], preset)]),
    );
  }
  return JSON.stringify(cleared, null, 2);
}

// Rejects with the backend's error, or without a bridge when the text is not JSON.
export function importPresets(text: string): Promise<void> {
  return withFallback(
    async () => void (await ImportConfigs(text)),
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
