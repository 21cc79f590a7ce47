// The CIAM screen's rules, apart from drawing: when Submit may be pressed and
// how a response text becomes the result kind.

export const ciamRequestTypes = ["Alive", "Create Session", "Submit Password"] as const;
export type CiamRequestType = (typeof ciamRequestTypes)[number];

export interface CiamFields {
  identifier: string;
  password: string;
  sessionId: string;
}

export const emptyCiamFields: CiamFields = { identifier: "", password: "", sessionId: "" };

// Nothing is trimmed: a single space counts as text.
export function canSubmitCiam(
  type: CiamRequestType,
  hasPreset: boolean,
  running: boolean,
  fields: CiamFields,
): boolean {
  if (!hasPreset || running) return false;
  switch (type) {
    case "Alive":
      return true;
    case "Create Session":
      return fields.identifier !== "" || fields.sessionId !== "";
    case "Submit Password":
      return fields.identifier !== "" && fields.password !== "";
  }
}

export function showsIdentifier(type: CiamRequestType): boolean {
  return type !== "Alive";
}

export function showsPassword(type: CiamRequestType): boolean {
  return type === "Submit Password";
}

// The response text starts with the service's HTTP status code.
export function ciamResultKind(response: string): "ok" | "error" {
  return response.startsWith("200") || response.startsWith("201") ? "ok" : "error";
}

// A session answer replaces the shown session ID only when it carries one.
export function nextSessionId(current: string, answered: string | null | undefined): string {
  return answered ? answered : current;
}
