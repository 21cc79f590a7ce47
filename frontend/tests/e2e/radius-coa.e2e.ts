// The RADIUS screen's "Dynamic Authorization" part against the backend and a
// real FreeRADIUS listening for CoA and Disconnect requests on a free loopback
// port: acknowledged and refused sessions, a request without identifiers, a NAS
// that stays silent. What the server read comes back in the Reply-Message of
// an acknowledgement.
import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { backendName, radiusPresetFor, startCoaPeer, type CoaPeer } from "./harness";
import { browserSession, inWindow } from "./session";

const secret = "e2e-coa-secret-41d9";
const radiusPreset = radiusPresetFor(secret);

const session = browserSession();
let peer: CoaPeer;
let page: Page;
let part: Locator;

// The page at /radius with the "lab" preset picked (its server port is not the
// NAS's: the NAS port is typed) and the part opened.
async function start(changes: Record<string, unknown> = {}) {
  const started = await session.start({ idp: {}, radius: { lab: radiusPreset(1812, changes) }, ciam: {} });
  page = started.page;
  await page.goto(`${started.bridge.url}/radius`);
  await page.getByRole("heading", { name: "RADIUS", exact: true }).waitFor();
  await page.getByRole("button", { name: /^Configuration/ }).click();
  await page.getByRole("option", { name: "lab", exact: true }).click();
  part = page.getByRole("region", { name: "Dynamic Authorization" });
  await part.getByRole("button", { name: "Dynamic Authorization", exact: true }).click();
  await part.getByLabel("NAS Port", { exact: true }).fill(String(peer.port));
}

const field = (label: string) => part.getByLabel(label, { exact: true });

async function chooseRequest(label: string) {
  await part.getByRole("button", { name: /^Request/ }).click();
  await page.getByRole("option", { name: label, exact: true }).click();
}

// Presses "Submit" and waits until the answer is shown.
async function submit(): Promise<{ kind: string | null; text: string }> {
  await Promise.all([
    inWindow ||
      page.waitForResponse((response) => response.url().endsWith("/call/SendDynamicAuthorization"), {
        timeout: 15_000,
      }),
    part.getByRole("button", { name: "Submit", exact: true }).click(),
  ]);
  await part.getByRole("button", { name: "Submit", exact: true }).waitFor({ timeout: 15_000 });
  await part.getByTestId("result-kind").waitFor();
  return {
    kind: await part.getByTestId("result-kind").textContent(),
    text: await part.getByLabel(/^Response:/).inputValue(),
  };
}

describe(`RADIUS screen, dynamic authorization (${backendName}, FreeRADIUS)`, () => {
  beforeAll(async () => {
    peer = await startCoaPeer(secret);
  });
  afterAll(async () => {
    await peer?.stop();
  });

  it("is collapsed until opened, and sends nothing without a preset", async () => {
    const started = await session.start({ idp: {}, radius: { lab: radiusPreset(1812) }, ciam: {} });
    page = started.page;
    await page.goto(`${started.bridge.url}/radius`);
    part = page.getByRole("region", { name: "Dynamic Authorization" });
    const toggle = part.getByRole("button", { name: "Dynamic Authorization", exact: true });
    await expect.poll(() => toggle.getAttribute("aria-expanded")).toBe("false");
    expect(await field("User-Name").count()).toBe(0);
    await toggle.click();
    await field("User-Name").fill("alice");
    expect(await part.getByRole("button", { name: "Submit", exact: true }).isDisabled()).toBe(true);
  });

  it("a CoA-Request with every identifier and an extra attribute is acknowledged", async () => {
    await start();
    await field("User-Name").fill("alice");
    await field("Acct-Session-Id").fill("S-0001");
    await field("Framed-IP-Address").fill("10.1.2.3");
    await field("NAS-IP-Address").fill("192.0.2.7");
    await field("Attribute name").fill("Filter-Id");
    await field("Attribute value").fill("gold");
    await part.getByRole("button", { name: "Add", exact: true }).click();
    expect(await submit()).toEqual({
      kind: "CoA-ACK",
      text: "CoA-Request user=[alice] session=[S-0001] framed=[10.1.2.3] nas=[192.0.2.7] filter=[gold]",
    });
    const replies = part.getByRole("table");
    await expect.poll(() => replies.locator("td").first().textContent()).toBe("Reply-Message");
    await part.getByRole("button", { name: "Exchange details", exact: true }).click();
    await expect
      .poll(() => part.getByRole("region", { name: "Exchange details" }).textContent())
      .toContain("CoA-Request");
  });

  it("a Disconnect-Request for a session the NAS does not have is refused with its Error-Cause by name", async () => {
    await start();
    await chooseRequest("Disconnect-Request");
    await field("User-Name").fill("gone");
    expect(await submit()).toEqual({ kind: "Disconnect-NAK", text: "Error-Cause: Session Context Not Found (503)" });
    await expect
      .poll(() => part.getByRole("table").locator("tbody tr").first().textContent())
      .toBe("Error-CauseSession Context Not Found (503)");
  });

  it("a request without a session identifier is refused before it is sent", async () => {
    await start();
    await field("Attribute name").fill("Filter-Id");
    await field("Attribute value").fill("gold");
    await part.getByRole("button", { name: "Add", exact: true }).click();
    expect(await submit()).toEqual({
      kind: "error",
      text: "a session identifier is required: give the User-Name, Acct-Session-Id, Framed-IP-Address or NAS-IP-Address of the session",
    });
  });

  it("a NAS that stays silent gives the diagnosis", async () => {
    await start({ timeout: "1" });
    await chooseRequest("Disconnect-Request");
    await field("User-Name").fill("mute");
    const shown = await submit();
    expect(shown.kind).toBe("error");
    expect(shown.text).toMatch(/^request timed out: all 1 retries exhausted: /);
    await expect
      .poll(() => part.getByTestId("result-diagnosis").textContent())
      .toContain(`is the NAS listening for dynamic authorization on 127.0.0.1:${peer.port}`);
  });
});
