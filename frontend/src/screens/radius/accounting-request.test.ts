import { describe, expect, it } from "vitest";
import type { RadiusAccountingResult } from "@/api/radius";
import { accountingRequest, afterAnswer, newSessionId, type AccountingFields } from "./accounting-request";

const preset = { host: "10.0.0.1", port: 1812, secret: "s", timeout: "5", retries: "2", messageAuth: true };
const fields: AccountingFields = {
  statusType: "Start",
  sessionId: " 5E55 ",
  username: " alice ",
  nasIpAddress: "192.0.2.1 ",
  nasIdentifier: "",
  sessionTime: "60",
  inputOctets: "1",
  outputOctets: "2",
  terminateCause: "Idle-Timeout",
  attributes: [{ name: "NAS-Port", value: "3" }],
};

describe("accountingRequest", () => {
  it("sends to the accounting port, 1813 (empty) when the preset has none", () => {
    expect(accountingRequest(preset, fields).port).toBe("");
    expect(accountingRequest({ ...preset, acctPort: 0 }, fields).port).toBe("");
    expect(accountingRequest({ ...preset, acctPort: 11813 }, fields).port).toBe("11813");
  });

  it.each([
    ["Start", "", "", ""],
    ["Interim-Update", "60", "1", ""],
    ["Stop", "60", "1", "Idle-Timeout"],
  ] as const)("carries for %s only what the status takes", (statusType, time, input, cause) => {
    const form = accountingRequest(preset, { ...fields, statusType });
    expect([form.sessionTime, form.inputOctets, form.terminateCause]).toEqual([time, input, cause]);
    // The user name goes as typed, the identifiers trimmed.
    expect([form.username, form.sessionId, form.nasIpAddress]).toEqual([" alice ", "5E55", "192.0.2.1"]);
    expect(form.attributes).toEqual({ "NAS-Port": "3" });
    expect(form.message_auth).toBe(true);
  });
});

describe("afterAnswer", () => {
  const answered = (statusType: string, response = "Accounting-Response"): RadiusAccountingResult => ({
    answered: true,
    response,
    statusType,
    sessionId: "ID",
    leftOut: [],
    attributes: [],
    messageAuthenticator: "absent",
    error: "",
    diagnosis: "",
    exchange: null,
  });

  it("keeps the session from Start to Stop, then starts a new one", () => {
    expect(afterAnswer(answered("Start"), "ID")).toEqual({ statusType: "Interim-Update", sessionId: "ID" });
    expect(afterAnswer(answered("Interim-Update"), "ID")).toBeNull();
    const next = afterAnswer(answered("Stop"), "ID");
    expect(next?.statusType).toBe("Start");
    expect(next?.sessionId).toMatch(/^[0-9A-F]{16}$/);
    expect(next?.sessionId).not.toBe("ID");
  });

  it("changes nothing without an Accounting-Response", () => {
    expect(afterAnswer({ ...answered("Stop"), answered: false, response: "" }, "ID")).toBeNull();
    expect(afterAnswer(answered("Stop", "Access-Accept"), "ID")).toBeNull();
  });

  it("draws different session ids", () => {
    expect(newSessionId()).not.toBe(newSessionId());
  });
});
