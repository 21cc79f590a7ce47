// The presets screen against the backend: every test has its own preset file, which
// is read from disk to check what the backend stored.
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { backendName, type BridgeServer } from "./harness";
import { browserSession, chromiumOnly } from "./session";

const session = browserSession();
let bridge: BridgeServer;
let page: Page;

const idp = (host: string) => ({ host, realm: "R", appId: "id", appKey: "key", timeout: "30" });
const radius = (host: string, port = 1812) => ({
  host,
  port,
  secret: "s3cret",
  timeout: "10",
  retries: "3",
  messageAuth: false,
});

describe(`presets screen (${backendName})`, () => {
  async function start(initial?: unknown) {
    ({ bridge, page } = await session.start(initial));
    await page.goto(`${bridge.url}/configs`);
    await page.getByRole("heading", { name: "Configs" }).waitFor();
  }

  const dialog = () => page.getByRole("dialog");
  const names = (kind: string) =>
    page
      .getByRole("list", { name: `${kind} presets` })
      .locator("li[data-preset]")
      .evaluateAll((items) => items.map((item) => item.getAttribute("data-preset")));
  const listed = async (kind: string) =>
    (await page.getByRole("list", { name: `${kind} presets` }).count()) ? names(kind) : [];
  const card = (name: string) => page.locator(`li[data-preset="${name}"]`);

  async function fill(fields: Record<string, string>) {
    for (const [label, value] of Object.entries(fields)) {
      await dialog().getByLabel(label, { exact: true }).fill(value);
    }
  }

  async function addPreset(tab: string, fields: Record<string, string>) {
    await page.getByRole("tab", { name: tab }).click();
    await page.getByRole("button", { name: `Add ${tab} Preset` }).click();
    await dialog().waitFor();
    await fill(fields);
    await dialog().getByRole("button", { name: "Save" }).click();
    await dialog().waitFor({ state: "detached" });
  }

  it("opens on the IDP tab with empty lists", async () => {
    await start();
    await expect.poll(() => page.getByRole("tab", { name: "IDP" }).getAttribute("aria-selected")).toBe("true");
    await expect.poll(() => page.getByText("No presets saved yet.").count()).toBe(1);
    await page.getByRole("tab", { name: "RADIUS" }).click();
    await expect.poll(() => page.getByText("No presets saved yet.").count()).toBe(1);
    // Coming back from another screen shows IDP again.
    await page.getByRole("link", { name: "RADIUS" }).click();
    await page.getByRole("heading", { name: "RADIUS" }).waitFor();
    await page.getByRole("link", { name: "Configs" }).click();
    await expect.poll(() => page.getByRole("tab", { name: "IDP" }).getAttribute("aria-selected")).toBe("true");
  });

  it("adds an IDP preset with every field and shows it", async () => {
    await start();
    await page.getByRole("button", { name: "Add IDP Preset" }).click();
    await expect.poll(() => dialog().getByRole("heading").textContent()).toBe("Add IDP Preset");
    // The starting values of a new IdP preset.
    expect(await dialog().getByLabel("Timeout (seconds)").inputValue()).toBe("30");
    expect(await dialog().getByLabel("App Key").getAttribute("type")).toBe("password");
    await fill({
      "Preset Name": "Production",
      Host: "https://idp.example.net",
      Realm: "Velquist24",
      "App ID": "app-1",
      "App Key": "k<e>y&",
      "Timeout (seconds)": "45",
    });
    await dialog().getByRole("button", { name: "Save" }).click();
    await expect.poll(() => names("IDP")).toEqual(["Production"]);
    expect(await card("Production").textContent()).toContain("https://idp.example.net");
    expect(await card("Production").textContent()).not.toContain("k<e>y&");
    expect((await bridge.configs()).idp).toEqual({
      Production: {
        host: "https://idp.example.net",
        realm: "Velquist24",
        appId: "app-1",
        appKey: "k<e>y&",
        timeout: "45",
      },
    });
    // The backend keeps the key protected at rest.
    expect(bridge.readConfigText()).not.toMatch(/k<e>y&|k\\u003ce\\u003ey\\u0026/);
  });

  it("adds RADIUS and CIAM presets from their starting values", async () => {
    await start();
    await addPreset("RADIUS", { "Preset Name": "lab", Host: "10.0.0.5", Secret: "testing123" });
    await addPreset("CIAM", {
      "Preset Name": "cloud",
      Host: "https://ciam.example.net",
      "Client ID": "cid",
      "Client Secret": "cs",
    });
    await expect
      .poll(async () => (await bridge.configs()).ciam?.cloud)
      .toEqual({
        host: "https://ciam.example.net",
        port: 443,
        tenant: "default",
        workspace: "default",
        clientId: "cid",
        clientSecret: "cs",
      });
    expect((await bridge.configs()).radius?.lab).toEqual({
      host: "10.0.0.5",
      port: 1812,
      secret: "testing123",
      timeout: "10",
      retries: "3",
      messageAuth: false,
    });
  });

  it("edits a preset in place, switch included", async () => {
    await start({ idp: {}, radius: { lab: radius("10.0.0.5") }, ciam: {} });
    await page.getByRole("tab", { name: "RADIUS" }).click();
    await page.getByRole("button", { name: "Edit lab" }).click();
    await expect.poll(() => dialog().getByRole("heading").textContent()).toBe("Edit RADIUS Preset");
    expect(await dialog().getByLabel("Host").inputValue()).toBe("10.0.0.5");
    expect(await dialog().getByLabel("Secret").inputValue()).toBe("s3cret");
    await fill({ Host: "10.0.0.6", Port: "1645", Retries: "5" });
    await dialog().getByRole("switch", { name: "Require Message Authenticator" }).click();
    await dialog().getByRole("button", { name: "Save" }).click();
    await expect.poll(() => card("lab").textContent()).toContain("10.0.0.6:1645");
    expect((await bridge.configs()).radius).toEqual({
      lab: { host: "10.0.0.6", port: 1645, secret: "s3cret", timeout: "10", retries: "5", messageAuth: true },
    });
  });

  it("names what is wrong with a time-out or retries count and saves only once it is mended", async () => {
    await start({ idp: { i: idp("a.example") }, radius: { lab: radius("10.0.0.5") }, ciam: {} });
    const seconds = "Enter a whole number of seconds from 1 to 600, or leave it empty";
    const attempts = "Enter a whole number from 1 to 100, or leave it empty";
    const save = () => dialog().getByRole("button", { name: "Save" });
    const cases: [tab: string, preset: string, label: string, typed: string, error: string, mended: string][] = [
      ["RADIUS", "lab", "Timeout", "0", seconds, "10"],
      ["RADIUS", "lab", "Timeout", "601", seconds, ""],
      ["RADIUS", "lab", "Retries", "ten", attempts, "3"],
      ["RADIUS", "lab", "Retries", "101", attempts, "100"],
      ["IDP", "i", "Timeout (seconds)", "-1", seconds, "600"],
    ];
    for (const [tab, preset, label, typed, error, mended] of cases) {
      await page.getByRole("tab", { name: tab }).click();
      await page.getByRole("button", { name: `Edit ${preset}` }).click();
      await fill({ [label]: typed });
      await dialog().getByText(error).waitFor();
      expect(await dialog().getByLabel(label, { exact: true }).getAttribute("aria-invalid")).toBe("true");
      expect(await save().isDisabled()).toBe(true);
      await fill({ [label]: mended });
      await expect.poll(() => dialog().getByText(error).count()).toBe(0);
      await save().click();
      await dialog().waitFor({ state: "detached" });
    }
    const stored = await bridge.configs();
    expect(stored.radius.lab).toMatchObject({ timeout: "", retries: "100" });
    expect(stored.idp.i.timeout).toBe("600");
  });

  it("renames a preset: the old name is gone, the new one present", async () => {
    await start({ idp: { old: idp("a.example") }, radius: {}, ciam: {} });
    await page.getByRole("button", { name: "Edit old" }).click();
    await fill({ "Preset Name": "new" });
    await dialog().getByRole("button", { name: "Save" }).click();
    await expect.poll(() => names("IDP")).toEqual(["new"]);
    expect((await bridge.configs()).idp).toEqual({ new: idp("a.example") });
  });

  it("saving under an existing name replaces that preset", async () => {
    await start({ idp: { A: idp("a.example"), B: idp("b.example"), C: idp("c.example") }, radius: {}, ciam: {} });
    await page.getByRole("button", { name: "Edit A" }).click();
    await fill({ "Preset Name": "B" });
    await dialog().getByRole("button", { name: "Save" }).click();
    await expect.poll(() => names("IDP")).toEqual(["B", "C"]);
    expect((await bridge.configs()).idp).toEqual({ B: idp("a.example"), C: idp("c.example") });
  });

  it("adding under a stored name replaces it without asking", async () => {
    await start({ idp: { A: idp("a.example") }, radius: {}, ciam: {} });
    await addPreset("IDP", { "Preset Name": "A", Host: "z.example" });
    await expect.poll(() => bridge.readConfig()?.idp?.A?.host).toBe("z.example");
    expect(await names("IDP")).toEqual(["A"]);
  });

  it("deletes a preset at once", async () => {
    await start({ idp: { A: idp("a.example"), B: idp("b.example") }, radius: {}, ciam: {} });
    await page.getByRole("button", { name: "Delete A" }).click();
    await expect.poll(() => names("IDP")).toEqual(["B"]);
    expect(Object.keys(bridge.readConfig()?.idp ?? {})).toEqual(["B"]);
    await page.getByRole("button", { name: "Delete B" }).click();
    await expect.poll(() => page.getByText("No presets saved yet.").count()).toBe(1);
  });

  it("cancel, close, Escape and a click on the overlay store nothing", async () => {
    await start({ idp: { A: idp("a.example") }, radius: {}, ciam: {} });
    const before = bridge.readConfig();
    const closers: ((p: Page) => Promise<void>)[] = [
      (p) => p.getByRole("dialog").getByRole("button", { name: "Cancel" }).click(),
      (p) => p.getByRole("dialog").getByRole("button", { name: "Close" }).click(),
      (p) => p.keyboard.press("Escape"),
      (p) => p.mouse.click(8, 8),
    ];
    for (const close of closers) {
      await page.getByRole("button", { name: "Edit A" }).click();
      await fill({ "Preset Name": "renamed", Host: "changed.example" });
      await close(page);
      await dialog().waitFor({ state: "detached" });
    }
    await page.getByRole("button", { name: "Add IDP Preset" }).click();
    // What was typed before is replaced when the dialog opens again.
    expect(await dialog().getByLabel("Preset Name").inputValue()).toBe("");
    await fill({ "Preset Name": "other" });
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
    expect(bridge.readConfig()).toEqual(before);
    expect(await names("IDP")).toEqual(["A"]);
  });

  it("trims the name, and a blank name keeps Save disabled", async () => {
    await start();
    await page.getByRole("button", { name: "Add IDP Preset" }).click();
    const save = dialog().getByRole("button", { name: "Save" });
    expect(await save.isDisabled()).toBe(true);
    await fill({ "Preset Name": "   " });
    expect(await save.isDisabled()).toBe(true);
    await page.keyboard.press("Enter"); // no form: Enter sends nothing
    expect(await dialog().isVisible()).toBe(true);
    await fill({ "Preset Name": "  Spaced Name  " });
    expect(await save.isEnabled()).toBe(true);
    await save.click();
    await expect.poll(() => names("IDP")).toEqual(["Spaced Name"]);
    expect(Object.keys(bridge.readConfig()?.idp ?? {})).toEqual(["Spaced Name"]);
  });

  it("Enter in a field saves once the name may be saved, as Save does", async () => {
    await start();
    await page.getByRole("button", { name: "Add IDP Preset" }).click();
    const host = dialog().getByLabel("Host", { exact: true });
    await host.fill("quick.example");
    await host.press("Enter"); // no name yet: Save is disabled, nothing happens
    expect(await dialog().isVisible()).toBe(true);
    await fill({ "Preset Name": "quick", "Timeout (seconds)": "0" });
    await host.press("Enter"); // a time-out the backend would refuse keeps it open too
    expect(await dialog().isVisible()).toBe(true);
    await fill({ "Timeout (seconds)": "30" });
    await host.press("Enter");
    await dialog().waitFor({ state: "detached" });
    await expect.poll(() => names("IDP")).toEqual(["quick"]);
    expect((await bridge.configs()).idp.quick.host).toBe("quick.example");
  });

  it("stores a port that is not a number as 0", async () => {
    await start();
    await page.getByRole("tab", { name: "RADIUS" }).click();
    await page.getByRole("button", { name: "Add RADIUS Preset" }).click();
    await fill({ "Preset Name": "bad port", Host: "h" });
    const port = dialog().getByLabel("Port", { exact: true });
    await port.fill("");
    await port.pressSequentially("e"); // a number input accepts the text, but it is no number
    await dialog().getByRole("button", { name: "Save" }).click();
    await expect.poll(() => bridge.readConfig()?.radius?.["bad port"]?.port).toBe(0);
    await expect.poll(() => card("bad port").textContent()).toContain("h:0");
  });

  it("keeps the accounting port only when one is given", async () => {
    await start();
    await page.getByRole("tab", { name: "RADIUS" }).click();
    await page.getByRole("button", { name: "Add RADIUS Preset" }).click();
    await fill({ "Preset Name": "plain", Host: "h" });
    expect(await dialog().getByLabel("Accounting Port", { exact: true }).inputValue()).toBe("");
    await dialog().getByRole("button", { name: "Save" }).click();
    await expect.poll(() => bridge.readConfig()?.radius?.plain?.host).toBe("h");
    expect(Object.keys(bridge.readConfig()?.radius?.plain ?? {})).not.toContain("acctPort");

    await page.getByRole("button", { name: "Add RADIUS Preset" }).click();
    await fill({ "Preset Name": "accounting", Host: "h", "Accounting Port": "11813" });
    await dialog().getByRole("button", { name: "Save" }).click();
    await expect.poll(() => bridge.readConfig()?.radius?.accounting?.acctPort).toBe(11813);
  });

  it("shows the summaries of the three kinds", async () => {
    await start({
      idp: { a: idp(""), b: idp("https://idp.example.net") },
      radius: { r1: radius("", 1812), r2: radius("10.1.1.1", 1645) },
      ciam: {
        c1: { host: "", port: 443, tenant: "", workspace: "", clientId: "", clientSecret: "x" },
        c2: {
          host: "https://ciam.example.net",
          port: 8443,
          tenant: "t1",
          workspace: "w1",
          clientId: "",
          clientSecret: "",
        },
      },
    });
    const summary = (name: string) => card(name).locator("[data-slot=card-description]").textContent();
    await expect.poll(() => card("a").textContent()).toContain("No host set");
    expect(await summary("b")).toBe("https://idp.example.net");
    await page.getByRole("tab", { name: "RADIUS" }).click();
    await expect.poll(() => summary("r1")).toBe("No host:1812");
    expect(await summary("r2")).toBe("10.1.1.1:1645");
    expect(await card("r1").textContent()).not.toContain("s3cret");
    await page.getByRole("tab", { name: "CIAM" }).click();
    await expect.poll(() => summary("c1")).toBe("No host:443 / default / default");
    expect(await summary("c2")).toBe("https://ciam.example.net:8443 / t1 / w1");
  });

  chromiumOnly("reads Playwright's download; the save dialog has a window test of its own")(
    "exports configurations.json holding the presets",
    async () => {
      await start({ idp: { A: idp("a.example") }, radius: { R: radius("r.example") }, ciam: {}, theme: "dark" });
      const [download] = await Promise.all([
        page.waitForEvent("download"),
        page.getByRole("button", { name: "Export", exact: true }).click(),
      ]);
      expect(download.suggestedFilename()).toBe("configurations.json");
      const path = await download.path();
      const exported = JSON.parse(readFileSync(path, "utf8"));
      expect(exported.idp).toEqual({ A: idp("a.example") });
      expect(exported.radius).toEqual({ R: radius("r.example") });
      expect(exported.theme).toBe("dark");
    },
  );

  chromiumOnly("answers Playwright's file chooser; the file input has a window test of its own")(
    "imports a file: same names replaced, others added, theme kept",
    async () => {
      await start({ idp: { A: idp("a.example"), B: idp("b.example") }, radius: {}, ciam: {}, theme: "light" });
      const file = {
        idp: { A: idp("imported.example") },
        radius: { R: radius("r.example") },
        theme: "dark",
        sidebarCollapsed: true,
      };
      const [chooser] = await Promise.all([
        page.waitForEvent("filechooser"),
        page.getByRole("button", { name: "Import" }).click(),
      ]);
      expect(chooser.isMultiple()).toBe(false);
      await chooser.setFiles({
        name: "presets.json",
        mimeType: "application/json",
        buffer: Buffer.from(JSON.stringify(file)),
      });
      await expect.poll(() => card("A").textContent()).toContain("imported.example");
      expect(await names("IDP")).toEqual(["A", "B"]);
      const stored = await bridge.configs();
      expect(stored.idp).toEqual({ A: idp("imported.example"), B: idp("b.example") });
      expect(stored.radius).toEqual({ R: radius("r.example") });
      expect(bridge.readConfig()?.theme).toBe("light");
      expect(bridge.readConfig()?.sidebarCollapsed).toBeUndefined();
      expect(await page.evaluate(() => document.documentElement.classList.contains("dark"))).toBe(false);
    },
  );

  chromiumOnly("answers Playwright's file chooser; the file input has a window test of its own")(
    "an import file that is not JSON changes nothing",
    async () => {
      await start({ idp: { A: idp("a.example") }, radius: {}, ciam: {} });
      const before = bridge.readConfig();
      const [chooser] = await Promise.all([
        page.waitForEvent("filechooser"),
        page.getByRole("button", { name: "Import" }).click(),
      ]);
      await chooser.setFiles({ name: "broken.json", mimeType: "application/json", buffer: Buffer.from("{ not json") });
      // The backend's refusal, shown once the import is over.
      await page.getByRole("alert").waitFor();
      expect(bridge.readConfig()).toEqual(before);
      expect(await listed("IDP")).toEqual(["A"]);
      expect(await page.evaluate(() => localStorage.getItem("configs"))).toBeNull();
    },
  );

  describe("store failures are shown where the action was taken", () => {
    const localStore = () => page.evaluate(() => ({ ...localStorage }));
    // A folder where the preset file belongs: every read and write of it fails,
    // whoever the backend runs as.
    const breakPresetFile = () => {
      rmSync(bridge.configPath, { force: true });
      mkdirSync(bridge.configPath);
    };
    const backendError = async (operation: string, ...args: unknown[]) => {
      const error = await bridge.call(operation, ...args).then(
        () => null,
        (reason: Error) => reason.message.replace(`${operation} failed: `, ""),
      );
      expect(error).not.toBeNull();
      return error as string;
    };

    it("a failed save keeps the dialog open with its values and the backend's error", async () => {
      await start({ idp: {}, radius: { R: radius("r.example") }, ciam: {} });
      await page.getByRole("tab", { name: "RADIUS" }).click();
      await page.getByRole("button", { name: "Add RADIUS Preset" }).click();
      await dialog().waitFor();
      await fill({ "Preset Name": "Lab", Host: "lab.example", Secret: "testing123" });
      breakPresetFile();
      await dialog().getByRole("button", { name: "Save" }).click();
      const expected = await backendError("SaveConfig", "radius", "Lab", radius("lab.example"));
      await expect.poll(() => dialog().getByRole("alert").textContent()).toBe(expected);
      expect(await dialog().getByLabel("Preset Name").inputValue()).toBe("Lab");
      expect(await dialog().getByLabel("Host").inputValue()).toBe("lab.example");
      expect(await dialog().getByLabel("Secret").inputValue()).toBe("testing123");
      expect(await localStore()).toEqual({});
      // Once the file can be written again, the same dialog saves.
      rmSync(bridge.configPath, { recursive: true });
      await dialog().getByRole("button", { name: "Save" }).click();
      await dialog().waitFor({ state: "detached" });
      expect((await bridge.configs()).radius).toEqual({ Lab: { ...radius("lab.example"), secret: "testing123" } });
      expect(await localStore()).toEqual({});
    });

    it("after a failed save and Cancel, the dialog opens again without the old error", async () => {
      await start({ idp: {}, radius: { R: radius("r.example") }, ciam: {} });
      const before = bridge.readConfigText()!;
      await page.getByRole("tab", { name: "RADIUS" }).click();
      await page.getByRole("button", { name: "Add RADIUS Preset" }).click();
      await fill({ "Preset Name": "Lab", Host: "lab.example" });
      breakPresetFile();
      await dialog().getByRole("button", { name: "Save" }).click();
      await dialog().getByRole("alert").waitFor();
      await dialog().getByRole("button", { name: "Cancel" }).click();
      await dialog().waitFor({ state: "detached" });
      rmSync(bridge.configPath, { recursive: true });
      writeFileSync(bridge.configPath, before);
      await page.reload();
      await page.getByRole("tab", { name: "RADIUS" }).click();
      await card("R").waitFor();

      const reopen = [
        () => page.getByRole("button", { name: "Add RADIUS Preset" }).click(),
        () => card("R").getByRole("button", { name: "Edit R" }).click(),
      ];
      for (const open of reopen) {
        await open();
        await dialog().waitFor();
        expect(await dialog().getByRole("alert").count()).toBe(0);
        await dialog().getByRole("button", { name: "Cancel" }).click();
        await dialog().waitFor({ state: "detached" });
      }

      // A save that fails only after its dialog was closed, and another opened:
      // the backend waits for the preset file's lock, held here, then finds the
      // file damaged.
      // In a process group of its own: the lock lives as long as the shell's sleep.
      const holder = spawn("flock", [`${bridge.configPath}.lock`, "-c", "echo held; exec sleep 60"], {
        stdio: ["ignore", "pipe", "inherit"],
        detached: true,
      });
      try {
        await new Promise((resolve) => holder.stdout!.once("data", resolve));
        writeFileSync(bridge.configPath, "{ damaged");
        await card("R").getByRole("button", { name: "Edit R" }).click();
        await dialog().getByRole("button", { name: "Save" }).click();
        await dialog().getByRole("button", { name: "Cancel" }).click();
        await dialog().waitFor({ state: "detached" });
        await page.getByRole("button", { name: "Add RADIUS Preset" }).click();
        await dialog().waitFor();
      } finally {
        process.kill(-holder.pid!, "SIGKILL");
      }
      // The failed save's reload says the file cannot be read; the dialog stays as it opened.
      await page.getByText("The presets could not be read").waitFor();
      expect(await dialog().getByRole("alert").count()).toBe(0);
      expect(await dialog().getByRole("heading").textContent()).toBe("Add RADIUS Preset");
    });

    it("a failed rename keeps the preset under its old name", async () => {
      await start({ idp: {}, radius: { R: radius("r.example") }, ciam: {} });
      await page.getByRole("tab", { name: "RADIUS" }).click();
      await card("R").getByRole("button", { name: "Edit R" }).click();
      await fill({ "Preset Name": "Renamed" });
      const before = bridge.readConfigText();
      // A damaged file: the backend refuses to read it, so it refuses to save.
      writeFileSync(bridge.configPath, "{ damaged");
      await dialog().getByRole("button", { name: "Save" }).click();
      await dialog().getByRole("alert").waitFor();
      expect(await dialog().getByLabel("Preset Name").inputValue()).toBe("Renamed");
      expect(await localStore()).toEqual({});
      // Closing the dialog: the list says why it cannot be read.
      await dialog().getByRole("button", { name: "Cancel" }).click();
      await dialog().waitFor({ state: "detached" });
      const expected = await backendError("GetConfigs");
      await expect.poll(() => page.getByRole("alert").textContent()).toBe(`The presets could not be read: ${expected}`);
      // Mended, the preset is still there under its old name.
      writeFileSync(bridge.configPath, before!);
      await page.reload();
      await page.getByRole("tab", { name: "RADIUS" }).click();
      await expect.poll(() => listed("RADIUS")).toEqual(["R"]);
    });

    it("the list shows why GetConfigs failed, and nothing is read from page-local storage", async () => {
      await start();
      await page.evaluate(() =>
        localStorage.setItem("configs", JSON.stringify({ idp: { Local: { host: "local" } }, radius: {}, ciam: {} })),
      );
      breakPresetFile();
      await page.reload();
      const expected = await backendError("GetConfigs");
      await expect
        .poll(() => page.getByRole("alert").first().textContent())
        .toBe(`The presets could not be read: ${expected}`);
      expect(await page.getByText("No presets saved yet.").count()).toBe(0);
      expect(await page.locator("li[data-preset]").count()).toBe(0);
    });

    chromiumOnly("watches the test bridge's HTTP requests")(
      "the settings card shows an error of SetTheme beside the control",
      async () => {
        await start();
        // The card reads both preferences when it is shown: the file is broken
        // only once they are answered, so that only the theme's write fails.
        const cardReads = ["GetTheme", "GetSidebarCollapsed"].map((operation) =>
          page.waitForRequest((request) => request.url().endsWith(`/call/${operation}`)),
        );
        await page.getByRole("tab", { name: "Settings" }).click();
        for (const read of cardReads) await (await read).response();
        const select = page.getByRole("button", { name: /^Theme/ });
        await expect.poll(() => select.textContent()).toContain("System");
        breakPresetFile();
        await select.click();
        await page.getByRole("option", { name: "Dark" }).click();
        const expected = await backendError("SetTheme", "dark");
        await expect.poll(() => page.getByRole("tabpanel").getByRole("alert").textContent()).toBe(expected);
        expect(await localStore()).toEqual({});
      },
    );
  });

  it("shows a long list a page at a time, in the record's order", async () => {
    const foreign = `protected:v1:${randomBytes(48).toString("base64")}`;
    const named = Array.from({ length: 101 }, (_, i) => `p${String(i).padStart(3, "0")}`);
    const presets = Object.fromEntries(named.map((name) => [name, radius(`${name}.example`)]));
    presets.p099 = { ...presets.p099, secret: foreign };
    await start({ idp: {}, radius: presets, ciam: {} });
    await page.getByRole("tab", { name: "RADIUS" }).click();
    const pager = page.getByRole("navigation", { name: "RADIUS preset pages" });
    const button = (name: string) => pager.getByRole("button", { name });

    await expect.poll(() => names("RADIUS")).toEqual(named.slice(0, 50));
    expect(await pager.textContent()).toContain("1–50 of 101");
    expect(await button("Previous").isDisabled()).toBe(true);
    await button("Next").click();
    await expect.poll(() => names("RADIUS")).toEqual(named.slice(50, 100));
    expect(await card("p099").getByText("secret unreadable: enter it again").count()).toBe(1);
    expect(await card("p098").getByText("secret unreadable: enter it again").count()).toBe(0);
    await button("Next").click();
    await expect.poll(() => names("RADIUS")).toEqual(["p100"]);
    expect(await pager.textContent()).toContain("101–101 of 101");
    expect(await button("Next").isDisabled()).toBe(true);

    // Deleting the last page's only preset shows the page before it.
    await page.getByRole("button", { name: "Delete p100" }).click();
    await expect.poll(() => names("RADIUS")).toEqual(named.slice(50, 100));
    expect(await pager.textContent()).toContain("51–100 of 100");
    await button("Previous").click();
    await expect.poll(() => names("RADIUS")).toEqual(named.slice(0, 50));
  });

  it("marks a preset whose secret this user's key cannot open", async () => {
    const foreign = `protected:v1:${randomBytes(48).toString("base64")}`;
    await start({
      idp: {},
      radius: { Lost: { ...radius("lost.example"), secret: foreign }, Kept: radius("kept.example") },
      ciam: {},
    });
    await page.getByRole("tab", { name: "RADIUS" }).click();
    await expect.poll(() => listed("RADIUS")).toEqual(["Kept", "Lost"]);
    await expect.poll(() => card("Lost").getByText("secret unreadable: enter it again").count()).toBe(1);
    expect(await card("Kept").getByText("secret unreadable: enter it again").count()).toBe(0);
    // The edit dialog says it beside the empty secret field until a new one is typed.
    await card("Lost").getByRole("button", { name: "Edit Lost" }).click();
    expect(await dialog().getByLabel("Secret").inputValue()).toBe("");
    await dialog().getByText("secret unreadable: enter it again").waitFor();
    await fill({ Secret: "new-secret" });
    expect(await dialog().getByText("secret unreadable: enter it again").count()).toBe(0);
    await dialog().getByRole("button", { name: "Save" }).click();
    await dialog().waitFor({ state: "detached" });
    await expect.poll(() => card("Lost").getByText("secret unreadable: enter it again").count()).toBe(0);
    expect((await bridge.configs()).radius.Lost.secret).toBe("new-secret");
  });
});
