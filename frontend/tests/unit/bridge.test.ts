import { beforeEach, describe, expect, it } from "vitest";
import * as bridge from "@/lib/bridge";
import { installFakePage, type FakePage } from "./fakes";

const operations = [
  "Auth", "ClearPacket", "GetConfigs", "SaveConfig", "DeleteConfig", "ExportConfigs", "ImportConfigs",
  "GetTheme", "SetTheme", "GetSidebarCollapsed", "SetSidebarCollapsed", "SetWindowSize",
  "ValidateUser", "ValidatePassword", "ValidatePin", "ValidateOtp", "ValidateYubikey", "GetFactors",
  "GetUserProfile", "CiamAlive", "CiamCreateSession", "CiamSubmitPassword",
];

let page: FakePage;
beforeEach(() => {
  page = installFakePage();
});

describe("bridge module", () => {
  it("has one function per bound operation, named like it", () => {
    const functions = Object.entries(bridge)
      .filter(([, value]) => typeof value === "function" && value !== bridge.BridgeError)
      .map(([name]) => name);
    expect(functions.sort()).toEqual([...operations].sort());
  });

  it("passes the arguments unchanged and in order, and resolves with the result", async () => {
    page.bind({ SaveConfig: async () => null, SetWindowSize: async () => null, GetTheme: async () => "dark" });
    const preset = { host: "h", port: 1812 };
    await expect(bridge.SaveConfig("radius", "lab", preset)).resolves.toBeNull();
    await expect(bridge.SetWindowSize(1600, 900)).resolves.toBeNull();
    await expect(bridge.GetTheme()).resolves.toBe("dark");
    expect(page.calls).toEqual([
      { operation: "SaveConfig", args: ["radius", "lab", preset] },
      { operation: "SetWindowSize", args: [1600, 900] },
      { operation: "GetTheme", args: [] },
    ]);
  });

  it("sends an absent token of CiamCreateSession as null", async () => {
    page.bind({ CiamCreateSession: async () => ({ response: "201", sessionId: "s", state: "" }) });
    await bridge.CiamCreateSession("cloud", { identifier: "alice" });
    await bridge.CiamCreateSession("cloud", { identifier: "alice" }, "tok");
    expect(page.calls.map((call) => call.args)).toEqual([
      ["cloud", { identifier: "alice" }, null],
      ["cloud", { identifier: "alice" }, "tok"],
    ]);
  });

  it.each([
    ["a plain text", "name is required"],
    ["an Error", new Error("name is required")],
    ["an object with a message", { message: "name is required" }],
  ])("rejects with the error text when the operation rejects with %s", async (_, reason) => {
    page.bind({ SaveConfig: () => Promise.reject(reason) });
    const failure = bridge.SaveConfig("idp", "", {});
    await expect(failure).rejects.toBeInstanceOf(bridge.BridgeError);
    await expect(failure).rejects.toThrow(/^name is required$/);
  });

  it("rejects when the page has no bridge, or the operation is not bound", async () => {
    await expect(bridge.GetConfigs()).rejects.toThrow("backend operation GetConfigs is not available");
    page.bind({ GetTheme: async () => "light" });
    await expect(bridge.ValidateUser({} as never)).rejects.toThrow("backend operation ValidateUser is not available");
  });
});
