import { fileURLToPath, URL } from "node:url";
import { defineConfig } from "vitest/config";
import SummaryReporter from "./tests/support/summary-reporter.ts";

// Browser tests: headless Debian chromium driven by playwright-core against the
// test bridge (or the static dist). One file at a time: each starts its own server.
// With TALVANE_E2E_TARGET=window the same files drive the real program's window,
// each test a window of its own: several files at once.
const inWindow = process.env.TALVANE_E2E_TARGET === "window";

export default defineConfig({
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  test: {
    include: ["tests/e2e/**/*.e2e.ts"],
    globalSetup: ["tests/e2e/global-setup.ts"],
    environment: "node",
    fileParallelism: inWindow,
    maxWorkers: inWindow ? 4 : undefined,
    // The window is driven through WebDriver, a round trip per action: on the 2-core CI
    // machine its longest tests took 48 s, too near a one-minute limit.
    testTimeout: inWindow ? 180_000 : 60_000,
    hookTimeout: inWindow ? 180_000 : 60_000,
    // A loaded two-core machine answers in seconds, not in expect.poll's default second.
    expect: { poll: { timeout: 15_000 } },
    reporters: ["verbose", new SummaryReporter(inWindow ? "e2e in the window" : "e2e")],
  },
});
