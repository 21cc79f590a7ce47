// The IdP screen against the backend and the loopback fake appliance
// (tools/fake-idp). The bridge reaches the fake on its port and trusts its test
// CA only through the test bridge's test-only options (--idp-port, --trust-ca).
import { execFileSync } from "node:child_process";
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { backendName, startFakeIdp, testbridgePath, type BridgeServer, type FakeIdp } from "./harness";
import { browserSession, copyThrough } from "./session";

const appId = "app-1";
const appKeyHex = "00112233445566778899aabbccddeeff";

// The IdP operations are bound once the backend has them.
const bound: boolean = (() => {
  try {
    const report = JSON.parse(execFileSync(testbridgePath, ["--describe"], { encoding: "utf8", timeout: 15_000 }));
    return report.operations.some((op: { name: string }) => op.name === "ValidateUser");
  } catch {
    return false;
  }
})();

const session = browserSession();
let bridge: BridgeServer;
let page: Page;
let fake: FakeIdp | undefined;

afterEach(async () => {
  await fake?.stop();
  fake = undefined;
});

describe.skipIf(!bound)(`IdP screen (${backendName})`, () => {
  async function start(timeout = "30") {
    fake = await startFakeIdp(appId, appKeyHex);
    ({ bridge, page } = await session.start(undefined, {}, [
      "--idp-port",
      String(fake.port),
      "--trust-ca",
      fake.caFile,
    ]));
    await bridge.call("SaveConfig", "idp", "lab", {
      host: "127.0.0.1",
      realm: "corp",
      appId,
      appKey: appKeyHex,
      timeout,
    });
    await page.goto(`${bridge.url}/idp`);
    await page.getByRole("heading", { name: "IDP" }).waitFor();
  }

  const submit = () => page.getByRole("button", { name: /^(Submit|Sending\.\.\.)$/ });
  const field = (label: string) => page.getByLabel(label, { exact: true });
  const kind = () => page.getByTestId("result-kind").textContent();
  const resultText = () => page.locator("textarea").inputValue();
  const requests = () => fake!.received.length;

  async function choose(select: RegExp, option: string) {
    await page.getByRole("button", { name: select }).click();
    await page.getByRole("option", { name: option, exact: true }).click();
  }

  async function send() {
    const before = requests();
    await submit().click();
    await expect.poll(() => submit().textContent()).toBe("Submit");
    return fake!.received.slice(before);
  }

  it("opens on Validate User with only Username; Submit needs a preset", async () => {
    await start();
    await expect
      .poll(() => page.getByRole("button", { name: /^Request Type/ }).textContent())
      .toContain("Validate User");
    for (const label of ["Password", "PIN", "OTP", "Factor ID"]) expect(await field(label).count()).toBe(0);
    expect(await submit().isDisabled()).toBe(true);
    await choose(/^Configuration/, "lab");
    await expect.poll(() => submit().isDisabled()).toBe(false);
  });

  it("calls each request type's operation with the fields it lists", async () => {
    await start();
    await choose(/^Configuration/, "lab");
    await field("Username").fill("alice");
    const cases: [string, Record<string, string>, string, string][] = [
      ["Validate User", {}, "POST /corp/api/v1/auth", '{"user_id":"alice","type":"user_id"}'],
      ["Validate Password", { Password: "pw-1" }, "POST /corp/api/v1/auth", '"token":"pw-1"'],
      ["Validate PIN", { PIN: "1234" }, "POST /corp/api/v1/auth", '"token":"1234"'],
      ["Validate OATH-OTP", { OTP: "123456", "Factor ID": "f-1" }, "POST /corp/api/v1/otp/validate", '"otp":"123456"'],
      ["Validate Yubico OTP", { Password: "cccjgjgkhcbb" }, "POST /corp/api/v1/auth", '"otp":"cccjgjgkhcbb"'],
      ["Get User Properties", {}, "GET /corp/api/v1/users/alice", ""],
    ];
    for (const [type, fields, request, body] of cases) {
      await choose(/^Request Type/, type);
      for (const [label, value] of Object.entries(fields)) await field(label).fill(value);
      const seen = await send();
      expect(seen, type).toHaveLength(1);
      expect(`${seen[0].method} ${seen[0].path}`, type).toBe(request);
      expect(seen[0].body, type).toContain(body);
      expect(seen[0].problems, type).toEqual([]);
      expect(await kind(), type).toBe("success");
    }
  });

  it("Get Factors with an empty message shows the factor list as indented JSON", async () => {
    await start();
    await choose(/^Configuration/, "lab");
    await choose(/^Request Type/, "Get Factors");
    await field("Username").fill("alice");
    await send();
    const text = await resultText();
    expect(text.startsWith("[\n  {")).toBe(true);
    expect(JSON.parse(text).map((factor: { id: string }) => factor.id)).toEqual(["f-1", "f-2"]);
  });

  it("a slow appliance ends in the time-out text; Submit is disabled while it runs", async () => {
    // Seconds enough for a loaded machine to see the request under way.
    await start("5");
    await choose(/^Configuration/, "lab");
    await field("Username").fill("slow");
    await submit().click();
    await expect.poll(() => submit().textContent()).toBe("Sending...");
    expect(await submit().isDisabled()).toBe(true);
    await expect.poll(kind, { timeout: 30_000 }).toBe("timeout");
    expect(await resultText()).toBe("Request timed out after 5s. The IdP did not respond in time.");
  });

  it("shows the request that went out and the exact string that was signed", async () => {
    await start();
    await choose(/^Configuration/, "lab");
    await field("Username").fill("alice");
    const [seen] = await send();
    expect(seen.problems).toEqual([]);
    await page.getByRole("button", { name: "Request details" }).click();
    await expect
      .poll(() => page.getByTestId("details-string-to-sign").textContent())
      .toBe(seen.stringToSign.replaceAll("\n", "↵\n"));
    expect(await page.getByTestId("details-request").textContent()).toBe(
      `POST https://127.0.0.1:${fake!.port}/corp/api/v1/auth`,
    );
    expect(await page.getByTestId("details-status").textContent()).toBe("200");
    expect(await page.getByTestId("details-headers").textContent()).toContain("X-Request-ID");
  });

  it("never shows a secret of the form in the request details", async () => {
    await start();
    await choose(/^Configuration/, "lab");
    await choose(/^Request Type/, "Validate Password");
    await field("Username").fill("alice");
    await field("Password").fill("Pa55-very-secret");
    const [seen] = await send();
    expect(seen.body).toContain("Pa55-very-secret"); // it did go out
    await page.getByRole("button", { name: "Request details" }).click();
    await page.getByTestId("details-string-to-sign").waitFor();
    // With the Password field hidden, the secret is nowhere in the page.
    await choose(/^Request Type/, "Validate User");
    expect(await page.content()).not.toContain("Pa55-very-secret");
    expect(await page.content()).not.toContain(appKeyHex);
  });

  it("shows the answer and copies a transcript and a curl line without any secret", async () => {
    const password = "Pa55-copied-secret";
    const forms = (secret: string) => [secret, Buffer.from(secret).toString("hex"), btoa(secret)];
    await start();
    await choose(/^Configuration/, "lab");
    await choose(/^Request Type/, "Validate Password");
    await field("Username").fill("alice");
    await field("Password").fill(password);
    await send();
    await page.getByRole("button", { name: "Request details" }).click();
    await expect.poll(() => page.getByTestId("exchange-status-line").textContent()).toBe("HTTP/1.1 200 OK");
    expect(await page.getByTestId("exchange-response-body").textContent()).toBe(
      '{\n  "message": "POST /corp/api/v1/auth",\n  "status": "success"\n}',
    );
    expect(await page.getByTestId("exchange-response-headers").textContent()).toContain("Content-Type");

    const copied: string[] = [];
    for (const name of ["Copy transcript", "Copy as curl"]) {
      copied.push(await copyThrough(page, page.getByRole("button", { name })));
    }
    expect(copied[0]).toContain("HTTP/1.1 200 OK");
    expect(copied[1]).toMatch(/^curl --http1.1 -X POST 'https:\/\/127\.0\.0\.1:/);
    expect(copied[1]).toContain('"$IDP_PASSWORD"');
    expect(copied[1]).toContain('"$IDP_AUTHORIZATION"');
    await choose(/^Request Type/, "Validate User"); // the Password field's own value goes
    for (const text of [...copied, await page.content()]) {
      for (const form of [...forms(password), ...forms(appKeyHex)]) expect(text).not.toContain(form);
    }
  });

  it("leaving the screen and coming back resets it", async () => {
    await start();
    await choose(/^Configuration/, "lab");
    await choose(/^Request Type/, "Validate PIN");
    await field("Username").fill("alice");
    await field("PIN").fill("1234");
    await send();
    await page.getByRole("link", { name: "CIAM" }).click();
    await page.getByRole("heading", { name: "CIAM" }).waitFor();
    await page.getByRole("link", { name: "IDP" }).click();
    await page.getByRole("heading", { name: "IDP" }).waitFor();
    await expect
      .poll(() => page.getByRole("button", { name: /^Request Type/ }).textContent())
      .toContain("Validate User");
    expect(await field("Username").inputValue()).toBe("");
    expect(await kind()).toBe("");
    expect(await resultText()).toBe("");
    expect(await submit().isDisabled()).toBe(true);
  });
});
