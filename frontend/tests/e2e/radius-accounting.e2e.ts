// The RADIUS screen's "Accounting" section against the backend and a real
// FreeRADIUS server: one session's Start, Interim-Update and Stop with the
// same Acct-Session-Id, seen by the server (its Reply-Message names what it
// read, and its log records each request), a silent server diagnosed, and the
// form's errors.
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { backendName, radiusPresetFor, startFreeRadius, type BridgeServer, type RadiusPeer } from "./harness";
import { browserSession } from "./session";

const secret = "accounting-secret-2b7d";
const radiusPreset = radiusPresetFor(secret);

const session = browserSession();
let peer: RadiusPeer;
let bridge: BridgeServer;
let page: Page;

const section = () => page.getByRole("region", { name: "Accounting" });
const field = (label: string) => section().getByLabel(label, { exact: true });
const resultKind = () => section().getByTestId("result-kind").textContent();
const resultText = () =>
  section()
    .getByLabel(/^Response:/)
    .inputValue();
const sessionId = () => field("Acct-Session-Id").inputValue();

// The RADIUS screen with the section opened and the preset "lab" picked,
// whose accounting port is `acctPort`.
async function start(changes: Record<string, unknown> = {}) {
  const lab = radiusPreset(peer.port, { acctPort: peer.acctPort, ...changes });
  ({ bridge, page } = await session.start({ idp: {}, radius: { lab }, ciam: {} }));
  await page.goto(`${bridge.url}/radius`);
  await page.getByRole("heading", { name: "RADIUS", exact: true }).waitFor();
  await page.getByRole("button", { name: /^Configuration/ }).click();
  await page.getByRole("option", { name: "lab", exact: true }).click();
  await section().getByRole("button", { name: "Accounting", exact: true }).click();
  await field("User-Name").waitFor();
}

async function chooseStatus(status: string) {
  await section()
    .getByRole("button", { name: /^Acct-Status-Type/ })
    .click();
  await page.getByRole("option", { name: status, exact: true }).click();
  await expect
    .poll(() =>
      section()
        .getByRole("button", { name: /^Acct-Status-Type/ })
        .textContent(),
    )
    .toContain(status);
}

// Presses "Submit" and waits for the result `text`.
async function submitFor(text: string | RegExp) {
  await section().getByRole("button", { name: "Submit", exact: true }).click();
  await expect.poll(resultText).toMatch(text);
}

const replyMessage = () =>
  section()
    .getByRole("region", { name: "Reply attributes" })
    .locator("tbody tr")
    .evaluateAll((rows) =>
      rows
        .map((row) => [...row.querySelectorAll("td")].map((cell) => cell.textContent ?? ""))
        .filter(([name]) => name === "Reply-Message")
        .map(([, value]) => value),
    );

describe(`RADIUS accounting (${backendName}, FreeRADIUS)`, () => {
  beforeAll(async () => {
    peer = await startFreeRadius(secret);
  });
  afterAll(async () => {
    await peer?.stop();
  });

  it("Start, Interim-Update and Stop of one session reach the server with one Acct-Session-Id", async () => {
    await start();
    await field("User-Name").fill("alice");
    await field("NAS-IP-Address").fill("192.0.2.10");
    const id = await sessionId();
    expect(id).toMatch(/^[0-9A-F]{16}$/);

    await submitFor(`Start of session ${id} answered with Accounting-Response.`);
    expect(await resultKind()).toBe("Accounting-Response");
    expect(await replyMessage()).toEqual([
      `Start session=${id} user=alice nas=192.0.2.10/talvane time= in=: out=: cause= service=`,
    ]);
    // An answered Start goes on with Interim-Update of the same session.
    await expect
      .poll(() =>
        section()
          .getByRole("button", { name: /^Acct-Status-Type/ })
          .textContent(),
      )
      .toContain("Interim-Update");
    expect(await sessionId()).toBe(id);

    await field("Session Time (s)").fill("60");
    await field("Input Octets").fill("4294967301");
    await field("Output Octets").fill("2000");
    await submitFor(`Interim-Update of session ${id} answered with Accounting-Response.`);
    expect(await replyMessage()).toEqual([
      `Interim-Update session=${id} user=alice nas=192.0.2.10/talvane time=60 in=1:5 out=:2000 cause= service=`,
    ]);

    await chooseStatus("Stop");
    await field("Session Time (s)").fill("120");
    await section()
      .getByRole("button", { name: /^Acct-Terminate-Cause/ })
      .click();
    await page.getByRole("option", { name: "Idle-Timeout", exact: true }).click();
    await submitFor(`Stop of session ${id} answered with Accounting-Response.`);
    expect(await replyMessage()).toEqual([
      `Stop session=${id} user=alice nas=192.0.2.10/talvane time=120 in=1:5 out=:2000 cause=Idle-Timeout service=`,
    ]);
    // The next session starts with a new id.
    await expect.poll(sessionId).not.toBe(id);

    const log = readFileSync(peer.logFile, "utf8");
    for (const status of ["Start", "Interim-Update", "Stop"]) expect(log).toContain(`Acct-Status-Type = ${status}`);
    expect(log).toContain(`Acct-Session-Id = "${id}"`);

    // The three requests in the section's exchange details, newest first.
    await section().getByRole("button", { name: "Exchange details" }).click();
    await expect
      .poll(() =>
        section()
          .getByRole("region", { name: "Exchange details" })
          .getByRole("article")
          .evaluateAll((nodes) => nodes.map((node) => node.getAttribute("aria-label"))),
      )
      .toEqual(["Request 3: Stop", "Request 2: Interim-Update", "Request 1: Start"]);
  });

  it("extra attributes go with the request", async () => {
    await start();
    await field("Attribute name").fill("Service-Type");
    await field("Attribute value").fill("Framed-User");
    await section().getByRole("button", { name: "Add", exact: true }).click();
    await submitFor(/^Start of session .* answered with Accounting-Response\.$/);
    expect((await replyMessage())[0]).toContain("service=Framed-User");
  });

  it("a request the server never answers shows the time-out and the diagnosis", async () => {
    await start({ timeout: "1", retries: "1" });
    await field("User-Name").fill("mute");
    await submitFor(/^request timed out: /);
    expect(await resultKind()).toBe("error");
    await expect
      .poll(() => section().getByTestId("accounting-diagnosis").textContent())
      .toMatch(/^No answer after 1 attempt: the server may not take accounting on this port/);
  });

  it.each([
    ["nas.lab", "", 'NAS-IP-Address must be an IPv4 address such as 192.0.2.1: "nas.lab"'],
    ["", "", "a NAS-IP-Address or a NAS-Identifier is required"],
  ])("the form's error: NAS-IP-Address %j, NAS-Identifier %j", async (address, identifier, error) => {
    await start();
    await field("NAS-IP-Address").fill(address);
    await field("NAS-Identifier").fill(identifier);
    await submitFor(error);
    expect(await resultKind()).toBe("error");
  });
});
