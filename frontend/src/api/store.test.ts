import { beforeEach, describe, expect, it } from "vitest";
import { readSidebar, readTheme, storeSidebar, storeTheme, storeWindowSize } from "./preferences";
import {
  deletePreset,
  exportPresets,
  exportPresetsWithoutSecrets,
  importPresets,
  readPresets,
  savePreset,
  unreadableSecret,
} from "./presets";
import { installFakePage, type FakePage } from "@/testing/fake-page";
import type { IdpConfig } from "./presets";

let page: FakePage;
beforeEach(() => {
  page = installFakePage();
});

const failing = async () => {
  throw "config file is damaged";
};
const radius = { host: "h", port: 1812, secret: "", timeout: "10", retries: "3", messageAuth: false };
const localConfigs = () => JSON.parse(page.storage.getItem("configs") ?? "null");

function failEverything() {
  const names = ["GetTheme", "SetTheme", "GetSidebarCollapsed", "SetSidebarCollapsed", "GetConfigs", "SaveConfig"];
  names.push("DeleteConfig", "ExportConfigs", "ImportConfigs", "SetWindowSize");
  page.bind(Object.fromEntries(names.map((name) => [name, failing])));
}

// A page without the operation falls back to page-local storage.
const fallbacks: [string, () => void][] = [
  ["no bridge", () => page.bind()],
  ["operations that are not bound", () => page.bind({})],
];

describe("with the backend", () => {
  it("reads and stores the theme, an empty or unknown answer counting as system", async () => {
    let theme = "";
    page.bind({ GetTheme: async () => theme, SetTheme: async (next: string) => void (theme = next) });
    expect(await readTheme()).toBe("system");
    await storeTheme("dark");
    expect(await readTheme()).toBe("dark");
    theme = "purple";
    expect(await readTheme()).toBe("system");
    expect(page.storage.length).toBe(0);
  });

  it("reads and stores the sidebar flag", async () => {
    page.bind({ GetSidebarCollapsed: async () => true, SetSidebarCollapsed: async () => null });
    expect(await readSidebar()).toBe(true);
    await storeSidebar(false);
    expect(page.calls.at(-1)).toEqual({ operation: "SetSidebarCollapsed", args: [false] });
    expect(page.storage.length).toBe(0);
  });

  it("exports without secrets: every secret member emptied, the rest and the order kept", async () => {
    const idp = { host: "i", realm: "R", appId: "a", appKey: "k3y", timeout: "30" };
    const ciam = { host: "c", port: 443, tenant: "t", workspace: "w", clientId: "id", clientSecret: "cs" };
    const exported = {
      idp: { b: idp, a: { ...idp, appKey: "" } },
      radius: { lab: { ...radius, secret: "s3cret" } },
      ciam: { cloud: ciam },
      theme: "dark",
      windowWidth: 900,
    };
    page.bind({ ExportConfigs: async () => JSON.stringify(exported, null, 2) });
    const text = await exportPresetsWithoutSecrets();
    expect(text).not.toMatch(/k3y|s3cret|"cs"/);
    const cleared = JSON.parse(text);
    expect(cleared).toEqual({
      idp: { b: { ...idp, appKey: "" }, a: { ...idp, appKey: "" } },
      radius: { lab: radius },
      ciam: { cloud: { ...ciam, clientSecret: "" } },
      theme: "dark",
      windowWidth: 900,
    });
    expect(Object.keys(cleared.idp)).toEqual(["b", "a"]);
    expect(text.split("\n")[1]).toBe('  "idp": {');
  });

  it("passes preset changes through and fills missing maps of the answer", async () => {
    page.bind({
      GetConfigs: async () => ({ idp: null, radius: { lab: radius }, theme: "dark" }),
      SaveConfig: async () => null,
      DeleteConfig: async () => null,
      ExportConfigs: async () => "{}",
      ImportConfigs: async () => null,
      SetWindowSize: async () => null,
    });
    expect(await readPresets()).toEqual({ idp: {}, radius: { lab: radius }, ciam: {}, theme: "dark" });
    await savePreset("radius", "lab", radius);
    await deletePreset("idp", "old");
    expect(await exportPresets()).toBe("{}");
    await importPresets('{"idp":{}}');
    await storeWindowSize(1600, 900);
    expect(page.calls.slice(1)).toEqual([
      { operation: "SaveConfig", args: ["radius", "lab", radius] },
      { operation: "DeleteConfig", args: ["idp", "old"] },
      { operation: "ExportConfigs", args: [] },
      { operation: "ImportConfigs", args: ['{"idp":{}}'] },
      { operation: "SetWindowSize", args: [1600, 900] },
    ]);
    expect(page.storage.length).toBe(0);
  });

  it("answers of the wrong type: only true collapses, an export without text falls back", async () => {
    page.bind({ GetSidebarCollapsed: async () => "true", ExportConfigs: async () => null });
    page.storage.setItem("configs", JSON.stringify({ idp: {}, radius: { lab: radius }, ciam: {} }));
    expect(await readSidebar()).toBe(false);
    expect(await exportPresets()).toBe(JSON.stringify({ idp: {}, radius: { lab: radius }, ciam: {} }, null, 2));
  });
});

describe.each(fallbacks)("falling back to page-local storage with %s", (_, setUp) => {
  beforeEach(() => setUp());

  it("theme: the stored value, or system when absent", async () => {
    expect(await readTheme()).toBe("system");
    await storeTheme("light");
    expect(page.storage.getItem("theme")).toBe("light");
    expect(await readTheme()).toBe("light");
    page.storage.setItem("theme", "");
    expect(await readTheme()).toBe("system");
  });

  it('sidebar: true exactly when "true" is stored', async () => {
    expect(await readSidebar()).toBe(false);
    await storeSidebar(true);
    expect(page.storage.getItem("sidebarCollapsed")).toBe("true");
    expect(await readSidebar()).toBe(true);
    await storeSidebar(false);
    expect(page.storage.getItem("sidebarCollapsed")).toBe("false");
    page.storage.setItem("sidebarCollapsed", "yes");
    expect(await readSidebar()).toBe(false);
  });

  it("presets: the empty record while nothing is stored", async () => {
    expect(await readPresets()).toEqual({ idp: {}, radius: {}, ciam: {} });
    expect(page.storage.getItem("configs")).toBeNull();
  });

  it("presets: save replaces a same name, delete removes, compact JSON is written", async () => {
    await savePreset("radius", "lab", radius);
    await savePreset("radius", "lab", { ...radius, host: "other" });
    await savePreset("idp", "lab", { host: "i", realm: "", appId: "", appKey: "", timeout: "30" } as IdpConfig);
    expect(page.storage.getItem("configs")).not.toContain("\n");
    expect(await readPresets()).toEqual({
      idp: { lab: { host: "i", realm: "", appId: "", appKey: "", timeout: "30" } },
      radius: { lab: { ...radius, host: "other" } },
      ciam: {},
    });
    await deletePreset("radius", "lab");
    await deletePreset("ciam", "never stored");
    expect(localConfigs()).toEqual({ idp: { lab: expect.any(Object) }, radius: {}, ciam: {} });
  });

  it("presets: names that are also object members stay plain entries", async () => {
    await savePreset("radius", "__proto__", radius);
    await savePreset("radius", "constructor", radius);
    const record = await readPresets();
    expect(Object.keys(record.radius)).toEqual(["__proto__", "constructor"]);
    expect(Object.getPrototypeOf(record.radius)).toBe(Object.prototype);
    await deletePreset("radius", "__proto__");
    expect(Object.keys(localConfigs().radius)).toEqual(["constructor"]);
  });

  it("presets: secrets are never written to page-local storage", async () => {
    await savePreset("radius", "r", { ...radius, secret: "testing123" });
    await savePreset("idp", "i", { host: "h", realm: "", appId: "", appKey: "app-key", timeout: "" } as IdpConfig);
    await importPresets(JSON.stringify({ ciam: { c: { host: "h", clientSecret: "client-secret" } } }));
    const text = page.storage.getItem("configs") ?? "";
    for (const secret of ["testing123", "app-key", "client-secret"]) expect(text).not.toContain(secret);
    expect(localConfigs()).toEqual({
      idp: { i: { host: "h", realm: "", appId: "", appKey: "", timeout: "" } },
      radius: { r: radius },
      ciam: { c: { host: "h", clientSecret: "" } },
    });
  });

  it("export: the record indented by two spaces", async () => {
    expect(await exportPresets()).toBe(JSON.stringify({ idp: {}, radius: {}, ciam: {} }, null, 2));
    page.storage.setItem("configs", JSON.stringify({ idp: {}, radius: { lab: radius }, ciam: {}, windowWidth: 900 }));
    expect(await exportPresets()).toBe(
      JSON.stringify({ idp: {}, radius: { lab: radius }, ciam: {}, windowWidth: 900 }, null, 2),
    );
  });

  it("import: same names replaced, others added, other keys ignored", async () => {
    page.storage.setItem("theme", "light");
    await savePreset("radius", "a", radius);
    await savePreset("radius", "b", radius);
    await importPresets(
      JSON.stringify({ radius: { a: { host: "new" }, c: radius }, ciam: null, idp: [], theme: "dark", windowWidth: 5 }),
    );
    expect(localConfigs()).toEqual({ idp: {}, radius: { a: { host: "new" }, b: radius, c: radius }, ciam: {} });
    expect(page.storage.getItem("theme")).toBe("light");
  });

  it("import: a text that is not JSON fails and stores nothing", async () => {
    await savePreset("radius", "a", radius);
    const before = page.storage.getItem("configs");
    await expect(importPresets("{ not json")).rejects.toThrow();
    expect(page.storage.getItem("configs")).toBe(before);
  });

  it("window size: set in the record, which is created when absent", async () => {
    await storeWindowSize(1600, 900);
    expect(localConfigs()).toEqual({ idp: {}, radius: {}, ciam: {}, windowWidth: 1600, windowHeight: 900 });
    await savePreset("radius", "a", radius);
    await storeWindowSize(0, 700);
    expect(localConfigs()).toMatchObject({ radius: { a: radius }, windowWidth: 0, windowHeight: 700 });
  });

  it("a damaged stored record reads as empty and is replaced by the next change", async () => {
    page.storage.setItem("configs", "{ damaged");
    expect(await readPresets()).toEqual({ idp: {}, radius: {}, ciam: {} });
    page.storage.setItem("configs", JSON.stringify({ idp: "nonsense", radius: { a: radius } }));
    expect(await readPresets()).toEqual({ idp: {}, radius: { a: radius }, ciam: {} });
  });
});

describe("with a backend that answers errors", () => {
  beforeEach(() => failEverything());

  // Each store function passes the backend's error text on and writes nothing locally.
  it.each([
    ["readTheme", () => readTheme()],
    ["storeTheme", () => storeTheme("dark")],
    ["readSidebar", () => readSidebar()],
    ["storeSidebar", () => storeSidebar(true)],
    ["readPresets", () => readPresets()],
    ["savePreset", () => savePreset("radius", "lab", { ...radius, secret: "testing123" })],
    ["deletePreset", () => deletePreset("radius", "lab")],
    ["exportPresets", () => exportPresets()],
    ["importPresets", () => importPresets(JSON.stringify({ radius: { lab: radius } }))],
    ["storeWindowSize", () => storeWindowSize(1600, 900)],
  ])("%s rejects with the error and leaves page-local storage alone", async (_, run) => {
    page.storage.setItem("configs", JSON.stringify({ idp: {}, radius: { kept: radius }, ciam: {} }));
    const before = page.storage.getItem("configs");
    await expect(run()).rejects.toThrow(/^config file is damaged$/);
    expect(page.storage.getItem("configs")).toBe(before);
    expect(page.storage.length).toBe(1);
  });

  it("an import text that is not JSON is the backend's to refuse", async () => {
    await expect(importPresets("{ not json")).rejects.toThrow(/^config file is damaged$/);
    expect(page.calls).toEqual([{ operation: "ImportConfigs", args: ["{ not json"] }]);
  });
});

describe("unreadable secrets", () => {
  it("names exactly the presets GetConfigs lists for their kind", async () => {
    page.bind({
      GetConfigs: async () => ({
        idp: {},
        radius: { a: radius, b: radius },
        ciam: {},
        unreadableSecrets: { radius: ["a"] },
      }),
    });
    const view = await readPresets();
    expect(unreadableSecret(view, "radius", "a")).toBe(true);
    expect(unreadableSecret(view, "radius", "b")).toBe(false);
    expect(unreadableSecret(view, "idp", "a")).toBe(false);
  });

  it.each([
    ["absent", undefined],
    ["not a map", ["a"]],
    ["a kind that is not a list", { radius: "a" }],
  ])("a member that is %s marks nothing", (_, unreadableSecrets) => {
    const view = { idp: {}, radius: {}, ciam: {}, unreadableSecrets } as never;
    expect(unreadableSecret(view, "radius", "a")).toBe(false);
  });
});
