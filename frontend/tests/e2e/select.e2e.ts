// The select draws a stand-in trigger on the first screen: the same role and
// name, and a click or an opening key on it opens the headless list once that
// list's code is there, as on the list's own trigger.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { backendName } from "./harness";
import { browserSession, inWindow } from "./session";

const session = browserSession();
let page: Page;

const trigger = () => page.getByRole("button", { name: /^Request Type/ });
const list = () => page.getByRole("listbox");
// The list's own trigger carries the headless kit's state attribute; the stand-in does not.
const listboxDrawn = () => expect.poll(() => trigger().getAttribute("data-headlessui-state")).not.toBeNull();
const listboxArrived = () =>
  expect
    .poll(() =>
      page.evaluate(() =>
        performance.getEntriesByType("resource").some((entry) => /\/listbox-select-/.test(entry.name)),
      ),
    )
    .toBe(true);
const triggerFocused = () =>
  expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-haspopup"))).toBe("listbox");
const nextFrames = () =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// Opens the IdP screen; with `hold`, the list's code is kept back until the
// returned function is called.
async function open(hold: boolean): Promise<() => void> {
  const opened = await session.start();
  page = opened.page;
  let release = () => {};
  if (hold) {
    const released = new Promise<void>((resolve) => (release = resolve));
    await page.route(/\/assets\/listbox-select-[\w-]+\.js$/, async (route) => {
      await released;
      await route.continue();
    });
  }
  await page.goto(`${opened.bridge.url}/idp`);
  await trigger().waitFor();
  return release;
}

const openings: [string, (page: Page) => Promise<void>][] = [
  ["a click", () => trigger().click()],
  ["Space", async () => (await trigger().focus(), page.keyboard.press(" "))],
  ["ArrowDown", async () => (await trigger().focus(), page.keyboard.press("ArrowDown"))],
  ["ArrowUp", async () => (await trigger().focus(), page.keyboard.press("ArrowUp"))],
];

// Not in the window: each case waits for the list's code through resource timing,
// which WebKit keeps none of for the app's own scheme, or holds it back by network interception.
describe.skipIf(inWindow)(`select stand-in (${backendName})`, () => {
  describe.each([
    ["before its list's code arrives", true],
    ["after its list's code arrived", false],
  ])("%s", (_when, hold) => {
    it.each(openings)("opens on %s and picks with the keyboard", async (_name, press) => {
      const release = await open(hold);
      if (!hold) await listboxArrived();
      expect(await trigger().getAttribute("data-headlessui-state")).toBeNull();
      expect(await trigger().getAttribute("aria-haspopup")).toBe("listbox");
      expect(await trigger().textContent()).toContain("Validate User");
      await press(page);
      release();
      await list().waitFor();
      expect(await trigger().getAttribute("aria-expanded")).toBe("true");
      // The list has the focus: the keys move through it and Enter picks.
      await page.keyboard.press("End");
      await page.keyboard.press("Enter");
      await expect.poll(() => list().count()).toBe(0);
      expect(await trigger().textContent()).toContain("Get User Properties");
      await triggerFocused();
    });
  });

  it.each([
    ["before its list's code arrives", true],
    ["after its list's code arrived", false],
  ])("stays closed on Enter %s, as the list's own trigger does", async (_when, hold) => {
    const release = await open(hold);
    await trigger().focus();
    await page.keyboard.press("Enter");
    release();
    await listboxArrived();
    await nextFrames();
    expect(await trigger().getAttribute("aria-expanded")).toBe("false");
    await page.keyboard.press("ArrowDown");
    await list().waitFor();
  });

  it("stays closed after two clicks before its list's code arrives", async () => {
    const release = await open(true);
    await trigger().click();
    await trigger().click();
    release();
    await listboxDrawn();
    await nextFrames();
    expect(await trigger().getAttribute("aria-expanded")).toBe("false");
    await trigger().click();
    await list().waitFor();
  });

  it("keeps its element and the focus until used, then hands the focus over", async () => {
    const release = await open(true);
    const standIn = await trigger().elementHandle();
    await trigger().focus();
    release();
    await listboxArrived();
    await nextFrames();
    expect(await standIn!.evaluate((element) => element.isConnected && element === document.activeElement)).toBe(true);
    await page.keyboard.press("ArrowDown");
    await list().waitFor();
    await listboxDrawn();
    expect(await page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("listbox");
    await page.keyboard.press("Escape");
    await triggerFocused();
  });

  it("takes the focus but stays closed on a click on its label", async () => {
    await open(false);
    await listboxArrived();
    await page.getByText("Request Type", { exact: true }).click();
    await triggerFocused();
    await nextFrames();
    expect(await list().count()).toBe(0);
  });
});
