import { describe, expect, it } from "vitest";
import { presetDialogTitle } from "./preset-dialog";
import {
  canSaveName,
  ciamSummary,
  copyPreset,
  countError,
  idpSummary,
  newPreset,
  presetFieldErrors,
  radiusSummary,
  trimName,
} from "./preset-values";

describe("summaries", () => {
  it.each([
    [{ host: "https://idp.example.net" }, "https://idp.example.net"],
    [{ host: "" }, "No host set"],
    [{ host: "idp.lab", caFile: "/etc/lab/ca.pem" }, "idp.lab · CA /etc/lab/ca.pem"],
    [{ host: "idp.lab", caFile: "" }, "idp.lab"],
  ])("IDP %j", (preset, summary) => expect(idpSummary(preset)).toBe(summary));

  it.each([
    [{ host: "10.0.0.1", port: 1812 }, "10.0.0.1:1812"],
    [{ host: "", port: 1645 }, "No host:1645"],
    [{ host: "h", port: 0 }, "h:0"],
  ])("RADIUS %j", (preset, summary) => expect(radiusSummary(preset)).toBe(summary));

  it.each([
    [{ host: "https://c.example", port: 443, tenant: "t", workspace: "w" }, "https://c.example:443 / t / w"],
    [{ host: "", port: 8443, tenant: "", workspace: "" }, "No host:8443 / default / default"],
    [{ host: "h", port: 1, tenant: "t", workspace: "" }, "h:1 / t / default"],
    [{ host: "h", port: 1, tenant: "t", workspace: "w", caFile: "/ca.pem" }, "h:1 / t / w · CA /ca.pem"],
  ])("CIAM %j", (preset, summary) => expect(ciamSummary(preset)).toBe(summary));
});

describe("preset names", () => {
  it.each([
    ["Production", "Production", true],
    ["  Spaced Name \t", "Spaced Name", true],
    ["   ", "", false],
    ["", "", false],
    ["\n\t", "", false],
  ])("%j trims to %j (can save: %s)", (typed, trimmed, saveable) => {
    expect(trimName(typed)).toBe(trimmed);
    expect(canSaveName(typed)).toBe(saveable);
  });

  it("titles the dialog by mode and kind", () => {
    expect(presetDialogTitle({ kind: "idp", editingName: null })).toBe("Add IDP Preset");
    expect(presetDialogTitle({ kind: "radius", editingName: "lab" })).toBe("Edit RADIUS Preset");
    expect(presetDialogTitle({ kind: "ciam", editingName: "" })).toBe("Edit CIAM Preset");
  });
});

describe("preset records", () => {
  it("new presets start from their kind's values, each a fresh copy", () => {
    expect(newPreset("idp")).toEqual({ host: "", realm: "", appId: "", appKey: "", timeout: "30", caFile: "" });
    expect(newPreset("radius")).toEqual({
      host: "",
      port: 1812,
      secret: "",
      timeout: "10",
      retries: "3",
      messageAuth: false,
    });
    expect(newPreset("ciam")).toEqual({
      host: "",
      port: 443,
      tenant: "default",
      workspace: "default",
      clientId: "",
      clientSecret: "",
      caFile: "",
    });
    const first = newPreset("radius");
    first.host = "changed";
    expect(newPreset("radius").host).toBe("");
  });

  it("an edited preset keeps its stored values and gains missing members empty", () => {
    const stored = { host: "h", port: 1645 };
    const copy = copyPreset("radius", stored);
    expect(copy).toEqual({ host: "h", port: 1645, secret: "", timeout: "", retries: "", messageAuth: false });
    copy.host = "changed";
    expect(stored.host).toBe("h");
    expect(copyPreset("idp", null)).toEqual({ host: "", realm: "", appId: "", appKey: "", timeout: "", caFile: "" });
  });
});

describe("count fields", () => {
  const seconds = "Enter a whole number of seconds from 1 to 600, or leave it empty";
  const attempts = "Enter a whole number from 1 to 100, or leave it empty";
  it.each([
    ["timeout", "", null],
    ["timeout", "1", null],
    ["timeout", "+30", null],
    ["timeout", "600", null],
    ["timeout", "0", seconds],
    ["timeout", "-5", seconds],
    ["timeout", "601", seconds],
    ["timeout", "1.5", seconds],
    ["timeout", "1e2", seconds],
    ["timeout", " 5", seconds],
    ["timeout", "ten", seconds],
    ["retries", "100", null],
    ["retries", "101", attempts],
    ["retries", "2147483648", attempts],
    ["retries", "0x10", attempts],
  ] as const)("%s %j: %s", (field, text, error) => expect(countError(field, text)).toBe(error));

  it("checks the counts each kind has and nothing else", () => {
    expect(presetFieldErrors("radius", { ...newPreset("radius"), timeout: "0", retries: "x" })).toEqual({
      timeout: seconds,
      retries: attempts,
    });
    expect(presetFieldErrors("radius", newPreset("radius"))).toEqual({});
    expect(presetFieldErrors("idp", { ...newPreset("idp"), timeout: "700" })).toEqual({ timeout: seconds });
    expect(presetFieldErrors("ciam", newPreset("ciam"))).toEqual({});
  });
});
