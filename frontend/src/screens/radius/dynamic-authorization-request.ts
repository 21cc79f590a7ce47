import type {
  DynamicAuthorizationForm,
  DynamicAuthorizationRequest,
  DynamicAuthorizationResult,
} from "@/api/dynamic-authorization";
import type { RadiusConfig } from "@/api/presets";
import { attributeMap, type AttributePair } from "./auth-request";

export interface SessionFields {
  request: DynamicAuthorizationRequest;
  nasHost: string;
  nasPort: string;
  username: string;
  acctSessionId: string;
  framedIpAddress: string;
  nasIpAddress: string;
  attributes: readonly AttributePair[];
}

// The request to the NAS: the preset's secret, time-out, retries and
// Message-Authenticator switch; the NAS host is the preset's host unless one is
// typed, the port the backend's default (3799) unless one is typed. The
// identifiers go as typed.
export function dynamicAuthorizationRequest(preset: RadiusConfig, fields: SessionFields): DynamicAuthorizationForm {
  return {
    request: fields.request,
    nasHost: fields.nasHost.trim() === "" ? preset.host : fields.nasHost.trim(),
    nasPort: fields.nasPort.trim(),
    shared_secret: preset.secret,
    timeout: preset.timeout,
    retries: preset.retries,
    message_auth: preset.messageAuth,
    username: fields.username,
    acctSessionId: fields.acctSessionId,
    framedIpAddress: fields.framedIpAddress.trim(),
    nasIpAddress: fields.nasIpAddress.trim(),
    attributes: attributeMap(fields.attributes),
  };
}

// The result panel's kind and text: the answer's code with its Error-Cause and
// Reply-Message, or "error" with why no usable answer came.
export function dynamicAuthorizationShown(result: DynamicAuthorizationResult): { kind: string; text: string } {
  if (result.response === "") return { kind: "error", text: result.error };
  const lines = [result.errorCause !== "" ? `Error-Cause: ${result.errorCause}` : "", result.replyMessage].filter(
    (line) => line !== "",
  );
  return { kind: result.response, text: lines.join("\n") };
}
