// axe-core over every screen in both themes: no violation of moderate impact or
// worse. The RADIUS screen is also checked with its exchange details open.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { backendName, closedPort } from "./harness";
import { browserSession } from "./session";

const session = browserSession();
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

interface Finding {
  id: string;
  impact: string;
  nodes: string[];
}

// The page's violations of moderate impact or worse, each with the elements it names.
async function violations(page: Page): Promise<Finding[]> {
  // Colours read mid-transition (the theme just applied, a list closing) are not the page's.
  // A window on a loaded machine may draw a transition's frames seconds apart.
  await expect.poll(() => page.evaluate(() => document.getAnimations().length), { timeout: 30_000 }).toBe(0);
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: Document): Promise<any> } }).axe;
    const results = await axe.run(document);
    return (results.violations as { id: string; impact: string; nodes: { target: string[] }[] }[])
      .filter((violation) => ["moderate", "serious", "critical"].includes(violation.impact))
      .map((violation) => ({
        id: violation.id,
        impact: violation.impact,
        nodes: violation.nodes.map((node) => node.target.join(" ")),
      }));
  });
}

const screens: [string, string][] = [
  ["/idp", "IDP"],
  ["/radius", "RADIUS"],
  ["/ciam", "CIAM"],
  ["/configs", "Configs"],
];

describe(`accessibility (${backendName})`, () => {
  // The stored theme, so that the window (whose desktop scheme a test cannot set) shows it too.
  describe.each(["light", "dark"])("%s theme", (theme) => {
    it.each(screens)("%s has no moderate or worse violation", async (path, heading) => {
      const { bridge, page } = await session.start({
        idp: { lab: { host: "h.example", realm: "R", appId: "a", appKey: "k", timeout: "30" } },
        radius: {},
        ciam: {},
        theme,
      });
      await page.goto(`${bridge.url}${path}`);
      await page.getByRole("heading", { name: heading, exact: true }).waitFor();
      await expect
        .poll(() => page.evaluate(() => document.documentElement.classList.contains("dark")))
        .toBe(theme === "dark");
      expect(await violations(page)).toEqual([]);
    });

    it("the RADIUS screen with its exchange details open has no moderate or worse violation", async () => {
      const preset = { host: "127.0.0.1", port: await closedPort(), secret: "s", timeout: "1", retries: "1" };
      const { bridge, page } = await session.start({ idp: {}, radius: { lab: preset }, ciam: {}, theme });
      await page.goto(`${bridge.url}/radius`);
      await page.getByRole("button", { name: /^Configuration/ }).click();
      await page.getByRole("option", { name: "lab", exact: true }).click();
      await page.getByRole("listbox").waitFor({ state: "detached" });
      await page.getByLabel("Username", { exact: true }).fill("u");
      await page.getByRole("button", { name: "Submit", exact: true }).click();
      await page.getByRole("button", { name: "Submit", exact: true }).waitFor({ timeout: 15_000 });
      const details = page.getByRole("button", { name: "Exchange details" });
      if ((await details.getAttribute("aria-expanded")) !== "true") await details.click();
      await page.getByRole("region", { name: "Exchange details" }).getByRole("table").first().waitFor();
      expect(await violations(page)).toEqual([]);
    });
  });
});
