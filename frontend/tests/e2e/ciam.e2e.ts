// The CIAM screen against the backend and the loopback fake CIAM service
// (tools/fake-ciam): the preset is stored through the backend, the screen passes
// its name, and the backend reaches the fake over plain HTTP.
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { backendName, startFakeCiam, type BridgeServer, type FakeCiam } from "./harness";
import { browserSession, copyThrough } from "./session";

const session = browserSession();
let bridge: BridgeServer;
let page: Page;
let fake: FakeCiam | undefined;

afterEach(async () => {
  await fake?.stop();
  fake = undefined;
});

describe(`CIAM screen (${backendName})`, () => {
  async function start(options: { aliveStatus?: number } = {}) {
    fake = await startFakeCiam(options);
    ({ bridge, page } = await session.start());
    const port = Number(new URL(fake.url).port);
    await bridge.call("SaveConfig", "ciam", "lab", {
      host: "http://127.0.0.1",
      port,
      tenant: fake.tenant,
      workspace: fake.workspace,
      clientId: fake.clientId,
      clientSecret: fake.clientSecret,
    });
    await page.goto(`${bridge.url}/ciam`);
    await page.getByRole("heading", { name: "CIAM" }).waitFor();
  }

  const submit = () => page.getByRole("button", { name: /^(Submit|Sending\.\.\.)$/ });
  const field = (label: string) => page.getByLabel(label, { exact: true });
  const kind = () => page.getByTestId("result-kind").textContent();
  const resultText = () => page.locator("textarea").inputValue();

  async function choose(select: RegExp, option: string) {
    await page.getByRole("button", { name: select }).click();
    await page.getByRole("option", { name: option, exact: true }).click();
  }

  it("opens on Alive with only Session ID, and needs only a preset", async () => {
    await start();
    await expect.poll(() => page.getByRole("button", { name: /^Request Type/ }).textContent()).toContain("Alive");
    expect(await field("Identifier").count()).toBe(0);
    expect(await field("Password").count()).toBe(0);
    expect(await field("Session ID").inputValue()).toBe("");
    expect(await field("Session ID").isDisabled()).toBe(true);
    expect(await submit().isDisabled()).toBe(true);
    await choose(/^Configuration/, "lab");
    await expect.poll(() => submit().isDisabled()).toBe(false);
    await submit().click();
    await expect.poll(kind).toBe("ok");
    expect(await resultText()).toMatch(/^200 /);
    // The page never shows the client secret.
    expect(await page.content()).not.toContain("s3cr&amp;t");
  });

  it("shows an answer other than 200 or 201 as an error with its full text", async () => {
    await start({ aliveStatus: 404 });
    await choose(/^Configuration/, "lab");
    await submit().click();
    await expect.poll(kind).toBe("error");
    expect(await resultText()).toMatch(/^404 /);
  });

  it("Create Session: enabled by an identifier or a shown session ID; Clear empties only the session", async () => {
    await start();
    await choose(/^Configuration/, "lab");
    await choose(/^Request Type/, "Create Session");
    expect(await submit().isDisabled()).toBe(true);
    await field("Identifier").fill("alice");
    await expect.poll(() => submit().isDisabled()).toBe(false);
    await submit().click();
    await expect.poll(kind).toBe("ok");
    expect(await resultText()).toMatch(/^201 /);
    expect(await field("Session ID").inputValue()).toBe("s-1");
    // With a session ID shown, an empty identifier may be sent.
    await field("Identifier").fill("");
    await expect.poll(() => submit().isDisabled()).toBe(false);
    await page.getByRole("button", { name: "Clear" }).click();
    expect(await field("Session ID").inputValue()).toBe("");
    expect(await kind()).toBe("");
    expect(await resultText()).toBe("");
    await expect.poll(() => submit().isDisabled()).toBe(true);
  });

  it("shows every exchange of an operation and copies them without any secret", async () => {
    const password = "pw-copied-secret";
    const forms = (secret: string) => [secret, Buffer.from(secret).toString("hex"), btoa(secret)];
    await start();
    await choose(/^Configuration/, "lab");
    await choose(/^Request Type/, "Submit Password");
    await field("Identifier").fill("alice");
    await field("Password").fill(password);
    await submit().click();
    await expect.poll(kind).toBe("ok");
    await page.getByRole("button", { name: "Exchange details" }).click();
    const items = page.getByTestId("ciam-exchange-item");
    await expect.poll(() => items.count()).toBe(3);
    expect(await items.nth(0).getByTestId("exchange-body").textContent()).toBe(
      "client_id=" +
        encodeURIComponent(fake!.clientId) +
        "&client_secret=********&grant_type=client_credentials&scope=radius",
    );
    expect(await items.nth(0).getByTestId("exchange-response-body").textContent()).toContain(
      '"access_token": "********"',
    );
    expect(await items.nth(1).getByTestId("exchange-headers").textContent()).toContain(
      "Authorization: Bearer ********",
    );
    expect(await items.nth(2).getByTestId("exchange-body").textContent()).toBe('{"password":"********"}\n');
    expect(await items.nth(2).getByTestId("exchange-status-line").textContent()).toBe("HTTP/1.1 200 OK");

    const copied: string[] = [];
    for (const [index, name] of [
      [0, "Copy as curl"],
      [2, "Copy as curl"],
      [2, "Copy transcript"],
    ] as const) {
      copied.push(await copyThrough(page, items.nth(index).getByRole("button", { name })));
    }
    expect(copied[0]).toContain(`client_secret='"$CIAM_CLIENT_SECRET"`);
    expect(copied[1]).toContain(`Authorization: Bearer '"$CIAM_ACCESS_TOKEN"`);
    expect(copied[1]).toContain('"$CIAM_PASSWORD"');
    expect(copied[2]).toContain("HTTP/1.1 201 Created");
    await choose(/^Request Type/, "Create Session"); // the Password field's own value goes
    const secrets = [password, fake!.clientSecret, fake!.token];
    for (const text of [...copied, await page.content()]) {
      for (const secret of secrets) for (const form of forms(secret)) expect(text).not.toContain(form);
    }
  });

  it("Submit Password: needs both fields (a space counts), keeps them across Clear", async () => {
    await start();
    await choose(/^Configuration/, "lab");
    await choose(/^Request Type/, "Submit Password");
    await field("Identifier").fill("bob");
    expect(await submit().isDisabled()).toBe(true);
    await field("Password").fill(" ");
    await expect.poll(() => submit().isDisabled()).toBe(false);
    await submit().click();
    await expect.poll(kind).toBe("ok");
    expect(await field("Session ID").inputValue()).toBe("s-1");
    await page.getByRole("button", { name: "Clear" }).click();
    expect(await field("Identifier").inputValue()).toBe("bob");
    expect(await field("Password").inputValue()).toBe(" ");
    // The identifier is shared with Create Session.
    await choose(/^Request Type/, "Create Session");
    expect(await field("Identifier").inputValue()).toBe("bob");
  });

  it("shows a failed call as an error: a preset the file does not hold", async () => {
    await start();
    await choose(/^Configuration/, "lab");
    await bridge.call("DeleteConfig", "ciam", "lab");
    await submit().click();
    await expect.poll(kind).toBe("error");
    expect(await resultText()).not.toBe("");
  });

  it("leaving the screen and coming back resets it", async () => {
    await start();
    await choose(/^Configuration/, "lab");
    await choose(/^Request Type/, "Create Session");
    await field("Identifier").fill("alice");
    await submit().click();
    await expect.poll(kind).toBe("ok");
    await page.getByRole("link", { name: "IDP" }).click();
    await page.getByRole("heading", { name: "IDP" }).waitFor();
    await page.getByRole("link", { name: "CIAM" }).click();
    await page.getByRole("heading", { name: "CIAM" }).waitFor();
    await expect.poll(() => page.getByRole("button", { name: /^Request Type/ }).textContent()).toContain("Alive");
    expect(await field("Session ID").inputValue()).toBe("");
    expect(await kind()).toBe("");
    expect(await resultText()).toBe("");
    expect(await submit().isDisabled()).toBe(true);
  });
});
