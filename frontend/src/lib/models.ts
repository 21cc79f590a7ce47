// Records that cross the bridge, with the JSON keys the backend uses.

export type PresetKind = "idp" | "radius" | "ciam";

export const presetKinds: readonly PresetKind[] = ["idp", "radius", "ciam"];

export interface IdpConfig {
  host: string;
  realm: string;
  appId: string;
  appKey: string;
  timeout: string;
}

export interface RadiusConfig {
  host: string;
  port: number;
  secret: string;
  timeout: string;
  retries: string;
  messageAuth: boolean;
}

export interface CiamConfig {
  host: string;
  port: number;
  tenant: string;
  workspace: string;
  clientId: string;
  clientSecret: string;
}

export interface PresetOf {
  idp: IdpConfig;
  radius: RadiusConfig;
  ciam: CiamConfig;
}

export type AnyPreset = PresetOf[PresetKind];

export type PresetMap<K extends PresetKind> = Record<string, PresetOf[K]>;

export interface ConfigFile {
  idp: PresetMap<"idp">;
  radius: PresetMap<"radius">;
  ciam: PresetMap<"ciam">;
  theme?: string;
  sidebarCollapsed?: boolean;
  windowWidth?: number;
  windowHeight?: number;
}

export type Theme = "system" | "light" | "dark";

export interface AuthRequestForm {
  username: string;
  password: string;
  state: string;
  radiusHost: string;
  port: string;
  shared_secret: string;
  timeout: string;
  retries: string;
  message_auth: boolean;
  response_input: string;
  attributes: Record<string, string>;
}

export interface RadiusResponse {
  response: string;
  state: string;
  replyMessage: string;
}

export interface RequestForm {
  applianceHost: string;
  realm: string;
  appId: string;
  appKey: string;
  timeout: string;
  username: string;
  password: string;
  pin: string;
  otp: string;
  factorId: string;
}

export interface IdpResponse {
  status?: string;
  message?: string;
  user_id?: string;
  reference_id?: string;
  otp?: string;
  symbol?: string;
}

export interface OtpResponse {
  status?: string;
  message?: string;
}

export interface Factor {
  type?: string;
  id?: string;
  value?: string;
  capabilities?: unknown;
  biometricTypes?: unknown;
}

export interface FactorsResponse {
  status?: string;
  message?: string;
  user_id?: string;
  factors?: Factor[];
  preferred_mfa?: { factor_id?: string; type?: string; biometric_type?: string };
}

export interface CiamCreateSessionRequest {
  identifier: string;
}

export interface CiamSessionResult {
  response: string;
  sessionId: string;
  state: string;
}
