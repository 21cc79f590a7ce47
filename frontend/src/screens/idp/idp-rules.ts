// The IdP screen's rules, apart from drawing: which fields each request type
// shows, the record every request carries, and how an answer or a failure
// becomes the result panel's kind and text.
import type { IdpConfig } from "@/api/presets";
import type { RequestForm } from "@/api/idp";

export const idpRequestTypes = [
  "Validate User",
  "Validate Password",
  "Validate PIN",
  "Validate OATH-OTP",
  "Validate Yubico OTP",
  "Get Factors",
  "Get User Properties",
] as const;
export type IdpRequestType = (typeof idpRequestTypes)[number];

export type IdpField = "password" | "pin" | "otp" | "factorId";

// The fields shown besides Username.
export function fieldsShown(type: IdpRequestType): readonly IdpField[] {
  switch (type) {
    case "Validate Password":
    case "Validate Yubico OTP":
      return ["password"];
    case "Validate PIN":
      return ["pin"];
    case "Validate OATH-OTP":
      return ["otp", "factorId"];
    default:
      return [];
  }
}

export interface IdpFields {
  username: string;
  password: string;
  pin: string;
  otp: string;
  factorId: string;
}

export const emptyIdpFields: IdpFields = { username: "", password: "", pin: "", otp: "", factorId: "" };

export function canSubmitIdp(preset: IdpConfig | null, running: boolean): boolean {
  return preset !== null && !running;
}

// Every request carries all five fields, shown or not, exactly as typed.
export function idpRequestForm(preset: IdpConfig, fields: IdpFields): RequestForm {
  return {
    applianceHost: preset.host,
    realm: preset.realm,
    appId: preset.appId,
    appKey: preset.appKey,
    timeout: preset.timeout ?? "",
    username: fields.username,
    password: fields.password,
    pin: fields.pin,
    otp: fields.otp,
    factorId: fields.factorId,
    caFile: preset.caFile ?? "",
  };
}

export interface Outcome {
  kind: string;
  text: string;
}

// The members of an answer the screen reads; anything else is ignored.
export interface IdpAnswer {
  status?: string | null;
  message?: string | null;
  factors?: unknown;
}

export function outcomeOfAnswer(answer: IdpAnswer | null | undefined): Outcome {
  const message = answer?.message;
  const factors = answer?.factors;
  const text = message === "" && Array.isArray(factors) ? JSON.stringify(factors, null, 2) : (message ?? "");
  return { kind: answer?.status ?? "", text };
}

const timeoutPhrases = ["timeout", "deadline exceeded", "context deadline"];

export function isTimeoutFailure(message: string): boolean {
  const lower = message.toLowerCase();
  return timeoutPhrases.some((phrase) => lower.includes(phrase));
}

export function timeoutText(presetTimeout: string | null | undefined): string {
  const seconds = presetTimeout ? presetTimeout : "default";
  return `Request timed out after ${seconds}s. The IdP did not respond in time.`;
}

// Any other failure shows its text under the kind "error", so that the kind
// of an earlier answer ("success") never stands beside a failure.
export function outcomeOfFailure(message: string, presetTimeout: string | null | undefined): Outcome {
  if (isTimeoutFailure(message)) return { kind: "timeout", text: timeoutText(presetTimeout) };
  return { kind: "error", text: message };
}

// The string that was signed, each line feed made visible as "↵" at its
// line's end.
export function visibleLineEnds(text: string): string {
  return text.replaceAll("\n", "↵\n");
}
