// Forwarding functions, one per bound backend operation. The window shell (and the
// test bridge) define window.talvane.App before the page runs; every function here
// passes its arguments unchanged to the operation of the same name and settles with
// its result, or rejects with an Error carrying the operation's error text.
// This module is its own asset, loaded on first use (see backend.ts).
import type {
  AuthRequestForm,
  CiamCreateSessionRequest,
  CiamSessionResult,
  ConfigFile,
  FactorsResponse,
  IdpResponse,
  OtpResponse,
  RadiusResponse,
  RequestForm,
} from "./models";

export class BridgeError extends Error {
  override name = "BridgeError";
}

function textOf(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === "object" && "message" in reason) return String(reason.message);
  return String(reason);
}

async function call<T>(operation: string, args: unknown[]): Promise<T> {
  const app = window.talvane?.App;
  const fn = app?.[operation];
  if (typeof fn !== "function") {
    throw new BridgeError(`backend operation ${operation} is not available`);
  }
  try {
    return (await fn.apply(app, args)) as T;
  } catch (reason) {
    throw new BridgeError(textOf(reason));
  }
}

// RADIUS
export const Auth = (form: AuthRequestForm) => call<RadiusResponse>("Auth", [form]);
export const ClearPacket = () => call<string>("ClearPacket", []);

// Presets and preferences
export const GetConfigs = () => call<ConfigFile>("GetConfigs", []);
export const SaveConfig = (kind: string, name: string, preset: unknown) =>
  call<null>("SaveConfig", [kind, name, preset]);
export const DeleteConfig = (kind: string, name: string) => call<null>("DeleteConfig", [kind, name]);
export const ExportConfigs = () => call<string>("ExportConfigs", []);
export const ImportConfigs = (text: string) => call<null>("ImportConfigs", [text]);
export const GetTheme = () => call<string>("GetTheme", []);
export const SetTheme = (theme: string) => call<null>("SetTheme", [theme]);
export const GetSidebarCollapsed = () => call<boolean>("GetSidebarCollapsed", []);
export const SetSidebarCollapsed = (collapsed: boolean) => call<null>("SetSidebarCollapsed", [collapsed]);
export const SetWindowSize = (width: number, height: number) => call<null>("SetWindowSize", [width, height]);

// IdP appliance
export const ValidateUser = (form: RequestForm) => call<IdpResponse>("ValidateUser", [form]);
export const ValidatePassword = (form: RequestForm) => call<IdpResponse>("ValidatePassword", [form]);
export const ValidatePin = (form: RequestForm) => call<IdpResponse>("ValidatePin", [form]);
export const ValidateOtp = (form: RequestForm) => call<OtpResponse>("ValidateOtp", [form]);
export const ValidateYubikey = (form: RequestForm) => call<IdpResponse>("ValidateYubikey", [form]);
export const GetFactors = (form: RequestForm) => call<FactorsResponse>("GetFactors", [form]);
export const GetUserProfile = (form: RequestForm) => call<IdpResponse>("GetUserProfile", [form]);

// CIAM
export const CiamAlive = (preset: string) => call<string>("CiamAlive", [preset]);
// The token is optional; without one the backend requests its own (sent as null).
export const CiamCreateSession = (preset: string, request: CiamCreateSessionRequest, token?: string | null) =>
  call<CiamSessionResult>("CiamCreateSession", [preset, request, token ?? null]);
export const CiamSubmitPassword = (preset: string, identifier: string, password: string) =>
  call<CiamSessionResult>("CiamSubmitPassword", [preset, identifier, password]);
