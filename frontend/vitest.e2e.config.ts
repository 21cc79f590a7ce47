import { fileURLToPath, URL } from "node:url";
import { defineConfig } from "vitest/config";
import SummaryReporter from "./tests/support/summary-reporter.ts";

// Browser tests: headless Debian chromium driven by playwright-core against the
// test bridge (or the static dist). One file at a time: each starts its own server.
export default defineConfig({
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  test: {
    include: ["tests/e2e/**/*.e2e.ts"],
    globalSetup: ["tests/e2e/global-setup.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
    reporters: ["verbose", new SummaryReporter("e2e")],
  },
});
