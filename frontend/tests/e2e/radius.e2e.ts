// The RADIUS screen against the backend and a real FreeRADIUS server on a free
// loopback port: answers, challenge exchanges with the State the backend
// carries, failures, the attribute row and its suggestions. What the server saw
// comes back in the Reply-Message of the "echo" users.
import type { ConsoleMessage, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  backendName,
  noAnswerTimeout,
  radiusPresetFor,
  standardAttributes,
  startFreeRadius,
  type BridgeServer,
  type RadiusPeer,
} from "./harness";
import { browserSession, inWindow } from "./session";

const secret = "e2e-shared-secret-7f3a";
// The kit's lab users: alice accepted with a greeting, or rejected. carol: one
// challenge round, whose answer "246810" is accepted and "no-answer" never
// answered. gina: two rounds. Users beginning with "echo" are accepted with
// what the server saw when they send this password.
const echoPassword = " spaced password ";

const radiusPreset = radiusPresetFor(secret);

const session = browserSession();
let peer: RadiusPeer;
let bridge: BridgeServer;
let page: Page;
let consoleTexts: string[];

// The page at /radius with a backend whose preset file holds `radius`.
async function start(radius: Record<string, unknown> = { lab: radiusPreset(peer.port) }) {
  ({ bridge, page } = await session.start({ idp: {}, radius, ciam: {} }));
  consoleTexts = [];
  page.on("console", (message: ConsoleMessage) => consoleTexts.push(message.text()));
  await page.goto(`${bridge.url}/radius`);
  await page.getByRole("heading", { name: "RADIUS", exact: true }).waitFor();
}

const field = (label: string) => page.getByLabel(label, { exact: true });
const submitButton = () => page.getByRole("button", { name: /^(Submit|Sending\.\.\.)$/ });
const addButton = () => page.getByRole("button", { name: "Add", exact: true });
const resultKind = () => page.getByTestId("result-kind").textContent();
const resultText = () => page.getByLabel(/^Response:/).inputValue();
const stateText = () => field("State").inputValue();

async function pickPreset(name: string) {
  await page.getByRole("button", { name: /^Configuration/ }).click();
  await page.getByRole("option", { name, exact: true }).click();
}

async function fillUser(username: string, password: string) {
  await field("Username").fill(username);
  await field("Password").fill(password);
}

// Presses "Submit" and waits until the answer is shown.
async function submit(): Promise<{ kind: string | null; text: string; state: string }> {
  // The window's bridge makes no HTTP request: there the click returns with
  // "Sending..." drawn, and Submit comes back with the answer.
  await Promise.all([
    inWindow || page.waitForResponse((response) => response.url().endsWith("/call/Auth"), { timeout: 15_000 }),
    page.getByRole("button", { name: "Submit", exact: true }).click(),
  ]);
  await page.getByRole("button", { name: "Submit", exact: true }).waitFor({ timeout: 15_000 });
  return { kind: await resultKind(), text: await resultText(), state: await stateText() };
}

async function addAttribute(name: string, value: string) {
  await field("Attribute name").fill(name);
  await field("Attribute value").fill(value);
  await addButton().click();
}

const addedPairs = () =>
  page
    .getByRole("list", { name: "Added attributes" })
    .locator("li")
    .evaluateAll((items) => items.map((item) => item.textContent?.replace("×", "").trim()));

describe(`RADIUS screen (${backendName}, FreeRADIUS)`, () => {
  beforeAll(async () => {
    peer = await startFreeRadius(secret);
  });
  afterAll(async () => {
    await peer?.stop();
  });

  describe("answers", () => {
    it.each([
      ["alice", "alice-password", "Access-Accept", "Hello, alice"],
      ["alice", "wrong", "Access-Reject", "Access denied"],
      ["carol", "anything", "Access-Challenge", "Enter the code from your token"],
    ])("%s with %s: %s showing its Reply-Message", async (user, password, kind, text) => {
      await start();
      await pickPreset("lab");
      await fillUser(user, password);
      const shown = await submit();
      expect(shown).toEqual({ kind, text, state: kind === "Access-Challenge" ? "0x6361726f6c2d31" : "" });
    });

    it("a preset without a secret shows the backend's failure as an error", async () => {
      await start({ lab: radiusPreset(peer.port, { secret: "" }) });
      await pickPreset("lab");
      await fillUser("alice", "alice-password");
      expect(await submit()).toEqual({ kind: "error", text: "shared secret cannot be empty", state: "" });
    });
  });

  describe("authentication method", () => {
    it("opens on PAP", async () => {
      await start();
      await expect
        .poll(() => page.getByRole("button", { name: /^Authentication Method/ }).textContent())
        .toContain("PAP");
    });

    it.each([
      ["CHAP", "alice-password", "Access-Accept", "Hello, alice", null],
      ["CHAP", "wrong", "Access-Reject", "Access denied", null],
      ["MS-CHAPv2", "alice-password", "Access-Accept", "Hello, alice", "matched"],
      ["MS-CHAPv2", "wrong", "Access-Reject", "Access denied", "absent"],
    ])("%s with %s: %s, the server's proof %s", async (method, password, kind, text, proof) => {
      await start();
      await pickPreset("lab");
      await page.getByRole("button", { name: /^Authentication Method/ }).click();
      await page.getByRole("option", { name: method, exact: true }).click();
      await fillUser("alice", password);
      expect(await submit()).toEqual({ kind, text, state: "" });
      const shown = page.getByTestId("reply-authenticator-response");
      if (proof === null) expect(await shown.count()).toBe(0);
      else expect(await shown.getAttribute("data-proof")).toBe(proof);
    });
  });

  describe("challenge exchange", () => {
    it("the answer goes out with the same user and the State carried, ending in an accept", async () => {
      await start();
      await pickPreset("lab");
      await fillUser("carol", "carol-password");
      expect(await submit()).toMatchObject({ kind: "Access-Challenge", state: "0x6361726f6c2d31" });
      await field("Password").fill("246810");
      expect(await submit()).toEqual({ kind: "Access-Accept", text: "Code accepted", state: "" });
      // The accept emptied the State: the code alone opens a new challenge.
      expect(await submit()).toEqual({
        kind: "Access-Challenge",
        text: "Enter the code from your token",
        state: "0x6361726f6c2d31",
      });
    });

    it("a challenge empties the password and focuses it; Enter in the empty attribute value sends the answer", async () => {
      await start();
      await pickPreset("lab");
      await fillUser("carol", "carol-password");
      expect(await submit()).toMatchObject({ kind: "Access-Challenge", state: "0x6361726f6c2d31" });
      expect(await field("Password").inputValue()).toBe("");
      expect(await page.evaluate(() => document.activeElement?.getAttribute("type"))).toBe("password");
      await page.keyboard.type("246810");
      expect(await field("Password").inputValue()).toBe("246810");
      await field("Username").press("Enter"); // not the last field: nothing is sent
      expect(await resultKind()).toBe("Access-Challenge");
      await field("Attribute value").press("Enter");
      await expect.poll(() => resultKind(), { timeout: 10_000 }).toBe("Access-Accept");
      expect(await resultText()).toBe("Code accepted");
      // An accept leaves the password as it was.
      expect(await field("Password").inputValue()).toBe("246810");
    });

    it("two rounds, each with its own State", async () => {
      await start();
      await pickPreset("lab");
      await fillUser("gina", "gina-password");
      expect(await submit()).toEqual({ kind: "Access-Challenge", text: "First code", state: "0x67696e612d31" });
      await field("Password").fill("111");
      expect(await submit()).toEqual({ kind: "Access-Challenge", text: "Second code", state: "0x67696e612d32" });
      await field("Password").fill("222");
      expect(await submit()).toEqual({ kind: "Access-Accept", text: "Both codes accepted", state: "" });
    });

    it("a reject in the middle empties the State and shows its message", async () => {
      await start();
      await pickPreset("lab");
      await fillUser("gina", "gina-password");
      await submit();
      await field("Password").fill("999");
      expect(await submit()).toEqual({ kind: "Access-Reject", text: "Access denied", state: "" });
    });

    it('"Clear" empties State and result, keeps the rest, and the next request starts afresh', async () => {
      await start();
      await pickPreset("lab");
      await fillUser("carol", "carol-password");
      await addAttribute("NAS-Identifier", "kept");
      await submit();
      // The challenge emptied the password; the code typed for it is what Clear keeps.
      await field("Password").fill("246810");
      await page.getByRole("button", { name: "Clear" }).click();
      expect({ kind: await resultKind(), text: await resultText(), state: await stateText() }).toEqual({
        kind: "",
        text: "",
        state: "",
      });
      expect(await field("Username").inputValue()).toBe("carol");
      expect(await field("Password").inputValue()).toBe("246810");
      expect(await addedPairs()).toEqual(["NAS-Identifier = kept"]);
      expect(await page.getByRole("button", { name: /^Configuration/ }).textContent()).toContain("lab");
      // Without State the right code is only the start of a new challenge.
      expect(await submit()).toMatchObject({ kind: "Access-Challenge", state: "0x6361726f6c2d31" });
    });

    it("a time-out in the middle keeps the State, and the exchange goes on after it", async () => {
      await start({ lab: radiusPreset(peer.port, { timeout: noAnswerTimeout }) });
      await pickPreset("lab");
      await fillUser("carol", "carol-password");
      await submit();
      await field("Password").fill("no-answer");
      await page.getByRole("button", { name: "Submit", exact: true }).click();
      // One request at a time: "Sending..." and disabled until the answer.
      const sending = page.getByRole("button", { name: "Sending..." });
      await sending.waitFor();
      expect(await sending.isDisabled()).toBe(true);
      await page.getByRole("button", { name: "Submit", exact: true }).waitFor({ timeout: 15_000 });
      await expect.poll(resultKind).toBe("error");
      expect(await resultText()).toMatch(/^request timed out: /);
      expect(await stateText()).toBe("0x6361726f6c2d31");
      await field("Password").fill("246810");
      expect(await submit()).toEqual({ kind: "Access-Accept", text: "Code accepted", state: "" });
    });

    it("a server that went away fails the request and keeps the State", async () => {
      const own = await startFreeRadius(secret);
      try {
        await start({ lab: radiusPreset(own.port) });
        await pickPreset("lab");
        await fillUser("carol", "carol-password");
        expect(await submit()).toMatchObject({ kind: "Access-Challenge", state: "0x6361726f6c2d31" });
      } finally {
        await own.stop();
      }
      await field("Password").fill("246810");
      const shown = await submit();
      expect(shown.kind).toBe("error");
      expect(shown.text).not.toBe("");
      expect(shown.state).toBe("0x6361726f6c2d31");
    });
  });

  describe("what reaches the server", () => {
    it("username and password as typed; attribute names and values trimmed; the later of two values", async () => {
      await start();
      await pickPreset("lab");
      await fillUser("echo user ", echoPassword);
      await addAttribute("NAS-Identifier", "nas-one");
      await addAttribute("  NAS-Identifier\t", "  nas-two  ");
      await addAttribute(" Service-Type ", " Login-User ");
      expect(await addedPairs()).toEqual([
        "NAS-Identifier = nas-one",
        "NAS-Identifier = nas-two",
        "Service-Type = Login-User",
      ]);
      expect(await submit()).toEqual({
        kind: "Access-Accept",
        text: "user=[echo user ] nas=[nas-two] service=[Login-User] state=[]",
        state: "",
      });
      // The password trimmed would not match.
      await field("Password").fill(echoPassword.trim());
      expect((await submit()).kind).toBe("Access-Reject");
    });

    it("a removed pair is not sent; the ones left are", async () => {
      await start();
      await pickPreset("lab");
      await fillUser("echo", echoPassword);
      await addAttribute("NAS-Identifier", "gone");
      await addAttribute("Service-Type", "Login-User");
      await page.getByRole("button", { name: "Remove NAS-Identifier = gone" }).click();
      expect(await addedPairs()).toEqual(["Service-Type = Login-User"]);
      expect((await submit()).text).toBe("user=[echo] nas=[] service=[Login-User] state=[]");
      await page.getByRole("button", { name: "Remove Service-Type = Login-User" }).click();
      expect(await page.getByRole("list", { name: "Added attributes" }).count()).toBe(0);
    });
  });

  describe("controls", () => {
    it('"Submit" is disabled without a preset; the picker lists the RADIUS presets in order', async () => {
      await start({ zeta: radiusPreset(peer.port), alpha: radiusPreset(peer.port) });
      expect(await submitButton().isDisabled()).toBe(true);
      await page.getByRole("button", { name: /^Configuration/ }).click();
      // The backend keeps its maps in ascending order of their keys. The list
      // opens after the click returns (its code may still be loading): wait for it.
      await expect.poll(() => page.getByRole("option").allTextContents()).toEqual(["alpha", "zeta"]);
      await page.getByRole("option", { name: "zeta" }).click();
      expect(await submitButton().isEnabled()).toBe(true);
    });

    it("with no RADIUS presets saved the picker's list is empty", async () => {
      await start({});
      await page.getByRole("button", { name: /^Configuration/ }).click();
      expect(await page.getByRole("option").count()).toBe(0);
      await page.keyboard.press("Escape");
      expect(await submitButton().isDisabled()).toBe(true);
    });

    it('"Add" stays disabled and Enter adds nothing while the name or the value is blank', async () => {
      await start();
      const blanks = [
        ["", "value"],
        ["   ", "value"],
        ["NAS-Identifier", ""],
        ["NAS-Identifier", " \t "],
      ];
      for (const [name, value] of blanks) {
        await field("Attribute name").fill(name);
        await field("Attribute value").fill(value);
        expect(await addButton().isDisabled(), `${JSON.stringify(name)} = ${JSON.stringify(value)}`).toBe(true);
        await field("Attribute value").press("Enter");
      }
      expect(await page.getByRole("list", { name: "Added attributes" }).count()).toBe(0);
      await field("Attribute value").fill("x");
      expect(await addButton().isEnabled()).toBe(true);
    });

    it("Enter adds an attribute only from the value input", async () => {
      await start();
      await pickPreset("lab");
      await fillUser("alice", "alice-password");
      await field("Attribute name").fill("Custom-Name-Not-Suggested");
      await field("Attribute value").fill("v1");
      for (const label of ["Attribute name", "Username", "Password"]) await field(label).press("Enter");
      expect(await page.getByRole("list", { name: "Added attributes" }).count()).toBe(0);
      expect(await resultKind()).toBe(""); // nothing was sent either
      await field("Attribute value").press("Enter");
      expect(await addedPairs()).toEqual(["Custom-Name-Not-Suggested = v1"]);
      // Both inputs are emptied, the focus stays for the next pair.
      expect(await field("Attribute name").inputValue()).toBe("");
      expect(await field("Attribute value").inputValue()).toBe("");
    });

    it("leaving the screen and coming back empties everything", async () => {
      await start();
      await pickPreset("lab");
      await fillUser("carol", "carol-password");
      await addAttribute("NAS-Identifier", "n");
      await submit();
      await page.getByRole("link", { name: "Configs" }).click();
      await page.getByRole("heading", { name: "Configs" }).waitFor();
      await page.getByRole("link", { name: "RADIUS" }).click();
      await page.getByRole("heading", { name: "RADIUS", exact: true }).waitFor();
      for (const label of ["Username", "Password", "State"]) expect(await field(label).inputValue(), label).toBe("");
      expect(await page.getByRole("list", { name: "Added attributes" }).count()).toBe(0);
      expect({ kind: await resultKind(), text: await resultText() }).toEqual({ kind: "", text: "" });
      expect(await page.getByRole("button", { name: /^Configuration/ }).textContent()).toContain("Select a preset");
      expect(await submitButton().isDisabled()).toBe(true);
    });

    it("the last answer stays while the next request runs, and a long Reply-Message wraps", async () => {
      await start({ lab: radiusPreset(peer.port, { timeout: noAnswerTimeout }) });
      await pickPreset("lab");
      const longUser = `echo ${"x".repeat(180)}`;
      await fillUser(longUser, echoPassword);
      const accepted = await submit();
      expect(accepted.text).toBe(`user=[${longUser}] nas=[] service=[] state=[]`);
      const panel = page.getByLabel(/^Response:/);
      const fits = await panel.evaluate((area) => area.scrollWidth <= area.clientWidth);
      expect(fits).toBe(true);
      // A request that gets no answer: the accept stays shown until its failure arrives.
      await fillUser("carol", "carol-password");
      await submit();
      await field("Password").fill("no-answer");
      await page.getByRole("button", { name: "Submit", exact: true }).click();
      await page.getByRole("button", { name: "Sending..." }).waitFor();
      expect({ kind: await resultKind(), text: await resultText() }).toEqual({
        kind: "Access-Challenge",
        text: "Enter the code from your token",
      });
      await expect.poll(resultKind, { timeout: 15_000 }).toBe("error");
    });
  });

  describe("attribute name suggestions", () => {
    it("offer exactly the standard attributes in code order, Calling-Station-Id first, without the screen's own or Tunnel-Password", async () => {
      const standard = standardAttributes();
      // User-Name, User-Password, State; Tunnel-Password, which only servers send
      const left = new Set([1, 2, 24, 69]);
      const rest = standard.filter(({ code }) => !left.has(code) && code !== 31).map(({ name }) => name);
      const callingStation = standard.find(({ code }) => code === 31)!.name;
      const expected = [callingStation, ...rest];

      await start();
      const input = field("Attribute name");
      await input.click();
      await page.getByRole("listbox", { name: "Suggested attribute names" }).waitFor();
      const offered = await page.getByRole("option").allTextContents();
      expect(offered).toHaveLength(182);
      expect(offered).toEqual(expected);
      for (const absent of ["User-Name", "User-Password", "State", "Tunnel-Password"])
        expect(offered).not.toContain(absent);
    });

    it("typing filters; arrow keys and Enter pick; any text is kept", async () => {
      await start();
      const input = field("Attribute name");
      await input.pressSequentially("nas-i");
      const options = () => page.getByRole("option").allTextContents();
      await expect.poll(options).toEqual(["NAS-IP-Address", "NAS-Identifier", "NAS-IPv6-Address"]);
      await input.press("ArrowDown");
      await input.press("ArrowDown");
      expect(await input.getAttribute("aria-activedescendant")).toBe(
        await page.getByRole("option", { name: "NAS-Identifier" }).getAttribute("id"),
      );
      await input.press("Enter");
      expect(await input.inputValue()).toBe("NAS-Identifier");
      expect(await page.getByRole("listbox", { name: "Suggested attribute names" }).isHidden()).toBe(true);
      // ArrowUp from the top wraps to the last match; Escape closes without picking.
      await input.fill("Digest-Nonce");
      await expect.poll(options).toEqual(["Digest-Nonce", "Digest-Nonce-Count"]);
      await input.press("ArrowUp");
      await input.press("Escape");
      expect(await input.inputValue()).toBe("Digest-Nonce");
      // A name the list does not know is accepted as typed.
      await input.fill("Vendor-Thing");
      expect(await page.getByRole("option").count()).toBe(0);
      await field("Attribute value").fill("1");
      await field("Attribute value").press("Enter");
      expect(await addedPairs()).toEqual(["Vendor-Thing = 1"]);
      // A click picks too.
      await input.fill("reply-mess");
      await page.getByRole("option", { name: "Reply-Message" }).click();
      expect(await input.inputValue()).toBe("Reply-Message");
    });
  });

  describe("secrets and accessibility", () => {
    it("the shared secret never shows on the screen, in page storage or in the console", async () => {
      await start();
      await pickPreset("lab");
      await fillUser("carol", "carol-password");
      await submit();
      await field("Password").fill("246810");
      await submit();
      await fillUser("alice", "wrong");
      await submit();
      const visible = await page.evaluate(() => {
        const values = [...document.querySelectorAll("input, textarea")].map(
          (node) => (node as HTMLInputElement).value,
        );
        return [document.body.innerText, ...values].join("\n");
      });
      expect(visible).not.toContain(secret);
      const stored = await page.evaluate(
        () => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }),
      );
      expect(stored).not.toContain(secret);
      expect(consoleTexts.join("\n")).not.toContain(secret);
      expect(await page.content()).not.toContain(secret);
    });

    it("every field has its label, each × names its pair, the keyboard reaches everything in order", async () => {
      await start();
      for (const label of ["Username", "Password", "State", "Attribute name", "Attribute value"]) {
        expect(await field(label).count(), label).toBe(1);
      }
      expect(await page.getByRole("button", { name: /^Configuration/ }).count()).toBe(1);
      expect(await page.getByRole("group", { name: "Additional Attributes" }).count()).toBe(1);
      expect(await field("Password").getAttribute("type")).toBe("password");
      expect(await field("State").isEditable()).toBe(false);
      await pickPreset("lab");
      await addAttribute("NAS-Identifier", "n1");
      await addAttribute("Service-Type", "Login-User");
      expect(await page.getByRole("button", { name: "Remove NAS-Identifier = n1" }).count()).toBe(1);

      // From the preset picker onwards, Tab visits the controls top to bottom.
      await page.getByRole("button", { name: /^Configuration/ }).focus();
      const order: string[] = [];
      for (let i = 0; i < 11; i++) {
        await page.keyboard.press("Tab");
        order.push(
          await page.evaluate(() => {
            const node = document.activeElement as HTMLElement;
            return (
              node.getAttribute("aria-label") ||
              (node as HTMLInputElement).labels?.[0]?.textContent?.trim() ||
              node.textContent?.trim() ||
              node.tagName
            );
          }),
        );
      }
      expect(order).toEqual([
        "Username",
        "Password",
        "Authentication Method",
        "State",
        "Attribute name",
        "Attribute value",
        "Remove NAS-Identifier = n1",
        "Remove Service-Type = Login-User",
        "Submit",
        "Clear",
        expect.stringMatching(/^Response:/),
      ]);
      // Removing by keyboard moves the focus to the next pair's ×.
      await page.getByRole("button", { name: "Remove NAS-Identifier = n1" }).focus();
      await page.keyboard.press("Enter");
      expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe(
        "Remove Service-Type = Login-User",
      );
    });
  });
});
