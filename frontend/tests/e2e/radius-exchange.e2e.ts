// The exchange details of the RADIUS screen against the backend and a real
// FreeRADIUS server: decoded reply attributes, the rounds of a challenge
// exchange, "Check server" (Status-Server), the diagnosis of a silent server
// and of a wrong shared secret, and the transcript that "Copy" produces.
import { execFileSync } from "node:child_process";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  backendName,
  closedPort,
  noAnswerTimeout,
  radiusPresetFor,
  startFreeRadius,
  type BridgeServer,
  type RadiusPeer,
} from "./harness";
import { browserSession, copyThrough } from "./session";

const secret = "exchange-secret-5c1e";
// The kit's lab users: alice is accepted with "Hello, alice"; frank with
// several reply attributes, one of them a vendor's; gina after two challenge
// rounds; mute is never answered.
const password = "alice-password";

const radiusPreset = radiusPresetFor(secret);

const session = browserSession();
let peer: RadiusPeer;
let bridge: BridgeServer;
let page: Page;

async function start(radius: Record<string, unknown> = { lab: radiusPreset(peer.port) }) {
  ({ bridge, page } = await session.start({ idp: {}, radius, ciam: {} }));
  await page.goto(`${bridge.url}/radius`);
  await page.getByRole("heading", { name: "RADIUS", exact: true }).waitFor();
}

const field = (label: string) => page.getByLabel(label, { exact: true });
const resultKind = () => page.getByTestId("result-kind").textContent();
const resultText = () => page.getByLabel(/^Response:/).inputValue();
const diagnosis = async () => {
  const shown = page.getByTestId("result-diagnosis");
  return (await shown.count()) === 0 ? "" : ((await shown.textContent()) ?? "");
};
const details = () => page.getByRole("region", { name: "Exchange details" });
const detailsButton = () => page.getByRole("button", { name: "Exchange details" });
const checkButton = () => page.getByRole("button", { name: /^(Check server|Checking\.\.\.)$/ });

async function pickPreset(name: string) {
  await page.getByRole("button", { name: /^Configuration/ }).click();
  await page.getByRole("option", { name, exact: true }).click();
}

async function fillUser(username: string, typed: string) {
  await field("Username").fill(username);
  await field("Password").fill(typed);
}

// Presses "Submit" and waits until the answer and its exchange are shown.
async function submit() {
  await page.getByRole("button", { name: "Submit", exact: true }).click();
  await page.getByRole("button", { name: "Submit", exact: true }).waitFor({ timeout: 15_000 });
  return { kind: await resultKind(), text: await resultText(), diagnosis: await diagnosis() };
}

async function checkServer() {
  await checkButton().click();
  await page.getByRole("button", { name: "Check server", exact: true }).waitFor({ timeout: 15_000 });
  return { kind: await resultKind(), text: await resultText(), diagnosis: await diagnosis() };
}

async function openDetails() {
  if ((await detailsButton().getAttribute("aria-expanded")) !== "true") await detailsButton().click();
}

const listed = () =>
  details()
    .getByRole("article")
    .evaluateAll((nodes) => nodes.map((node) => node.getAttribute("aria-label")));

// The cells of a round's "Sent" or "Received" table, row by row, and its caption.
async function packetTable(round: string, heading: "Sent" | "Received") {
  const table = details()
    .getByRole("article", { name: round })
    .getByRole("table", { name: new RegExp(`^${heading}:`) });
  const rows = await table
    .locator("tbody tr")
    .evaluateAll((nodes) => nodes.map((row) => [...row.querySelectorAll("td")].map((cell) => cell.textContent ?? "")));
  return { caption: (await table.locator("caption").textContent()) ?? "", rows };
}

const attempts = (round: string) =>
  details()
    .getByRole("article", { name: round })
    .getByRole("list", { name: "Attempts" })
    .locator("li")
    .allInnerTexts()
    // WebKit ends a list item's rendered text with a line feed, Chromium does not.
    .then((texts) => texts.map((text) => text.trimEnd()));

// The words of every cell of `tables` that the layout split over two lines.
const splitWords = (tables: ReturnType<Page["locator"]>) =>
  tables.evaluateAll((nodes) => {
    const split: string[] = [];
    for (const cell of nodes.flatMap((table) => [...table.querySelectorAll("td")])) {
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      for (let text = walker.nextNode(); text; text = walker.nextNode()) {
        for (const word of (text.textContent ?? "").matchAll(/\S+/g)) {
          const range = document.createRange();
          range.setStart(text, word.index!);
          range.setEnd(text, word.index! + word[0].length);
          const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
          if (lines.size > 1) split.push(word[0]);
        }
      }
    }
    return split;
  });

describe(`RADIUS exchange details (${backendName}, FreeRADIUS)`, () => {
  beforeAll(async () => {
    peer = await startFreeRadius(secret);
  });
  afterAll(async () => {
    await peer?.stop();
  });

  it("at the smallest window no name or hex value breaks inside, in the details or the reply attributes", async () => {
    ({ bridge, page } = await session.start(
      { idp: {}, radius: { lab: radiusPreset(peer.port) }, ciam: {} },
      { viewport: { width: 640, height: 600 } },
    ));
    await page.goto(`${bridge.url}/radius`);
    await pickPreset("lab");
    await fillUser("frank", "frank-password");
    expect(await submit()).toMatchObject({ kind: "Access-Accept" });
    await openDetails();
    await details().getByRole("table").first().waitFor();
    expect(await page.locator("table").count()).toBeGreaterThanOrEqual(3);
    expect(await splitWords(page.locator("table"))).toEqual([]);
  });

  it("an accept: collapsed at first, then every reply attribute decoded by name and the password hidden", async () => {
    await start();
    await pickPreset("lab");
    await fillUser("frank", "frank-password");
    expect(await submit()).toEqual({ kind: "Access-Accept", text: "Welcome, frank", diagnosis: "" });
    expect(await detailsButton().getAttribute("aria-expanded")).toBe("false");
    expect(await details().getByRole("table").count()).toBe(0);

    await openDetails();
    expect(await listed()).toEqual(["Request"]);
    const received = await packetTable("Request", "Received");
    expect(received.caption).toMatch(/^Received: Access-Accept \(code 2\), identifier \d+, \d+ octets$/);
    const byName = new Map(received.rows.map(([name, vendor, value, length]) => [name, { vendor, value, length }]));
    expect(Object.fromEntries(byName)).toMatchObject({
      "Reply-Message": { vendor: "", value: "Welcome, frank", length: "16" },
      "Framed-IP-Address": { vendor: "", value: "10.1.2.3", length: "6" },
      "Session-Timeout": { vendor: "", value: "3600", length: "6" },
      Class: { vendor: "", value: "0x74616c76616e652d6c6162", length: "13" },
      "WISPr-Bandwidth-Max-Down": { vendor: "WISPr", value: "1000000" },
    });

    const sent = await packetTable("Request", "Sent");
    expect(sent.caption).toMatch(/^Sent: Access-Request \(code 1\), identifier \d+, \d+ octets$/);
    expect(sent.rows).toContainEqual(["User-Name", "", "frank", "7"]);
    expect(sent.rows).toContainEqual(["User-Password", "", "hidden, 16 octets", "18"]);
    expect(await attempts("Request")).toEqual([expect.stringMatching(/^#1\s+\+0 ms\s+answered\s+[\d.]+ ms$/)]);
    expect(await details().getByRole("article").first().textContent()).toMatch(/Access-Accept · [\d.]+ ms in all/);
  });

  it("the reply attributes show under the result without opening anything, by name in packet order", async () => {
    await start({ lab: radiusPreset(peer.port), signed: radiusPreset(peer.port, { messageAuth: true }) });
    await pickPreset("lab");
    await fillUser("frank", "frank-password");
    expect(await submit()).toMatchObject({ kind: "Access-Accept", text: "Welcome, frank" });
    const reply = page.getByRole("region", { name: "Reply attributes" });
    const rows = () =>
      reply
        .locator("tbody tr")
        .evaluateAll((nodes) => nodes.map((row) => [...row.querySelectorAll("td")].map((cell) => cell.textContent)));
    const shown = await rows();
    expect(shown).toEqual(
      expect.arrayContaining([
        ["Framed-IP-Address", "10.1.2.3"],
        ["Session-Timeout", "3600"],
        ["Class", "0x74616c76616e652d6c6162"],
        ["WISPr WISPr-Bandwidth-Max-Down", "1000000"],
        ["Reply-Message", "Welcome, frank"],
      ]),
    );
    expect(shown).toHaveLength(5);
    // The same order as the packet's, which the details list.
    await openDetails();
    const received = await packetTable("Request", "Received");
    expect(shown.map(([name]) => name)).toEqual(
      received.rows.map(([name, vendor]) => (vendor !== "" ? `${vendor} ${name}` : name)),
    );
    expect(await page.getByTestId("reply-message-authenticator").textContent()).toBe(
      "The answer carried no Message-Authenticator.",
    );

    // With the switch on the server signs its answer too.
    await pickPreset("signed");
    expect((await submit()).kind).toBe("Access-Accept");
    expect(await rows()).toContainEqual(["Message-Authenticator", "present, verified"]);
    expect(await page.getByTestId("reply-message-authenticator").textContent()).toBe(
      "The answer carried a Message-Authenticator, and it verified.",
    );
    // A failure takes them away.
    await page.getByRole("button", { name: "Clear", exact: true }).click();
    expect(await reply.count()).toBe(0);
  });

  it("a two-round challenge lists its rounds newest first until Clear, a new first request or leaving", async () => {
    await start();
    await pickPreset("lab");
    await openDetails();
    expect(await details().textContent()).toContain("No request was sent yet.");
    await fillUser("gina", "gina-password");
    expect((await submit()).kind).toBe("Access-Challenge");
    await field("Password").fill("111");
    expect((await submit()).text).toBe("Second code");
    expect(await listed()).toEqual(["Round 2", "Round 1"]);
    const replies = async (round: string) =>
      (await packetTable(round, "Received")).rows
        .filter(([name]) => name === "Reply-Message")
        .map(([, , value]) => value);
    expect(await replies("Round 2")).toEqual(["Second code"]);
    expect(await replies("Round 1")).toEqual(["First code"]);
    // Each round went out with the State of the answer before it.
    const sentState = async (round: string) =>
      (await packetTable(round, "Sent")).rows.filter(([name]) => name === "State").map(([, , value]) => value);
    expect(await sentState("Round 1")).toEqual([]);
    expect(await sentState("Round 2")).toEqual(["0x67696e612d31"]);

    // A probe in the middle shows on top and leaves the rounds and the State alone.
    expect((await checkServer()).kind).toBe("reachable");
    expect(await listed()).toEqual(["Check server", "Round 2", "Round 1"]);
    await field("Password").fill("222");
    expect((await submit()).kind).toBe("Access-Accept");
    expect(await listed()).toEqual(["Round 3", "Round 2", "Round 1"]);

    // After the accept the State is empty: the next request starts a new list.
    await fillUser("alice", password);
    await submit();
    expect(await listed()).toEqual(["Request"]);

    await page.getByRole("button", { name: "Clear", exact: true }).click();
    expect(await listed()).toEqual([]);
    expect(await details().textContent()).toContain("No request was sent yet.");

    await fillUser("gina", "gina-password");
    await submit();
    await page.getByRole("link", { name: "Configs" }).click();
    await page.getByRole("heading", { name: "Configs" }).waitFor();
    await page.getByRole("link", { name: "RADIUS" }).click();
    await page.getByRole("heading", { name: "RADIUS", exact: true }).waitFor();
    await openDetails();
    expect(await listed()).toEqual([]);
  });

  describe("Check server", () => {
    it("a server answering Status-Server is reachable, with its answer and round-trip time", async () => {
      await start();
      expect(await checkButton().isDisabled()).toBe(true);
      await pickPreset("lab");
      expect(await checkServer()).toEqual({
        kind: "reachable",
        text: expect.stringMatching(
          new RegExp(`^127\\.0\\.0\\.1:${peer.port} answered Status-Server with Access-Accept in [\\d.]+ ms\\.$`),
        ),
        diagnosis: "",
      });
      await openDetails();
      expect(await listed()).toEqual(["Check server"]);
      const sent = await packetTable("Check server", "Sent");
      expect(sent.caption).toMatch(/^Sent: Status-Server \(code 12\)/);
      expect(sent.rows.map(([name]) => name)).toContain("Message-Authenticator");
      expect((await packetTable("Check server", "Received")).caption).toMatch(/^Received: Access-Accept \(code 2\)/);
      // The State field is not the probe's business.
      expect(await field("State").inputValue()).toBe("");
    });

    it("a closed port is not reachable, and the diagnosis says nothing listens there", async () => {
      const port = await closedPort();
      await start({ lab: radiusPreset(port, { timeout: "1", retries: "1" }) });
      await pickPreset("lab");
      const shown = await checkServer();
      expect(shown.kind).toBe("not reachable");
      expect(shown.text).not.toBe("");
      expect(shown.diagnosis).toMatch(new RegExp(`^Nothing answers on 127\\.0\\.0\\.1:${port}: the port is closed`));
      await openDetails();
      expect(await attempts("Check server")).toContainEqual(expect.stringContaining("port unreachable"));
    });
  });

  it("extra attributes the request cannot carry are named beside the result and in the details, with the reason", async () => {
    await start();
    await pickPreset("lab");
    await fillUser("alice", password);
    for (const [name, value] of [
      ["NAS-Identifier", "kept"],
      ["No-Such-Attribute", "x"],
      ["NAS-Port", "not a number"],
    ]) {
      await field("Attribute name").fill(name);
      await field("Attribute value").fill(value);
      await page.getByRole("button", { name: "Add", exact: true }).click();
    }
    expect(await submit()).toEqual({ kind: "Access-Accept", text: "Hello, alice", diagnosis: "" });
    const reasons = [
      "NAS-Port: cannot parse integer attribute value: not a number",
      "No-Such-Attribute: the dictionary has no attribute of this name",
    ];
    const notice = page.getByRole("region", { name: "Attributes left out" });
    expect(await notice.textContent()).toContain("2 extra attributes were left out of the request:");
    expect(await notice.locator("li").allTextContents()).toEqual(reasons);

    await openDetails();
    const leftOut = details()
      .getByRole("article", { name: "Request" })
      .getByRole("list", { name: "Left out of the request" });
    expect(await leftOut.locator("li").allTextContents()).toEqual(reasons);
    const sent = await packetTable("Request", "Sent");
    expect(sent.rows.map(([name]) => name)).toEqual(["User-Name", "NAS-Identifier", "User-Password"]);

    // A request without such attributes shows no notice.
    await page.getByRole("button", { name: "Clear", exact: true }).click();
    expect(await notice.count()).toBe(0);
  });

  it("the BlastRADIUS check reports each finding, for a client entry with and without the requirement", async () => {
    await start({
      open: radiusPreset(peer.port),
      strict: radiusPreset(peer.strictPort, { timeout: noAnswerTimeout }),
    });
    const blastButton = page.getByRole("button", { name: /^(BlastRADIUS check|Checking BlastRADIUS\.\.\.)$/ });
    expect(await blastButton.isDisabled()).toBe(true);
    const report = page.getByRole("region", { name: "BlastRADIUS posture" });
    const findings = () =>
      report
        .locator("li")
        .evaluateAll((items) => items.map((item) => [item.getAttribute("data-verdict"), item.textContent]));
    const runCheck = async () => {
      await blastButton.click();
      await page.getByRole("button", { name: "BlastRADIUS check", exact: true }).waitFor({ timeout: 15_000 });
      return findings();
    };

    await pickPreset("open");
    const open = await runCheck();
    expect(await resultKind()).toBe("BlastRADIUS check");
    expect(open.map(([verdict]) => verdict)).toEqual(["exposed", "ok", "warning", "ok"]);
    expect(open[0][1]).toContain("require_message_authenticator = yes");
    expect(await report.getByRole("heading").textContent()).toBe(`BlastRADIUS posture of 127.0.0.1:${peer.port}`);
    await openDetails();
    expect(await listed()).toEqual([
      "BlastRADIUS check 1: without Message-Authenticator",
      "BlastRADIUS check 2: with Message-Authenticator",
      "BlastRADIUS check 3: Status-Server",
    ]);

    await pickPreset("strict");
    const strict = await runCheck();
    expect(strict.map(([verdict]) => verdict)).toEqual(["ok", "ok", "warning", "ok"]);
    // Submit takes the report away.
    await fillUser("alice", password);
    await submit();
    expect(await report.count()).toBe(0);
  });

  it("the details show the octets as they went, and Copy adds a radclient command that FreeRADIUS accepts", async () => {
    await start({ lab: radiusPreset(peer.port, { messageAuth: true }) });
    await pickPreset("lab");
    await fillUser("echo-radclient", " spaced password ");
    await field("Attribute name").fill("NAS-Identifier");
    await field("Attribute value").fill('it\'s "quoted"');
    await page.getByRole("button", { name: "Add", exact: true }).click();
    const shown = await submit();
    expect(shown.kind).toBe("Access-Accept");

    await openDetails();
    const round = details().getByRole("article", { name: "Request" });
    const sentOctets = (await round.getByLabel("Sent octets").textContent()) ?? "";
    expect(sentOctets).toMatch(/^0000 {2}01 [0-9a-f]{2} 00 [0-9a-f]{2} /);
    expect(await round.getByLabel("Received octets").textContent()).toMatch(/^0000 {2}02 /);

    const copied = await copyThrough(page, page.getByRole("button", { name: "Copy", exact: true }));
    const command = copied
      .split("\n")
      .find((line) => line.startsWith("radclient: "))!
      .slice("radclient: ".length);
    expect(command).toContain("'<shared-secret>'");
    expect(command).toContain('User-Password = "<password>"');
    expect(command).toContain("Message-Authenticator = 0x00");
    // Filled in, the command gets the same answer from the same server.
    const filled = command.replace("<shared-secret>", secret).replace("<password>", " spaced password ");
    const output = execFileSync("sh", ["-c", filled], { encoding: "utf8", timeout: 10_000 });
    expect(output).toContain("Received Access-Accept");
    // radclient prints the Reply-Message with its quotes escaped.
    expect(output).toContain(`nas=[it's \\"quoted\\"]`);
  });

  describe("diagnosis under the error", () => {
    it("a server dropping requests without Message-Authenticator: a time-out, the sentence names the switch", async () => {
      await start({
        off: radiusPreset(peer.strictPort, { timeout: "1" }),
        on: radiusPreset(peer.strictPort, { messageAuth: true }),
      });
      await pickPreset("off");
      await fillUser("alice", password);
      const shown = await submit();
      expect(shown.kind).toBe("error");
      expect(shown.text).toMatch(/^request timed out: /);
      const match = /^No answer after (\d+) attempts?:/.exec(shown.diagnosis);
      expect(match, shown.diagnosis).not.toBeNull();
      expect(shown.diagnosis).toContain('"Require Message Authenticator"');
      expect(await page.getByTestId("result-diagnosis").isVisible()).toBe(true);
      await openDetails();
      const tried = await attempts("Request");
      expect(tried).toHaveLength(Number(match![1]));
      for (const attempt of tried) expect(attempt).toContain("timed out");
      expect((await details().textContent()) ?? "").toContain("No usable answer.");
      // The switch the sentence names is the way out.
      await pickPreset("on");
      expect(await submit()).toEqual({ kind: "Access-Accept", text: "Hello, alice", diagnosis: "" });
    });

    it("a silent server with the switch on: the sentence points at the client entry and the secret", async () => {
      await start({ lab: radiusPreset(peer.port, { timeout: "1", retries: "2", messageAuth: true }) });
      await pickPreset("lab");
      await fillUser("mute", "whatever");
      const shown = await submit();
      expect(shown).toMatchObject({ kind: "error", text: expect.stringMatching(/^request timed out: /) });
      expect(shown.diagnosis).toMatch(/^No answer after 2 attempts:/);
      expect(shown.diagnosis).not.toContain("turn on");
      expect(await page.getByTestId("result-diagnosis").isVisible()).toBe(true);
    });

    it("a wrong shared secret: the answer does not verify", async () => {
      await start({ lab: radiusPreset(peer.port, { secret: "not-the-server-secret" }) });
      await pickPreset("lab");
      await fillUser("alice", password);
      const shown = await submit();
      expect(shown.kind).toBe("error");
      expect(shown.diagnosis).toMatch(/^The answer does not verify with this shared secret:/);
      expect(await page.getByTestId("result-diagnosis").isVisible()).toBe(true);
      // "Clear" takes the sentence away with the error.
      await page.getByRole("button", { name: "Clear", exact: true }).click();
      expect(await diagnosis()).toBe("");
    });
  });

  it("neither the transcript nor the details hold the shared secret or the password, in any encoding", async () => {
    const otherSecret = "wrong-secret-9d2b";
    await start({ lab: radiusPreset(peer.port), wrong: radiusPreset(peer.port, { secret: otherSecret }) });
    await openDetails();
    // The transcript on the clipboard and everything the screen shows.
    const copyAndRead = async () => {
      const copied = await copyThrough(page, page.getByRole("button", { name: "Copy", exact: true }));
      return { copied, shown: await page.locator("body").innerText() };
    };

    await pickPreset("lab");
    await fillUser("gina", password);
    await submit();
    await field("Password").fill("111");
    await submit();
    await checkServer();
    const challenge = await copyAndRead();
    expect(challenge.copied).toMatch(/^Round 1\nAccess-Request to 127\.0\.0\.1:\d+/);
    expect(challenge.copied).toContain("\n\nRound 2\nAccess-Request to ");
    expect(challenge.copied).toContain("\n\nCheck server\nStatus-Server to ");
    expect(challenge.copied.match(/User-Password = hidden, \d+ octets/g)).toHaveLength(2);

    await page.getByRole("button", { name: "Clear", exact: true }).click();
    await pickPreset("wrong");
    await fillUser("alice", password);
    await submit();
    const refused = await copyAndRead();
    expect(refused.copied).toMatch(/^Request\nAccess-Request to /);
    expect(refused.copied).toContain("Diagnosis: The answer does not verify with this shared secret:");

    const forms = (text: string) => {
      const bytes = Buffer.from(text, "utf8");
      const hex = bytes.toString("hex");
      return [text, hex, hex.toUpperCase(), bytes.toString("base64"), bytes.toString("base64url")];
    };
    for (const { copied, shown } of [challenge, refused]) {
      for (const hidden of [secret, otherSecret, password, "111"]) {
        // Three digits alone turn up in any octet count; their encodings do not.
        for (const form of forms(hidden).filter((form) => form.length > 3)) {
          expect(copied, `${hidden} as ${form} in the transcript`).not.toContain(form);
          expect(shown, `${hidden} as ${form} on the screen`).not.toContain(form);
        }
      }
    }
  });
});
