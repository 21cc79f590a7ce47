import type { RadiusConfig } from "@/api/presets";
import type { AuthMethod, AuthRequestForm, RadiusProbeForm } from "@/api/radius";
import { setEntry } from "@/lib/records";

export interface AttributePair {
  name: string;
  value: string;
}

// The pair to add from the attribute row: both texts trimmed, or null when
// either is then empty.
export function attributeToAdd(name: string, value: string): AttributePair | null {
  const pair = { name: name.trim(), value: value.trim() };
  return pair.name === "" || pair.value === "" ? null : pair;
}

// The "attributes" object of a request: pair by pair in list order, so a later
// pair replaces an earlier one of the same name. Any name is a plain entry.
export function attributeMap(pairs: readonly AttributePair[]): Record<string, string> {
  const attributes: Record<string, string> = {};
  for (const { name, value } of pairs) setEntry(attributes, name, value);
  return attributes;
}

export interface TypedFields {
  username: string;
  password: string;
  state: string;
  attributes: readonly AttributePair[];
  authMethod?: AuthMethod;
}

// The Auth request for a preset and what was typed; username and password go
// as typed, spaces included.
export function authRequest(preset: RadiusConfig, fields: TypedFields): AuthRequestForm {
  return {
    username: fields.username,
    password: fields.password,
    state: fields.state,
    ...probeRequest(preset),
    message_auth: preset.messageAuth,
    response_input: "",
    attributes: attributeMap(fields.attributes),
    authMethod: fields.authMethod ?? "PAP",
  };
}

// The Status-Server probe of a preset: the same server, secret, time-out and
// retries as its Auth requests.
export function probeRequest(preset: RadiusConfig): RadiusProbeForm {
  return {
    radiusHost: preset.host,
    port: String(preset.port),
    shared_secret: preset.secret,
    timeout: preset.timeout,
    retries: preset.retries,
  };
}
