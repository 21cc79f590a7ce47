// The frame against the backend: routes, theme and sidebar preferences, the
// Application Settings card, accessible names and keyboard use.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { backendName, type BridgeServer, type PageOptions } from "./harness";
import { browserSession, chromiumOnly } from "./session";

const session = browserSession();
let page: Page;

async function start(initial?: unknown, options: PageOptions = {}) {
  const opened = await session.start(initial, options);
  page = opened.page;
  return opened.bridge;
}

const isDark = () => page.evaluate(() => document.documentElement.classList.contains("dark"));
const heading = (name: string) => page.getByRole("heading", { name, exact: true });
const sidebar = () => page.locator("aside");

async function openSettings(b: BridgeServer) {
  await page.goto(`${b.url}/configs`);
  await page.getByRole("tab", { name: "Settings" }).click();
  await page.getByText("Application Settings").waitFor();
}

// Presses Tab `presses` times and names what took the focus each time: its aria-label,
// else (when asked) its role, else its text, else its tag.
async function tabThrough(presses: number, { byRole = false } = {}): Promise<Set<string>> {
  const reached = new Set<string>();
  for (let i = 0; i < presses; i++) {
    await page.keyboard.press("Tab");
    reached.add(
      await page.evaluate((withRole) => {
        const node = document.activeElement as HTMLElement | null;
        const role = withRole ? node?.getAttribute("role") : null;
        return node?.getAttribute("aria-label") || role || node?.textContent?.trim() || node?.tagName || "";
      }, byRole),
    );
  }
  return reached;
}

describe(`frame (${backendName})`, () => {
  describe("routes", () => {
    it('"/" lands on "/idp" with the IDP screen', async () => {
      const b = await start();
      await page.goto(`${b.url}/`);
      await heading("IDP").waitFor();
      expect(new URL(page.url()).pathname).toBe("/idp");
      expect(await page.getByText("Identity Provider test interface.").count()).toBe(1);
      expect(await page.getByRole("link", { name: "IDP" }).getAttribute("aria-current")).toBe("page");
    });

    it("every entry leads to its screen, also when loaded directly", async () => {
      const b = await start();
      await page.goto(`${b.url}/idp`);
      const screens = [
        ["RADIUS", "/radius", "RADIUS authentication test interface."],
        ["CIAM", "/ciam", "Customer Identity and Access Management."],
        ["Configs", "/configs", "Manage saved configuration presets."],
        ["IDP", "/idp", "Identity Provider test interface."],
      ];
      for (const [label, path, description] of screens) {
        await page.getByRole("link", { name: label }).click();
        await page.getByText(description).waitFor();
        expect(new URL(page.url()).pathname).toBe(path);
      }
      await page.goto(`${b.url}/ciam`);
      await heading("CIAM").waitFor();
    });

    chromiumOnly("WebKit keeps no resource timing for the app's own scheme")(
      "pointing at an entry or focusing it fetches its screen's code before the click",
      async () => {
        const b = await start();
        await page.goto(`${b.url}/idp`);
        await heading("IDP").waitFor();
        const fetched: string[] = [];
        page.on("request", (request) => fetched.push(new URL(request.url()).pathname));
        await page.getByRole("link", { name: "RADIUS" }).hover();
        await expect.poll(() => fetched.some((path) => /\/radius-screen-[^/]*\.js$/.test(path))).toBe(true);
        await page.getByRole("link", { name: "CIAM" }).focus();
        await expect.poll(() => fetched.some((path) => /\/ciam-screen-[^/]*\.js$/.test(path))).toBe(true);
        expect(new URL(page.url()).pathname).toBe("/idp");
      },
    );

    it('an unknown path shows "Not Found" inside the frame', async () => {
      const b = await start();
      await page.goto(`${b.url}/no/such/screen`);
      await page.getByText("Not Found").waitFor();
      expect(await page.getByRole("link", { name: "Configs" }).count()).toBe(1);
    });
  });

  describe("theme", () => {
    chromiumOnly("WebDriver cannot set the desktop's colour scheme")(
      "the toggle stores light or dark in the preset file and survives a reload",
      async () => {
        const b = await start(undefined, { colorScheme: "dark" });
        await page.goto(`${b.url}/idp`);
        // "system" on a dark system is dark; the toggle then stores "light".
        await expect.poll(isDark).toBe(true);
        await page.getByRole("button", { name: "Toggle theme" }).click();
        await expect.poll(() => b.readConfig()?.theme).toBe("light");
        expect(await isDark()).toBe(false);
        await page.getByRole("button", { name: "Toggle theme" }).click();
        await expect.poll(() => b.readConfig()?.theme).toBe("dark");
        await page.emulateMedia({ colorScheme: "light" });
        await page.reload();
        await heading("IDP").waitFor();
        await expect.poll(isDark).toBe(true); // "dark" ignores the system preference
      },
    );

    chromiumOnly("WebDriver cannot set the desktop's colour scheme")(
      '"system" follows the operating system live',
      async () => {
        const b = await start({ idp: {}, radius: {}, ciam: {}, theme: "" });
        await page.goto(`${b.url}/configs`);
        await expect.poll(isDark).toBe(false);
        await page.emulateMedia({ colorScheme: "dark" });
        await expect.poll(isDark).toBe(true);
        await page.emulateMedia({ colorScheme: "light" });
        await expect.poll(isDark).toBe(false);
        // An empty stored theme shows as "System" on the card.
        await page.getByRole("tab", { name: "Settings" }).click();
        await expect.poll(() => page.getByRole("button", { name: /^Theme/ }).textContent()).toContain("System");
      },
    );

    chromiumOnly("WebDriver cannot set the desktop's colour scheme")(
      "the Theme select stores its choice and applies it at once",
      async () => {
        const b = await start();
        await openSettings(b);
        const select = page.getByRole("button", { name: /^Theme/ });
        await select.click();
        await page.getByRole("option", { name: "Dark" }).click();
        await expect.poll(isDark).toBe(true);
        await expect.poll(() => b.readConfig()?.theme).toBe("dark");
        // The frame follows: its toggle now offers the sun.
        await page.emulateMedia({ colorScheme: "dark" });
        await select.click();
        await page.getByRole("option", { name: "System" }).click();
        await expect.poll(() => b.readConfig()?.theme).toBe("system");
        await page.emulateMedia({ colorScheme: "light" });
        await expect.poll(isDark).toBe(false);
        await page.reload();
        await page.getByRole("tab", { name: "Settings" }).click();
        await expect.poll(() => select.textContent()).toContain("System");
      },
    );

    it("a stored dark theme is applied on start", async () => {
      const b = await start({ idp: {}, radius: {}, ciam: {}, theme: "dark" });
      await page.goto(`${b.url}/radius`);
      await expect.poll(isDark).toBe(true);
    });
  });

  describe("first steps", () => {
    const idpPreset = { host: "h", realm: "", appId: "", appKey: "", timeout: "30" };
    const radiusPreset = { host: "h", port: 1812, secret: "s", timeout: "5", retries: "1", messageAuth: false };
    // A preset of another kind does not count: the line is about the screen's own kind.
    it.each([
      ["/radius", "RADIUS", { idp: { a: idpPreset }, radius: {}, ciam: {} }, true],
      ["/idp", "IDP", { idp: {}, radius: { r: radiusPreset }, ciam: {} }, true],
      ["/ciam", "CIAM", { idp: { a: idpPreset }, radius: {}, ciam: {} }, true],
      ["/radius", "RADIUS", { idp: {}, radius: { r: radiusPreset }, ciam: {} }, false],
      ["/idp", "IDP", { idp: { a: idpPreset }, radius: {}, ciam: {} }, false],
    ])("%s says when it has no %s preset and leads to Configs (%o: %s)", async (path, kind, presets, shown) => {
      const b = await start(presets);
      await page.goto(`${b.url}${path}`);
      await heading(kind).waitFor();
      const line = page.getByText(`No ${kind} presets saved yet.`);
      if (!shown) {
        await page.getByRole("button", { name: /^Configuration/ }).waitFor();
        expect(await line.count()).toBe(0);
        return;
      }
      await line.waitFor();
      await page.getByRole("link", { name: "Add a preset" }).click();
      await heading("Configs").waitFor();
      expect(new URL(page.url()).pathname).toBe("/configs");
    });
  });

  describe("sidebar", () => {
    it("collapses, persists in the preset file and survives a reload", async () => {
      const b = await start();
      await page.goto(`${b.url}/idp`);
      await page.getByText("Talvane", { exact: true }).waitFor();
      await page.getByRole("button", { name: "Toggle sidebar" }).click();
      await expect.poll(() => b.readConfig()?.sidebarCollapsed).toBe(true);
      await page.reload();
      await expect.poll(() => sidebar().getAttribute("data-collapsed")).toBe("true");
      // Collapsed: no heading, icons only, labels as tooltips.
      expect(await page.getByText("Talvane", { exact: true }).count()).toBe(0);
      expect(await page.getByRole("link", { name: "RADIUS" }).getAttribute("title")).toBe("RADIUS");
      // The width moves by a transition, whose frames a window on a loaded machine may draw
      // seconds apart (seen: still at its first width after 5 s).
      const width = () => sidebar().evaluate((node) => node.getBoundingClientRect().width);
      await expect.poll(width, { timeout: 30_000 }).toBe(56);
      await page.getByRole("button", { name: "Toggle sidebar" }).click();
      await expect.poll(() => b.readConfig()?.sidebarCollapsed).toBeUndefined();
      await expect.poll(width, { timeout: 30_000 }).toBe(224);
    });

    it("the Sidebar Collapsed switch stores the flag and moves the pane", async () => {
      const b = await start();
      await openSettings(b);
      const toggle = page.getByRole("switch", { name: "Sidebar Collapsed" });
      expect(await toggle.getAttribute("aria-checked")).toBe("false");
      await toggle.click();
      await expect.poll(() => b.readConfig()?.sidebarCollapsed).toBe(true);
      await expect.poll(() => sidebar().getAttribute("data-collapsed")).toBe("true");
    });
  });

  describe("Application Settings", () => {
    chromiumOnly("sets the page's viewport, which WebDriver only reaches through the window's outer size")(
      '"Save Window Size" stores the sizes and says so for 2 seconds',
      async () => {
        const b = await start(undefined, { viewport: { width: 1000, height: 700 } });
        // The notice's two seconds are counted on the page's own clock, paused before the save.
        await page.clock.install();
        await openSettings(b);
        const width = page.getByLabel("Window Width");
        const height = page.getByLabel("Window Height");
        expect(await width.inputValue()).toBe("1000");
        expect(await height.inputValue()).toBe("700");
        // A resize replaces what is shown.
        await page.setViewportSize({ width: 1040, height: 720 });
        await expect.poll(() => width.inputValue()).toBe("1040");
        expect(await height.inputValue()).toBe("720");
        await width.fill("1600");
        await height.fill("900");
        await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
        await page.getByRole("button", { name: "Save Window Size" }).click();
        const notice = page.getByText("Saved — restart to apply");
        await notice.waitFor();
        await expect.poll(() => b.readConfig()).toMatchObject({ windowWidth: 1600, windowHeight: 900 });
        await page.clock.runFor(1_999);
        expect(await notice.count()).toBe(1);
        await page.clock.runFor(1);
        await notice.waitFor({ state: "detached" });
      },
    );

    it("a width that is not a number is saved as 0", async () => {
      const b = await start({ idp: {}, radius: {}, ciam: {}, windowWidth: 1400, windowHeight: 800 });
      await openSettings(b);
      const width = page.getByLabel("Window Width");
      await width.fill("");
      await width.pressSequentially("e");
      await page.getByLabel("Window Height").fill("640");
      await page.getByRole("button", { name: "Save Window Size" }).click();
      await expect.poll(() => b.readConfig()?.windowHeight).toBe(640);
      expect(b.readConfig()?.windowWidth).toBeUndefined(); // 0 is left out of the file
    });
  });

  describe("accessibility", () => {
    it("the icon buttons and the dialog carry their names; Escape closes the dialog", async () => {
      const b = await start();
      await page.goto(`${b.url}/configs`);
      expect(await page.getByRole("button", { name: "Toggle theme" }).count()).toBe(1);
      expect(await page.getByRole("button", { name: "Toggle sidebar" }).count()).toBe(1);
      await page.getByRole("button", { name: "Add IDP Preset" }).click();
      const dialog = page.getByRole("dialog", { name: "Add IDP Preset" });
      await dialog.waitFor();
      expect(await dialog.getByRole("button", { name: "Close" }).count()).toBe(1);
      // The first field has the focus; every field is reached by its label.
      expect(await page.evaluate(() => document.activeElement?.getAttribute("placeholder"))).toBe("e.g. Production");
      for (const label of ["Preset Name", "Host", "Realm", "App ID", "App Key", "Timeout (seconds)"]) {
        expect(await dialog.getByLabel(label, { exact: true }).count()).toBe(1);
      }
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
    });

    it("keyboard users reach every control of the presets screen", async () => {
      const b = await start({
        idp: { A: { host: "h", realm: "", appId: "", appKey: "", timeout: "" } },
        radius: {},
        ciam: {},
      });
      await page.goto(`${b.url}/configs`);
      await page.getByRole("button", { name: "Edit A" }).waitFor();
      const reached = await tabThrough(20);
      for (const name of [
        "IDP",
        "RADIUS",
        "CIAM",
        "Configs",
        "Toggle theme",
        "Toggle sidebar",
        "Export",
        "Import",
        "Add IDP Preset",
        "Edit A",
        "Delete A",
      ]) {
        expect(reached, name).toContain(name);
      }
      // Arrow keys move between the tabs, Enter opens the dialog from the keyboard.
      await page.getByRole("tab", { name: "IDP" }).focus();
      await page.keyboard.press("ArrowRight");
      await expect.poll(() => page.getByRole("tab", { name: "RADIUS" }).getAttribute("aria-selected")).toBe("true");
      await page.getByRole("button", { name: "Add RADIUS Preset" }).focus();
      await page.keyboard.press("Enter");
      await page.getByRole("dialog", { name: "Add RADIUS Preset" }).waitFor();
      await page.keyboard.type("kb"); // into the focused Preset Name, so that Save is enabled
      const inDialog = await tabThrough(12, { byRole: true });
      for (const name of ["switch", "Cancel", "Save", "Close"]) expect(inDialog, name).toContain(name);
    });
  });
});
