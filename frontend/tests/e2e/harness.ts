// Shared set-up of the browser tests: the backend under test (talvane-testbridge), a
// plain static server for the page without any bridge, and headless Debian chromium
// through playwright-core.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { createSocket } from "node:dgram";
import { existsSync, linkSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { mimeTypes } from "../support/mime-types.mjs";
import { WindowDriver, WindowPage } from "./window-driver";

export const frontendDir = fileURLToPath(new URL("../../", import.meta.url));
export const distDir = join(frontendDir, "dist");

export const chromiumPath = process.env.TALVANE_CHROMIUM ?? "/usr/bin/chromium";
const chromiumArgs = [
  "--no-sandbox",
  "--headless",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// The window's content security policy, applied by the static server too.
export const contentSecurityPolicy =
  "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; " +
  "font-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'";

export const repositoryDir = join(frontendDir, "..");

// The test bridge serves the dist/ that was present when it was built.
export const testbridgePath =
  process.env.TALVANE_TESTBRIDGE || join(repositoryDir, "build/release/tools/testbridge/talvane-testbridge");
// "window": the tests drive the real program's window (under Xvfb, through
// WebKitWebDriver) instead of Chromium against the test bridge.
export const inWindow = process.env.TALVANE_E2E_TARGET === "window";
export const windowBinaryPath =
  process.env.TALVANE_WINDOW_BINARY || join(repositoryDir, "build/release/backend/talvane");
export const backendName = inWindow ? `the window of ${windowBinaryPath}` : `talvane-testbridge (${testbridgePath})`;

// RADIUS facts and a FreeRADIUS peer for the tests of the RADIUS screen.
export const radiusTestkitPath =
  process.env.TALVANE_RADIUS_TESTKIT || join(repositoryDir, "build/release/tools/radiustestkit/talvane-radius-testkit");

export function requireTestbridge(): void {
  if (!existsSync(testbridgePath)) {
    throw new Error(
      `the test bridge ${testbridgePath} does not exist: build it with "make build" ` +
        "(or name it in TALVANE_TESTBRIDGE)",
    );
  }
}

export function requireWindowBinary(): void {
  if (!existsSync(windowBinaryPath)) {
    throw new Error(`the program ${windowBinaryPath} does not exist: build it with "make build"`);
  }
  if (!process.env.DISPLAY) throw new Error("the window tests need a display: run them under xvfb-run -a");
}

export function requireBuiltPage(): void {
  if (!existsSync(join(distDir, "index.html"))) {
    throw new Error(`no built page in ${distDir}: run "npm run build" first`);
  }
}

export function requireChromium(): void {
  if (!existsSync(chromiumPath)) {
    throw new Error(`${chromiumPath} is missing: install it with "apt-get install -y chromium"`);
  }
}

export interface RunningServer {
  url: string;
  stop(): Promise<void>;
}

export interface BridgeServer extends RunningServer {
  configPath: string;
  /** The preset file as the backend wrote it (secrets protected), or null while it does not exist. */
  readConfig(): Record<string, any> | null;
  /** The preset file's raw text, or null while it does not exist. */
  readConfigText(): string | null;
  /** Calls a backend operation directly, as the page's bridge does. */
  call(operation: string, ...args: unknown[]): Promise<any>;
  /** GetConfigs: the stored presets with their secrets in plain text. */
  configs(): Promise<Record<string, any>>;
  writeConfig(content: unknown): void;
}

// Starts the backend with a preset file of its own, in a fresh temporary folder.
export async function startBridge(initial?: unknown, args: readonly string[] = []): Promise<BridgeServer> {
  const folder = mkdtempSync(join(tmpdir(), "talvane-e2e-"));
  const configPath = join(folder, "configurations.json");
  if (initial !== undefined) writeFileSync(configPath, JSON.stringify(initial, null, 2));
  const child = spawn(testbridgePath, ["--port", "0", "--config", configPath, ...args], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  const stderr: string[] = [];
  child.stderr!.on("data", (chunk: Buffer) => stderr.push(chunk.toString()));
  const url = await listeningUrl(child, stderr);
  return {
    url,
    configPath,
    readConfig: () => (existsSync(configPath) ? JSON.parse(readFileSync(configPath, "utf8")) : null),
    readConfigText: () => (existsSync(configPath) ? readFileSync(configPath, "utf8") : null),
    call: (operation, ...args) => callOperation(url, operation, args),
    configs: () => callOperation(url, "GetConfigs", []),
    writeConfig: (content) => writeFileSync(configPath, JSON.stringify(content, null, 2)),
    stop: async () => {
      await stopProcess(child);
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

export interface WindowRun {
  bridge: BridgeServer;
  page: WindowPage;
  stop(): Promise<void>;
}

// The window's web processes may still write their caches for a moment after it closed.
async function removeWhenLeft(folder: string): Promise<void> {
  for (let attempt = 0; ; attempt++) {
    try {
      rmSync(folder, { recursive: true, force: true });
      return;
    } catch (error) {
      if (attempt === 50) throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

// The test bridge's options the window takes from its environment.
function windowEnvironment(bridgeArgs: readonly string[]): Record<string, string> {
  const env: Record<string, string> = {};
  for (let i = 0; i < bridgeArgs.length; i += 2) {
    const [flag, value] = [bridgeArgs[i], bridgeArgs[i + 1]];
    if (flag === "--idp-port") env.TALVANE_TEST_IDP_PORT = value;
    else if (flag === "--trust-ca") env.TALVANE_TEST_IDP_CA = value;
    else throw new Error(`the window has no counterpart of the test bridge's ${flag}`);
  }
  return env;
}

// The real program in a folder of its own (a link to the built program, so the
// preset file beside it is this test's), its window driven through WebKitWebDriver.
export async function startWindow(
  initial?: unknown,
  options: PageOptions = {},
  bridgeArgs: readonly string[] = [],
): Promise<WindowRun> {
  const folder = mkdtempSync(join(tmpdir(), "talvane-window-e2e-"));
  const binary = join(folder, "talvane");
  linkSync(windowBinaryPath, binary);
  const configPath = join(folder, "configurations.json");
  if (initial !== undefined) writeFileSync(configPath, JSON.stringify(initial, null, 2));
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    XDG_DATA_HOME: join(folder, "data"),
    XDG_CACHE_HOME: join(folder, "cache"),
    XDG_CONFIG_HOME: join(folder, "config"),
    TALVANE_AUTOMATION: "1",
    ...windowEnvironment(bridgeArgs),
  };
  let driver: WindowDriver | undefined;
  try {
    driver = await WindowDriver.start(env);
    const session = await driver.newSession(binary);
    const page = new WindowPage(session);
    await page.startPageLoaded();
    const viewport = options.viewport ?? { width: 1100, height: 760 };
    await page.setViewportSize(viewport);
    await page.settled();
    const call = (operation: string, ...args: unknown[]) => session.call(operation, args) as Promise<any>;
    const bridge: BridgeServer = {
      url: "talvane://app",
      configPath,
      readConfig: () => (existsSync(configPath) ? JSON.parse(readFileSync(configPath, "utf8")) : null),
      readConfigText: () => (existsSync(configPath) ? readFileSync(configPath, "utf8") : null),
      call,
      configs: () => call("GetConfigs"),
      writeConfig: (content) => writeFileSync(configPath, JSON.stringify(content, null, 2)),
      stop: async () => {},
    };
    const started = driver;
    return {
      bridge,
      page,
      stop: async () => {
        await page.close();
        await started.stop();
        await removeWhenLeft(folder);
      },
    };
  } catch (error) {
    await driver?.stop();
    await removeWhenLeft(folder);
    throw error;
  }
}

async function callOperation(url: string, operation: string, args: unknown[]): Promise<any> {
  const answer = await fetch(`${url}/call/${operation}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  const body = await answer.json();
  if (!answer.ok) throw new Error(`${operation} failed: ${body.error}`);
  return body.result;
}

// The fake CIAM service (tools/fake-ciam) on a free loopback port, plain HTTP.
export const fakeCiamPath =
  process.env.TALVANE_FAKE_CIAM || join(repositoryDir, "build/release/tools/fake-ciam/talvane-fake-ciam");

export interface FakeCiam extends RunningServer {
  // What the fake expects of the preset.
  readonly tenant: string;
  readonly workspace: string;
  readonly clientId: string;
  readonly clientSecret: string;
  // The access token it hands out.
  readonly token: string;
}

// The fake also stops when this process ends: it serves until its standard input closes.
export async function startFakeCiam(options: { aliveStatus?: number } = {}): Promise<FakeCiam> {
  const args = options.aliveStatus === undefined ? [] : ["--alive-status", String(options.aliveStatus)];
  const child = spawn(fakeCiamPath, args, { stdio: ["pipe", "pipe", "pipe"] });
  const stderr: string[] = [];
  child.stderr!.on("data", (chunk: Buffer) => stderr.push(chunk.toString()));
  const [, url] = await announced(child, stderr, /listening on (http:\/\/127\.0\.0\.1:\d+)/, "the fake CIAM service");
  return {
    url,
    tenant: "acme",
    workspace: "main",
    clientId: "client-id",
    clientSecret: "s3cr&t =/+\u00fc",
    token: "tok-ABC.123",
    stop: () => stopProcess(child),
  };
}

// The fake IdP appliance (tools/fake-idp): HTTPS on a free loopback port with a
// certificate from a test CA that only the test bridge's test-only option trusts.
export const fakeIdpPath =
  process.env.TALVANE_FAKE_IDP || join(repositoryDir, "build/release/tools/fake-idp/talvane-fake-idp");

export interface IdpRequestSeen {
  method: string;
  path: string;
  body: string;
  stringToSign: string;
  problems: string[];
}

export interface FakeIdp extends RunningServer {
  port: number;
  caFile: string;
  /** Every request the fake received so far, in order. */
  received: IdpRequestSeen[];
}

export async function startFakeIdp(appId: string, appKeyHex: string): Promise<FakeIdp> {
  const child = spawn(fakeIdpPath, ["--app-id", appId, "--app-key-hex", appKeyHex], {
    stdio: ["pipe", "pipe", "pipe"],
  });
  const stderr: string[] = [];
  child.stderr!.on("data", (chunk: Buffer) => stderr.push(chunk.toString()));
  const received: IdpRequestSeen[] = [];
  let caFile = "";
  createInterface({ input: child.stdout! }).on("line", (line) => {
    if (line.startsWith("received ")) received.push(JSON.parse(line.slice("received ".length)));
    else if (line.startsWith("ca ")) caFile = line.slice(3);
  });
  const [, url] = await announced(child, stderr, /listening on (https:\/\/127\.0\.0\.1:\d+)/, "the fake IdP appliance");
  for (let i = 0; i < 100 && caFile === ""; i++) await new Promise((resolve) => setTimeout(resolve, 20));
  return { url, port: Number(new URL(url).port), caFile, received, stop: () => stopProcess(child) };
}

// A RADIUS preset on loopback `port` whose clients share `secret`: 10 s, one
// attempt, no Message-Authenticator, unless `changes` say otherwise. The time-out
// is long because an answer is expected: a loaded machine may take a while to give it.
export const radiusPresetFor =
  (secret: string) =>
  (port: number, changes: Record<string, unknown> = {}) => ({
    host: "127.0.0.1",
    port,
    secret,
    timeout: "10",
    retries: "1",
    messageAuth: false,
    ...changes,
  });

export interface RadiusPeer {
  port: number;
  /** A port whose client entry drops every request without Message-Authenticator. */
  strictPort: number;
  acctPort: number;
  /** The server's debug log: what it read from each request. */
  logFile: string;
  stop(): Promise<void>;
}

// A FreeRADIUS server on a free loopback port whose clients share `secret`,
// with the kit's lab users (see `talvane-radius-testkit --help`). It also stops
// when this process ends (the kit watches its standard input).
export async function startFreeRadius(secret: string): Promise<RadiusPeer> {
  const child = spawn(radiusTestkitPath, ["freeradius", "--secret", secret, "--lab-policy"], {
    stdio: ["pipe", "pipe", "pipe"],
  });
  const stderr: string[] = [];
  child.stderr!.on("data", (chunk: Buffer) => stderr.push(chunk.toString()));
  const [, port, strictPort, acctPort, logFile] = await announced(
    child,
    stderr,
    /listening on udp 127\.0\.0\.1:(\d+) \(requiring Message-Authenticator: udp 127\.0\.0\.1:(\d+)\); accounting udp 127\.0\.0\.1:(\d+); log (.+)/,
    "the FreeRADIUS peer",
  );
  return {
    port: Number(port),
    strictPort: Number(strictPort),
    acctPort: Number(acctPort),
    logFile,
    stop: () => stopProcess(child),
  };
}

// The time-out of a preset one of whose requests goes unanswered while the test looks
// at it under way, or while its other requests are answered: short enough to wait out,
// long enough for a loaded machine to look and to answer the others.
export const noAnswerTimeout = "5";

export interface CoaPeer {
  /** The dynamic authorization (RFC 5176) port. */
  port: number;
  stop(): Promise<void>;
}

// A FreeRADIUS server listening for CoA and Disconnect requests on a free
// loopback port whose clients share `secret`, with the kit's dynamic
// authorization policy (see `talvane-radius-testkit --help`).
export async function startCoaPeer(secret: string): Promise<CoaPeer> {
  const child = spawn(radiusTestkitPath, ["coa", "--secret", secret], { stdio: ["pipe", "pipe", "pipe"] });
  const stderr: string[] = [];
  child.stderr!.on("data", (chunk: Buffer) => stderr.push(chunk.toString()));
  const [, port] = (
    await announced(child, stderr, /dynamic authorization on udp 127\.0\.0\.1:(\d+)/, "the CoA peer")
  ).map(Number);
  return { port, stop: () => stopProcess(child) };
}

// A loopback UDP port that nothing listens on: a RADIUS request there times out.
export async function closedPort(): Promise<number> {
  const socket = createSocket("udp4");
  await new Promise<void>((resolve) => socket.bind(0, "127.0.0.1", resolve));
  const { port } = socket.address();
  await new Promise<void>((resolve) => socket.close(resolve));
  return port;
}

// The standard attributes of the built-in dictionary, in ascending order of their codes.
export function standardAttributes(): { code: number; name: string }[] {
  const text = execFileSync(radiusTestkitPath, ["attributes"], { encoding: "utf8", timeout: 15_000 });
  return text
    .trim()
    .split("\n")
    .map((line) => {
      const [code, name] = line.split(" ");
      return { code: Number(code), name };
    });
}

async function listeningUrl(child: ChildProcess, stderr: string[]): Promise<string> {
  const [, url] = await announced(child, stderr, /listening on (http:\/\/127\.0\.0\.1:\d+)/, "the bridge");
  return url;
}

// The match of the first output line that matches `pattern`.
function announced(child: ChildProcess, stderr: string[], pattern: RegExp, what: string): Promise<RegExpExecArray> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => fail(new Error(`${what} did not report listening within 15 s`)), 15_000);
    const lines = createInterface({ input: child.stdout! });
    const fail = (error: Error) => {
      clearTimeout(timer);
      child.kill("SIGKILL");
      reject(new Error(`${error.message}\n${stderr.join("")}`));
    };
    lines.on("line", (line) => {
      const match = pattern.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    });
    child.once("error", fail);
    child.once("exit", (code) => fail(new Error(`${what} exited with status ${code} before listening`)));
  });
}

function stopProcess(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
    child.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill("SIGTERM");
  });
}

// Serves frontend/dist as it is, with the window's CSP and history fallback, no bridge.
export async function startStaticServer(): Promise<RunningServer> {
  const server: Server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    const file = normalize(join(distDir, decodeURIComponent(path)));
    const send = (name: string) => {
      response.writeHead(200, {
        "Content-Type": mimeTypes[extname(name)] ?? "application/octet-stream",
        "Content-Security-Policy": contentSecurityPolicy,
      });
      response.end(readFileSync(name));
    };
    if (!file.startsWith(distDir)) response.writeHead(403).end();
    else if (extname(file) !== "" && existsSync(file)) send(file);
    else if (extname(path) === "" && !path.startsWith("/assets/")) send(join(distDir, "index.html"));
    else response.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    stop: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

export async function launchBrowser(): Promise<Browser> {
  requireChromium();
  return chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumArgs });
}

export interface PageProblems {
  errors: string[];
}

export interface PageOptions {
  colorScheme?: "light" | "dark";
  viewport?: { width: number; height: number };
  /** false: the page as it shows before its script runs. */
  javaScriptEnabled?: boolean;
}

export interface OpenedPage {
  context: BrowserContext;
  page: Page;
  problems: PageProblems;
}

// A fresh context (its own page-local storage) with a page that records script errors
// and content-security-policy violations.
export async function openPage(browser: Browser, options: PageOptions = {}): Promise<OpenedPage> {
  const context = await browser.newContext({
    colorScheme: options.colorScheme ?? "light",
    viewport: options.viewport ?? { width: 1100, height: 760 },
    javaScriptEnabled: options.javaScriptEnabled ?? true,
    acceptDownloads: true,
  });
  const page = await context.newPage();
  const problems: PageProblems = { errors: [] };
  page.on("pageerror", (error) => problems.errors.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error" && /Content Security Policy|Refused to/i.test(message.text())) {
      problems.errors.push(`csp: ${message.text()}`);
    }
  });
  return { context, page, problems };
}

// Keeps a picture of the page of a failed test in $TALVANE_ARTIFACTS, when set.
export async function keepFailureScreenshot(
  page: Page | WindowPage | undefined,
  task: { name: string; result?: { state?: string } },
) {
  const folder = process.env.TALVANE_ARTIFACTS;
  if (!folder || !page || page.isClosed() || task.result?.state !== "fail") return;
  mkdirSync(folder, { recursive: true });
  const name = task.name
    .replace(/[^A-Za-z0-9]+/g, "-")
    .replace(/^-|-$/g, "")
    .slice(0, 80);
  await page.screenshot({ path: join(folder, `e2e-${name}.png`) }).catch(() => {});
}
