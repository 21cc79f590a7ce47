import { describe, expect, it } from "vitest";
import { attributeMap, attributeToAdd } from "./auth-request";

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
