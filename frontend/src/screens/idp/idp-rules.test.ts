import { describe, expect, it } from "vitest";
import type { IdpConfig } from "@/api/presets";
import {
  canSubmitIdp,
  emptyIdpFields,
  fieldsShown,
  idpRequestForm,
  isTimeoutFailure,
  outcomeOfAnswer,
  outcomeOfFailure,
  timeoutText,
  visibleLineEnds,
} from "./idp-rules";

// A preset stored before presets had a CA file member.
const preset = { host: "idp.lab", realm: "corp", appId: "app", appKey: "k3y", timeout: "30" } as IdpConfig;

describe("IdP screen rules", () => {
  it.each([
    ["Validate User", []],
    ["Validate Password", ["password"]],
    ["Validate PIN", ["pin"]],
    ["Validate OATH-OTP", ["otp", "factorId"]],
    ["Validate Yubico OTP", ["password"]],
    ["Get Factors", []],
    ["Get User Properties", []],
  ] as const)("%s shows %j besides Username", (type, shown) => expect(fieldsShown(type)).toEqual(shown));

  it("enables Submit only with a preset and no request running", () => {
    expect(canSubmitIdp(null, false)).toBe(false);
    expect(canSubmitIdp(preset, true)).toBe(false);
    expect(canSubmitIdp(preset, false)).toBe(true);
  });

  it("sends every field as typed, shown or not, and an absent timeout as empty text", () => {
    const fields = { username: " u ", password: "p", pin: "1234", otp: "", factorId: "f" };
    expect(idpRequestForm(preset, fields)).toEqual({
      applianceHost: "idp.lab",
      realm: "corp",
      appId: "app",
      appKey: "k3y",
      timeout: "30",
      username: " u ",
      password: "p",
      pin: "1234",
      otp: "",
      factorId: "f",
      caFile: "",
    });
    expect(idpRequestForm({ ...preset, caFile: "/lab/ca.pem" }, fields).caFile).toBe("/lab/ca.pem");
    const untimed: Partial<typeof preset> = { ...preset };
    delete untimed.timeout;
    expect(idpRequestForm(untimed as typeof preset, emptyIdpFields).timeout).toBe("");
  });

  const factors = [{ type: "otp", id: "f1", capabilities: [], biometricTypes: [] }];
  it.each([
    ["message and status", { status: "success", message: "ok" }, { kind: "success", text: "ok" }],
    ["neither", {}, { kind: "", text: "" }],
    [
      "empty message with factors",
      { status: "s", message: "", factors },
      { kind: "s", text: JSON.stringify(factors, null, 2) },
    ],
    ["message beside factors", { status: "s", message: "m", factors }, { kind: "s", text: "m" }],
    ["absent message beside factors", { factors }, { kind: "", text: "" }],
  ])("maps an answer with %s", (_, answer, outcome) => expect(outcomeOfAnswer(answer)).toEqual(outcome));

  it("writes the factor list indented by two spaces", () => {
    expect(outcomeOfAnswer({ message: "", factors: [{ id: "a" }] }).text).toBe('[\n  {\n    "id": "a"\n  }\n]');
  });

  it.each([
    ["operation timeout after 5000 ms", true],
    ["Operation TIMED OUT", false],
    ["Timeout was reached", true],
    ["context deadline exceeded (Client.Timeout)", true],
    ["Deadline Exceeded", true],
    ["connection refused", false],
  ])("%j is a time-out: %s", (message, timeout) => expect(isTimeoutFailure(message)).toBe(timeout));

  it("names the preset's timeout, or 'default' when it is empty", () => {
    expect(timeoutText("30")).toBe("Request timed out after 30s. The IdP did not respond in time.");
    expect(timeoutText("")).toBe("Request timed out after defaults. The IdP did not respond in time.");
    expect(outcomeOfFailure("request deadline exceeded", "1")).toEqual({
      kind: "timeout",
      text: "Request timed out after 1s. The IdP did not respond in time.",
    });
  });

  it("shows another failure's text under the kind 'error'", () => {
    expect(outcomeOfFailure("could not resolve host", "30")).toEqual({ kind: "error", text: "could not resolve host" });
  });

  it("marks each line end of the signed string", () => {
    expect(visibleLineEnds("POST\n/a\n\nbody")).toBe("POST↵\n/a↵\n↵\nbody");
  });
});
