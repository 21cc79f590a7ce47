import { describe, expect, it } from "vitest";
import { attributeMap, attributeToAdd, authRequest, probeRequest } from "./auth-request";

describe("attribute row", () => {
  it.each([
    ["NAS-Identifier", "nas-1", { name: "NAS-Identifier", value: "nas-1" }],
    ["  Service-Type\t", " Login-User ", { name: "Service-Type", value: "Login-User" }],
    ["Reply-Message", "two  words", { name: "Reply-Message", value: "two  words" }],
    ["", "x", null],
    ["   ", "x", null],
    ["NAS-Identifier", " \t ", null],
  ])("%j = %j adds %j", (name, value, added) => expect(attributeToAdd(name, value)).toEqual(added));
});

describe("request", () => {
  it("a later pair of the same name wins, names that are object members stay entries", () => {
    const attributes = attributeMap([
      { name: "NAS-Identifier", value: "first" },
      { name: "__proto__", value: "p" },
      { name: "NAS-Identifier", value: "second" },
    ]);
    expect(JSON.stringify(attributes)).toBe('{"NAS-Identifier":"second","__proto__":"p"}');
  });
});

describe("authentication method", () => {
  const preset = { host: "h", port: 1812, secret: "s", timeout: "3", retries: "2", messageAuth: false };
  const typed = { username: "u", password: "p", state: "", attributes: [] };
  it.each([
    [undefined, "PAP"],
    ["CHAP", "CHAP"],
    ["MS-CHAPv2", "MS-CHAPv2"],
  ] as const)("chosen %s goes as %s", (authMethod, sent) =>
    expect(authRequest(preset, { ...typed, authMethod }).authMethod).toBe(sent),
  );
});

describe("server probe", () => {
  it("goes to the server of the preset's Auth requests, with its secret, time-out and retries", () => {
    const preset = { host: "::1", port: 11812, secret: "s", timeout: "3", retries: "2", messageAuth: true };
    const auth = authRequest(preset, { username: "u", password: "p", state: "", attributes: [] });
    const { radiusHost, port, shared_secret, timeout, retries } = auth;
    expect(probeRequest(preset)).toEqual({ radiusHost, port, shared_secret, timeout, retries });
  });
});
