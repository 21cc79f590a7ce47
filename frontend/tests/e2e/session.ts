// The hooks every browser test file shares: one browser for the file; for each test a
// fresh page in a context of its own (and, for the backend tests, a backend with its
// own preset file); after each test a screenshot when it failed, everything it opened
// closed, and no page error left over.
//
// Under TALVANE_E2E_TARGET=window the same tests drive the real program instead: each
// test's start() opens a window of its own, with its own preset file, through
// WebKitWebDriver, and the page it returns offers the part of Playwright's Page the
// tests use.
import type { Browser, Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect, it } from "vitest";
import {
  inWindow,
  keepFailureScreenshot,
  launchBrowser,
  openPage,
  requireBuiltPage,
  startBridge,
  startWindow,
  type BridgeServer,
  type OpenedPage,
  type PageOptions,
  type WindowRun,
} from "./harness";
import { clipboardOf } from "./clipboard";

export { inWindow };

/**
 * `it` for a test that cannot run in the real window, or `it.skip` there; `why` says
 * in one line what the window lacks (it shows in the skipped test's name).
 */
export function chromiumOnly(why: string) {
  if (!inWindow) return it;
  return ((name: string, ...rest: unknown[]) =>
    (it.skip as (...args: unknown[]) => void)(`${name} [Chromium only: ${why}]`, ...rest)) as typeof it;
}

/**
 * Clicks a copy button and returns the text it put on the clipboard, once its own status
 * says "Copied". The clipboard is emptied first, since a status may still say "Copied"
 * from an earlier click and a neighbouring button keeps a status of its own.
 */
export async function copyThrough(page: Page, button: Locator): Promise<string> {
  const clipboard = clipboardOf(page);
  return clipboard.exclusively(async () => {
    await clipboard.clear();
    await button.click();
    let copied = "";
    await expect.poll(async () => (copied = await clipboard.read())).not.toBe("");
    await expect.poll(() => button.locator("xpath=preceding-sibling::*[@role='status']").textContent()).toBe("Copied");
    return copied;
  });
}

export function browserSession() {
  let browser: Browser | undefined;
  let opened: OpenedPage | undefined;
  let bridge: BridgeServer | undefined;
  let window: WindowRun | undefined;

  beforeAll(async () => {
    if (inWindow) return;
    requireBuiltPage();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });
  afterEach(async ({ task }) => {
    const [test, backend, run] = [opened, bridge, window];
    opened = undefined;
    bridge = undefined;
    window = undefined;
    if (run) {
      await keepFailureScreenshot(run.page, task);
      const problems = await run.page.problems();
      await run.stop();
      expect(problems).toEqual([]);
      return;
    }
    await keepFailureScreenshot(test?.page, task);
    await test?.context.close();
    await backend?.stop();
    if (test) expect(test.problems.errors).toEqual([]);
  });

  const open = async (options: PageOptions = {}): Promise<OpenedPage> => {
    if (inWindow) throw new Error("the window always has its bridge: a page without one runs in Chromium only");
    opened = await openPage(browser!, options);
    return opened;
  };
  return {
    open,
    async start(
      initial?: unknown,
      options: PageOptions = {},
      bridgeArgs: readonly string[] = [],
    ): Promise<OpenedPage & { bridge: BridgeServer }> {
      if (inWindow) {
        window = await startWindow(initial, options, bridgeArgs);
        const page = window.page as unknown as Page;
        const close = () => window!.page.close();
        return {
          bridge: window.bridge,
          page,
          context: { close } as unknown as OpenedPage["context"],
          problems: { errors: [] },
        };
      }
      bridge = await startBridge(initial, bridgeArgs);
      return { bridge, ...(await open(options)) };
    },
  };
}
