// The hooks every browser test file shares: one browser for the file; for each test a
// fresh page in a context of its own (and, for the backend tests, a backend with its
// own preset file); after each test a screenshot when it failed, everything it opened
// closed, and no page error left over.
import type { Browser } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import {
  keepFailureScreenshot,
  launchBrowser,
  openPage,
  requireBuiltPage,
  startBridge,
  type BridgeServer,
  type OpenedPage,
  type PageOptions,
} from "./harness";

export function browserSession() {
  let browser: Browser | undefined;
  let opened: OpenedPage | undefined;
  let bridge: BridgeServer | undefined;

  beforeAll(async () => {
    requireBuiltPage();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });
  afterEach(async ({ task }) => {
    const [test, backend] = [opened, bridge];
    opened = undefined;
    bridge = undefined;
    await keepFailureScreenshot(test?.page, task);
    await test?.context.close();
    await backend?.stop();
    if (test) expect(test.problems.errors).toEqual([]);
  });

  const open = async (options: PageOptions = {}): Promise<OpenedPage> => {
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
      bridge = await startBridge(initial, bridgeArgs);
      return { bridge, ...(await open(options)) };
    },
  };
}
