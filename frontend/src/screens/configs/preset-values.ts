import type { AnyPreset, CiamConfig, IdpConfig, PresetKind, PresetOf, RadiusConfig } from "@/api/presets";
import { isPlainObject } from "@/lib/records";

export const kindLabel: Record<PresetKind, string> = { idp: "IDP", radius: "RADIUS", ciam: "CIAM" };

// What a new preset starts from in the dialog.
const startingValues: PresetOf = {
  idp: { host: "", realm: "", appId: "", appKey: "", timeout: "30", caFile: "" },
  radius: { host: "", port: 1812, secret: "", timeout: "10", retries: "3", messageAuth: false },
  ciam: { host: "", port: 443, tenant: "default", workspace: "default", clientId: "", clientSecret: "", caFile: "" },
};

// The values a member takes when a stored record lacks it, as the backend reads it.
const emptyValues: PresetOf = {
  idp: { host: "", realm: "", appId: "", appKey: "", timeout: "", caFile: "" },
  radius: { host: "", port: 0, secret: "", timeout: "", retries: "", messageAuth: false },
  ciam: { host: "", port: 0, tenant: "", workspace: "", clientId: "", clientSecret: "", caFile: "" },
};

export function newPreset<K extends PresetKind>(kind: K): PresetOf[K] {
  return { ...startingValues[kind] };
}

// A copy of a stored preset with every member of its kind present.
export function copyPreset<K extends PresetKind>(kind: K, stored: unknown): PresetOf[K] {
  return { ...emptyValues[kind], ...(isPlainObject(stored) ? stored : {}) } as PresetOf[K];
}

export function trimName(name: string): string {
  return name.trim();
}

export function canSaveName(name: string): boolean {
  return trimName(name) !== "";
}

// The counts a preset keeps as typed text, with the bounds the backend holds them to.
const countFields = {
  timeout: { most: 600, refusal: "Enter a whole number of seconds from 1 to 600, or leave it empty" },
  retries: { most: 100, refusal: "Enter a whole number from 1 to 100, or leave it empty" },
} as const;

export type CountField = keyof typeof countFields;

// Why the backend would refuse a time-out or retries text, or null: an empty one takes the default.
export function countError(field: CountField, text: string): string | null {
  if (text === "") return null;
  const { most, refusal } = countFields[field];
  const value = /^[+-]?[0-9]+$/.test(text) ? Number(text) : NaN;
  return value >= 1 && value <= most ? null : refusal;
}

// The errors of a preset's count fields, by field; empty when it can be saved.
export function presetFieldErrors(kind: PresetKind, preset: AnyPreset): Partial<Record<CountField, string>> {
  const errors: Partial<Record<CountField, string>> = {};
  const counts: CountField[] = kind === "radius" ? ["timeout", "retries"] : kind === "idp" ? ["timeout"] : [];
  for (const field of counts) {
    const error = countError(field, (preset as Partial<Record<CountField, string>>)[field] ?? "");
    if (error !== null) errors[field] = error;
  }
  return errors;
}

function portText(port: unknown): string {
  return typeof port === "number" || typeof port === "string" ? String(port) : "0";
}

// " · CA /path/ca.pem" when the preset names a private CA.
function caText(preset: { caFile?: string }): string {
  return preset.caFile ? ` · CA ${preset.caFile}` : "";
}

export function idpSummary(preset: Partial<IdpConfig>): string {
  return (preset.host || "No host set") + caText(preset);
}

export function radiusSummary(preset: Partial<RadiusConfig>): string {
  return `${preset.host || "No host"}:${portText(preset.port)}`;
}

export function ciamSummary(preset: Partial<CiamConfig>): string {
  return `${preset.host || "No host"}:${portText(preset.port)} / ${preset.tenant || "default"} / ${preset.workspace || "default"}${caText(preset)}`;
}

export function presetSummary(kind: PresetKind, preset: AnyPreset): string {
  switch (kind) {
    case "idp":
      return idpSummary(preset as IdpConfig);
    case "radius":
      return radiusSummary(preset as RadiusConfig);
    case "ciam":
      return ciamSummary(preset as CiamConfig);
  }
}
