// The built page served as plain static files, with the window's content security
// policy and no bridge: preferences and presets live in page-local storage.
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startStaticServer, type PageProblems, type RunningServer } from "./harness";
import { browserSession, inWindow } from "./session";

const session = browserSession();
let server: RunningServer;
let page: Page;
let problems: PageProblems;

const isDark = () => page.evaluate(() => document.documentElement.classList.contains("dark"));
const stored = (key: string) => page.evaluate((name) => localStorage.getItem(name), key);
const storedConfigs = async () => JSON.parse((await stored("configs")) ?? "null");

// Not in the window: it always has its bridge.
describe.skipIf(inWindow)("page without a bridge", () => {
  beforeAll(async () => {
    server = await startStaticServer();
  });
  afterAll(async () => {
    await server?.stop();
  });

  async function open(path: string) {
    ({ page, problems } = await session.open());
    await page.goto(`${server.url}${path}`);
  }

  it("loads the document, its assets and fonts under the content security policy", async () => {
    await open("/");
    await page.getByRole("heading", { name: "IDP" }).waitFor();
    expect(new URL(page.url()).pathname).toBe("/idp");
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((face) => face.status === "loaded").map((face) => face.family);
    });
    expect(fonts).toContain("Inter Variable");
    for (const asset of ["/manifest.json", "/robots.txt", "/VQicon.ico"]) {
      const answer = await page.request.get(`${server.url}${asset}`);
      expect(answer.status(), asset).toBe(200);
    }
    const manifest = await (await page.request.get(`${server.url}/manifest.json`)).json();
    expect(manifest.icons).toEqual([{ src: "VQicon.ico", sizes: "64x64 32x32 24x24 16x16", type: "image/x-icon" }]);
  });

  // Before its script runs the page shows the navigation pane's title, icons and
  // labels from the stylesheet alone; the frame the script draws must take their
  // place pixel for pixel, or the window visibly jumps at start. The active
  // entry's highlight and the toggles come with the script, so the rows
  // compared are the title's and those of the entries after the first.
  it.each(["light", "dark"] as const)(
    "the frame drawn before the script lines up with the real one (%s)",
    async (colorScheme) => {
      const rows = [
        { x: 0, y: 0, width: 224, height: 56 },
        { x: 0, y: 96, width: 224, height: 120 },
      ];
      const pictures = async (javaScriptEnabled: boolean) => {
        const opened = await session.open({ colorScheme, javaScriptEnabled });
        await opened.page.goto(`${server.url}/idp`);
        if (javaScriptEnabled) await opened.page.getByRole("heading", { name: "IDP" }).waitFor();
        else expect(await opened.page.locator("#root").innerHTML()).toBe("");
        await opened.page.evaluate(() => document.fonts.ready);
        await opened.page.waitForFunction(() => document.getAnimations().length === 0);
        const shots = [];
        for (const clip of rows) shots.push(await opened.page.screenshot({ clip }));
        if (!javaScriptEnabled) await opened.context.close(); // the session closes the last one
        return shots;
      };
      const before = await pictures(false);
      const drawn = await pictures(true);
      rows.forEach((_, index) =>
        expect(before[index].equals(drawn[index]), `rows ${JSON.stringify(rows[index])}`).toBe(true),
      );
    },
  );

  it("keeps theme and sidebar in page-local storage across reloads", async () => {
    await open("/idp");
    await page.getByRole("button", { name: "Toggle theme" }).click();
    await expect.poll(() => stored("theme")).toBe("dark");
    await page.getByRole("button", { name: "Toggle sidebar" }).click();
    await expect.poll(() => stored("sidebarCollapsed")).toBe("true");
    await page.reload();
    await expect.poll(isDark).toBe(true);
    await expect.poll(() => page.locator("aside").getAttribute("data-collapsed")).toBe("true");
    await page.getByRole("button", { name: "Toggle sidebar" }).click();
    await expect.poll(() => stored("sidebarCollapsed")).toBe("false");
  });

  it("keeps presets in page-local storage across reloads", async () => {
    await open("/configs");
    await page.getByRole("tab", { name: "RADIUS" }).click();
    await page.getByRole("button", { name: "Add RADIUS Preset" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Preset Name").fill(" local ");
    await dialog.getByLabel("Host", { exact: true }).fill("192.0.2.1");
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect.poll(storedConfigs).toEqual({
      idp: {},
      radius: { local: { host: "192.0.2.1", port: 1812, secret: "", timeout: "10", retries: "3", messageAuth: false } },
      ciam: {},
    });
    await page.reload();
    await page.getByRole("tab", { name: "RADIUS" }).click();
    await expect.poll(() => page.locator('li[data-preset="local"]').textContent()).toContain("192.0.2.1:1812");

    // Rename, then delete, both on page-local storage.
    await page.getByRole("button", { name: "Edit local" }).click();
    await dialog.getByLabel("Preset Name").fill("renamed");
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect.poll(async () => Object.keys((await storedConfigs()).radius)).toEqual(["renamed"]);
    await page.getByRole("button", { name: "Delete renamed" }).click();
    await expect.poll(async () => (await storedConfigs()).radius).toEqual({});
  });

  it("imports, exports and saves the window size on page-local storage", async () => {
    await open("/configs");
    await page.evaluate(() => {
      localStorage.setItem("theme", "light");
      localStorage.setItem("configs", JSON.stringify({ idp: { A: { host: "old" } }, radius: {}, ciam: {} }));
    });
    await page.reload();
    const [chooser] = await Promise.all([
      page.waitForEvent("filechooser"),
      page.getByRole("button", { name: "Import" }).click(),
    ]);
    const file = { idp: { A: { host: "new" }, B: { host: "b" } }, theme: "dark", other: 1 };
    await chooser.setFiles({
      name: "in.json",
      mimeType: "application/json",
      buffer: Buffer.from(JSON.stringify(file)),
    });
    await expect.poll(storedConfigs).toEqual({ idp: { A: { host: "new" }, B: { host: "b" } }, radius: {}, ciam: {} });
    expect(await stored("theme")).toBe("light");
    await expect.poll(() => page.locator("li[data-preset]").count()).toBe(2);

    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Export", exact: true }).click(),
    ]);
    expect(download.suggestedFilename()).toBe("configurations.json");
    const text = readFileSync(await download.path(), "utf8");
    expect(text).toBe(JSON.stringify({ idp: { A: { host: "new" }, B: { host: "b" } }, radius: {}, ciam: {} }, null, 2));

    await page.getByRole("tab", { name: "Settings" }).click();
    await page.getByLabel("Window Width").fill("1500");
    await page.getByLabel("Window Height").fill("950");
    await page.getByRole("button", { name: "Save Window Size" }).click();
    await page.getByText("Saved — restart to apply").waitFor();
    await expect.poll(storedConfigs).toMatchObject({ windowWidth: 1500, windowHeight: 950 });
  });

  it("shows a screen's failure in the content pane with its message on demand", async () => {
    ({ page, problems } = await session.open());
    // A bridge object of the test's own whose preset record breaks the presets list while it is drawn.
    await page.addInitScript(() => {
      const broken = {
        get host(): string {
          throw new Error("preset record is unreadable");
        },
      };
      (window as any).talvane = {
        App: {
          GetTheme: async () => "system",
          GetSidebarCollapsed: async () => false,
          GetConfigs: async () => ({ idp: { broken }, radius: {}, ciam: {} }),
        },
      };
    });
    await page.goto(`${server.url}/configs`);
    await page.getByText("Something went wrong!").waitFor();
    problems.errors = problems.errors.filter((error) => !error.includes("preset record is unreadable"));
    expect(await page.getByText("preset record is unreadable").count()).toBe(0);
    await page.getByRole("button", { name: "Show Error" }).click();
    await page.getByText("preset record is unreadable").waitFor();
    await page.getByRole("button", { name: "Hide Error" }).click();
    await expect.poll(() => page.getByText("preset record is unreadable").count()).toBe(0);
    // The frame stays usable: another screen draws again.
    await page.getByRole("link", { name: "RADIUS" }).click();
    await page.getByRole("heading", { name: "RADIUS" }).waitFor();
  });

  it("a bridge that lacks an operation falls back to page-local storage", async () => {
    ({ page, problems } = await session.open());
    await page.addInitScript(() => {
      (window as any).talvane = {
        // No theme operations: only those fall back; an error answered by a
        // bound operation is the backend's and is never covered up.
        App: {
          GetSidebarCollapsed: async () => {
            throw "config file is damaged";
          },
        },
      };
    });
    await page.goto(`${server.url}/idp`);
    await page.getByRole("button", { name: "Toggle theme" }).click();
    await expect.poll(() => stored("theme")).toBe("dark");
    await page.reload();
    await expect.poll(isDark).toBe(true);
  });
});
