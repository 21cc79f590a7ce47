import type { RadiusConfig } from "@/api/presets";
import type { AccountingRequestForm, AccountingStatus, RadiusAccountingResult } from "@/api/radius";
import { attributeMap, type AttributePair } from "./auth-request";

// The Acct-Terminate-Cause names a Stop offers (RFC 2866 §5.10), the first the default.
export const terminateCauses = [
  "User-Request",
  "Lost-Carrier",
  "Lost-Service",
  "Idle-Timeout",
  "Session-Timeout",
  "Admin-Reset",
  "Admin-Reboot",
  "Port-Error",
  "NAS-Error",
  "NAS-Request",
  "NAS-Reboot",
  "Port-Unneeded",
  "Port-Preempted",
  "Port-Suspended",
  "Service-Unavailable",
  "Callback",
  "User-Error",
  "Host-Request",
] as const;

// A new Acct-Session-Id: 16 upper-case hexadecimal digits.
export function newSessionId(): string {
  const octets = crypto.getRandomValues(new Uint8Array(8));
  return Array.from(octets, (octet) => octet.toString(16).padStart(2, "0"))
    .join("")
    .toUpperCase();
}

export interface AccountingFields {
  statusType: AccountingStatus;
  sessionId: string;
  username: string;
  nasIpAddress: string;
  nasIdentifier: string;
  sessionTime: string;
  inputOctets: string;
  outputOctets: string;
  terminateCause: string;
  attributes: readonly AttributePair[];
}

// The Accounting request for a preset and what was typed: to the preset's
// accounting port ("" for the default 1813), the counters only where the
// status carries them, texts trimmed.
export function accountingRequest(preset: RadiusConfig, fields: AccountingFields): AccountingRequestForm {
  const counted = fields.statusType !== "Start";
  const stop = fields.statusType === "Stop";
  return {
    statusType: fields.statusType,
    sessionId: fields.sessionId.trim(),
    username: fields.username,
    nasIpAddress: fields.nasIpAddress.trim(),
    nasIdentifier: fields.nasIdentifier.trim(),
    sessionTime: counted ? fields.sessionTime.trim() : "",
    inputOctets: counted ? fields.inputOctets.trim() : "",
    outputOctets: counted ? fields.outputOctets.trim() : "",
    terminateCause: stop ? fields.terminateCause : "",
    radiusHost: preset.host,
    port: preset.acctPort ? String(preset.acctPort) : "",
    shared_secret: preset.secret,
    timeout: preset.timeout,
    retries: preset.retries,
    message_auth: preset.messageAuth,
    attributes: attributeMap(fields.attributes),
  };
}

// What the form holds after an answer: a Start that was answered goes on with
// Interim-Update, a Stop that was answered ends the session, so the next
// Start gets a new Acct-Session-Id. Without an answer nothing changes, so
// that the same request can be sent again.
export function afterAnswer(
  result: RadiusAccountingResult,
  sessionId: string,
): { statusType: AccountingStatus; sessionId: string } | null {
  if (!result.answered || result.response !== "Accounting-Response") return null;
  if (result.statusType === "Start") return { statusType: "Interim-Update", sessionId };
  if (result.statusType === "Stop") return { statusType: "Start", sessionId: newSessionId() };
  return null;
}

// The result panel's kind and text.
export function accountingResultText(result: RadiusAccountingResult): { kind: string; text: string } {
  if (!result.answered) return { kind: "error", text: result.error };
  return {
    kind: result.response,
    text: `${result.statusType} of session ${result.sessionId} answered with ${result.response}.`,
  };
}
