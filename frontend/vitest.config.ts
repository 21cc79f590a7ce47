import { defineConfig, mergeConfig } from "vitest/config";
import SummaryReporter from "./tests/support/summary-reporter.ts";
import viteConfig from "./vite.config.ts";

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      include: ["src/**/*.test.ts"],
      environment: "node",
      reporters: ["default", new SummaryReporter("unit")],
    },
  }),
);
