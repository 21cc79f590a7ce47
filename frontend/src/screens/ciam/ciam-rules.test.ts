import { describe, expect, it } from "vitest";
import { canSubmitCiam, ciamResultKind, nextSessionId, type CiamFields } from "./ciam-rules";

const fields = (identifier: string, password: string, sessionId: string): CiamFields => ({
  identifier,
  password,
  sessionId,
});

describe("CIAM screen rules", () => {
  it.each([
    ["Alive", fields("", "", ""), true],
    ["Create Session", fields("", "", ""), false],
    ["Create Session", fields("", "", "s-1"), true],
    ["Create Session", fields(" ", "", ""), true],
    ["Submit Password", fields("alice", "", ""), false],
    ["Submit Password", fields("", "pw", "s-1"), false],
    ["Submit Password", fields(" ", " ", ""), true],
  ] as const)("%s with %j may be sent: %s", (type, values, enabled) =>
    expect(canSubmitCiam(type, true, false, values)).toBe(enabled),
  );

  it("needs a preset and no request running", () => {
    expect(canSubmitCiam("Alive", false, false, fields("", "", ""))).toBe(false);
    expect(canSubmitCiam("Alive", true, true, fields("", "", ""))).toBe(false);
  });

  it.each([
    ["200 OK\n\n{}", "ok"],
    ["201 Created\n\n{}", "ok"],
    ["204 No Content\n\n", "error"],
    ["404 Not Found\n\n", "error"],
    ["", "error"],
  ])("%j is %s", (response, kind) => expect(ciamResultKind(response)).toBe(kind));

  it("keeps the shown session ID when the answer has none", () => {
    expect(nextSessionId("s-1", "")).toBe("s-1");
    expect(nextSessionId("s-1", "s-2")).toBe("s-2");
  });
});
