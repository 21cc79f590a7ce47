import { describe, expect, it } from "vitest";
import type { DynamicAuthorizationResult } from "@/api/dynamic-authorization";
import type { RadiusExchange } from "@/api/radius";
import {
  dynamicAuthorizationRequest,
  dynamicAuthorizationShown,
  type SessionFields,
} from "./dynamic-authorization-request";

const preset = {
  host: "radius.lab",
  port: 1812,
  secret: "s3cret",
  timeout: "4",
  retries: "2",
  messageAuth: true,
};
const typed: SessionFields = {
  request: "Disconnect",
  nasHost: "",
  nasPort: "",
  username: " alice ",
  acctSessionId: "S-1",
  framedIpAddress: " 10.1.2.3 ",
  nasIpAddress: "",
  attributes: [
    { name: "Filter-Id", value: "a" },
    { name: "Filter-Id", value: "b" },
  ],
};

describe("dynamicAuthorizationRequest", () => {
  it("takes the preset's secret and tries, its host unless a NAS host is typed, and sends the user as typed", () => {
    expect(dynamicAuthorizationRequest(preset, typed)).toEqual({
      request: "Disconnect",
      nasHost: "radius.lab",
      nasPort: "",
      shared_secret: "s3cret",
      timeout: "4",
      retries: "2",
      message_auth: true,
      username: " alice ",
      acctSessionId: "S-1",
      framedIpAddress: "10.1.2.3",
      nasIpAddress: "",
      attributes: { "Filter-Id": "b" },
    });
    const toNas = dynamicAuthorizationRequest(preset, { ...typed, nasHost: " nas.lab ", nasPort: " 1700 " });
    expect([toNas.nasHost, toNas.nasPort]).toEqual(["nas.lab", "1700"]);
  });
});

describe("dynamicAuthorizationShown", () => {
  const result = (changes: Partial<DynamicAuthorizationResult>): DynamicAuthorizationResult => ({
    response: "",
    acknowledged: false,
    errorCause: "",
    replyMessage: "",
    leftOut: [],
    attributes: [],
    messageAuthenticator: "",
    error: "",
    diagnosis: "",
    exchange: {} as RadiusExchange,
    ...changes,
  });

  it.each([
    ["an ACK", { response: "CoA-ACK", acknowledged: true }, { kind: "CoA-ACK", text: "" }],
    [
      "a NAK with Error-Cause and Reply-Message",
      { response: "Disconnect-NAK", errorCause: "Session Context Not Found (503)", replyMessage: "no such session" },
      { kind: "Disconnect-NAK", text: "Error-Cause: Session Context Not Found (503)\nno such session" },
    ],
    [
      "no answer",
      { error: "request timed out: all 1 retries exhausted: i/o timeout" },
      { kind: "error", text: "request timed out: all 1 retries exhausted: i/o timeout" },
    ],
  ])("%s", (_, changes, shown) => {
    expect(dynamicAuthorizationShown(result(changes))).toEqual(shown);
  });
});
