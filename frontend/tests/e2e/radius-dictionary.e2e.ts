// The administrator's own dictionary: named on the Configs screen, its vendor
// attributes then read by name in a real FreeRADIUS server's answer, and a
// file that does not load named with its line while the built-in names stay.
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { backendName, radiusPresetFor, startFreeRadius, type BridgeServer, type RadiusPeer } from "./harness";
import { browserSession } from "./session";

const secret = "dictionary-secret-7a21";
const serverDictionary = "/usr/share/freeradius/dictionary";
const radiusPreset = radiusPresetFor(secret);

const session = browserSession();
let peer: RadiusPeer;
let bridge: BridgeServer;
let page: Page;

async function useDictionary(path: string) {
  await page.goto(`${bridge.url}/configs`);
  await page.getByRole("tab", { name: "Settings" }).click();
  await page.getByText("Application Settings").waitFor();
  await page.getByLabel("RADIUS Dictionary File", { exact: true }).fill(path);
  await page.getByRole("button", { name: "Use", exact: true }).click();
}

async function signIn(username: string, password: string) {
  await page.goto(`${bridge.url}/radius`);
  await page.getByRole("heading", { name: "RADIUS", exact: true }).waitFor();
  await page.getByRole("button", { name: /^Configuration/ }).click();
  await page.getByRole("option", { name: "lab", exact: true }).click();
  await page.getByLabel("Username", { exact: true }).fill(username);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Submit", exact: true }).click();
  await page.getByRole("button", { name: "Submit", exact: true }).waitFor({ timeout: 15_000 });
  return page
    .getByRole("region", { name: "Reply attributes" })
    .locator("tbody tr")
    .evaluateAll((nodes) => nodes.map((row) => [...row.querySelectorAll("td")].map((cell) => cell.textContent)));
}

describe(`RADIUS dictionary file (${backendName}, FreeRADIUS)`, () => {
  beforeAll(async () => {
    peer = await startFreeRadius(secret);
  });
  afterAll(async () => {
    await peer?.stop();
  });

  it("the server's dictionary names vendor reply attributes; without it they stay numbers", async () => {
    ({ bridge, page } = await session.start({ idp: {}, radius: { lab: radiusPreset(peer.port) }, ciam: {} }));
    const before = await signIn("vera", "vera-password");
    expect(before.map(([name]) => name)).not.toContain("Cisco Cisco-AVPair");

    await useDictionary(serverDictionary);
    await expect
      .poll(() => page.getByRole("status").textContent())
      .toMatch(/^\d+ attributes from \/usr\/share\/freeradius\/dictionary, then the built-in dictionary$/);
    expect((await bridge.configs()).dictionaryFile).toBe(serverDictionary);

    expect(await signIn("vera", "vera-password")).toEqual(
      expect.arrayContaining([
        ["Cisco Cisco-AVPair", "shell:priv-lvl=15"],
        ["Microsoft MS-CHAP-Domain", "LAB"],
        ["WiMAX WiMAX-Release", "5.0"],
        ["Tunnel-Type:1", "VLAN"],
        ["Reply-Message", "Welcome, vera"],
      ]),
    );
  });

  it("a file that does not load is named with its line, and the built-in names still work", async () => {
    ({ bridge, page } = await session.start({ idp: {}, radius: { lab: radiusPreset(peer.port) }, ciam: {} }));
    const broken = join(dirname(bridge.configPath), "dictionary.broken");
    writeFileSync(broken, "ATTRIBUTE\tLab-Good\t240\tstring\nATTRIBUTE\tLab-Odd\t241\tfloat\n");
    await useDictionary(broken);
    await expect
      .poll(() => page.getByRole("alert").textContent())
      .toMatch(/^Not loaded, the built-in dictionary stays in use: .*dictionary\.broken:2: .*float/);

    expect(await signIn("frank", "frank-password")).toEqual(
      expect.arrayContaining([["WISPr WISPr-Bandwidth-Max-Down", "1000000"]]),
    );
  });
});
