import { beforeEach, describe, expect, it } from "vitest";
import { BridgeError } from "./bridge";
import { isForwarder, operation } from "./operation";
import { GetTheme, SetWindowSize } from "./preferences";
import { GetConfigs, SaveConfig } from "./presets";
import { Auth } from "./radius";
import { optional, record, string } from "./schema";
import { installFakePage, type FakePage } from "@/testing/fake-page";

let page: FakePage;
beforeEach(() => {
  page = installFakePage();
});

// Which operations the page has is checked against the backend's own report
// by the browser tests (tests/e2e/operations.e2e.ts).
describe("forwarders", () => {
  it("carry their operation's name, parameters and result", () => {
    expect(isForwarder(SetWindowSize)).toBe(true);
    expect(SetWindowSize.operation).toEqual({ name: "SetWindowSize", params: ["integer", "integer"], result: "null" });
    expect(isForwarder(() => null)).toBe(false);
  });

  it("pass the arguments unchanged and in order, and resolve with the result", async () => {
    page.bind({ SaveConfig: async () => null, SetWindowSize: async () => null, GetTheme: async () => "dark" });
    const preset = { host: "h", port: 1812 };
    await expect(SaveConfig("radius", "lab", preset)).resolves.toBeNull();
    await expect(SetWindowSize(1600, 900)).resolves.toBeNull();
    await expect(GetTheme()).resolves.toBe("dark");
    expect(page.calls).toEqual([
      { operation: "SaveConfig", args: ["radius", "lab", preset] },
      { operation: "SetWindowSize", args: [1600, 900] },
      { operation: "GetTheme", args: [] },
    ]);
  });

  it("send a left-out optional argument as null", async () => {
    const CreateSession = operation(
      "CreateSession",
      [string, record({ identifier: string }), optional(string)],
      string,
    );
    page.bind({ CreateSession: async () => "created" });
    await CreateSession("cloud", { identifier: "alice" });
    await CreateSession("cloud", { identifier: "alice" }, undefined);
    await CreateSession("cloud", { identifier: "alice" }, "tok");
    expect(page.calls.map((call) => call.args)).toEqual([
      ["cloud", { identifier: "alice" }, null],
      ["cloud", { identifier: "alice" }, null],
      ["cloud", { identifier: "alice" }, "tok"],
    ]);
  });

  it.each([
    ["a plain text", "name is required"],
    ["an Error", new Error("name is required")],
    ["an object with a message", { message: "name is required" }],
  ])("reject with the error text when the operation rejects with %s", async (_, reason) => {
    page.bind({ SaveConfig: () => Promise.reject(reason) });
    const failure = SaveConfig("idp", "", {});
    await expect(failure).rejects.toBeInstanceOf(BridgeError);
    await expect(failure).rejects.toThrow(/^name is required$/);
  });

  it("reject when the page has no bridge, or the operation is not bound", async () => {
    await expect(GetConfigs()).rejects.toThrow("backend operation GetConfigs is not available");
    page.bind({ GetTheme: async () => "light" });
    await expect(Auth({} as never)).rejects.toThrow("backend operation Auth is not available");
  });
});
