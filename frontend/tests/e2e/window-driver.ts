// The real program's window as a browser-test page: WebKitWebDriver drives a
// window of the program (started with test automation allowed) and WindowPage
// offers the part of Playwright's Page and Locator that the browser tests use.
// Elements are found by Playwright's own selector engine, run in the window's
// page, so getByRole, getByLabel and getByText match there as they do in
// Chromium.
import { spawn, type ChildProcess } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { dirname, join } from "node:path";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const actionTimeout = 30_000;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// ---- Playwright's selector engine, for the window's page -------------------

let engineSource: string | undefined;

// The injected script playwright-core evaluates in every page it drives: the
// bundle keeps it as one string literal.
function selectorEngine(): string {
  if (engineSource !== undefined) return engineSource;
  const require = createRequire(import.meta.url);
  const bundle = readFileSync(
    join(dirname(require.resolve("playwright-core/package.json")), "lib/coreBundle.js"),
    "utf8",
  );
  const marker = bundle.indexOf('src/generated/injectedScriptSource.ts"()');
  const start = bundle.indexOf("= '", marker) + 2;
  const end = bundle.indexOf("';\n", start) + 1;
  if (marker < 0 || start < 2 || end <= start) throw new Error("playwright-core: the injected script was not found");
  const source = new Function(`return ${bundle.slice(start, end)};`)() as string;
  const options = JSON.stringify({
    isUnderTest: false,
    sdkLanguage: "javascript",
    testIdAttributeName: "data-testid",
    stableRafCount: 1,
    browserName: "webkit",
    customEngines: [],
  });
  engineSource = `(() => { const module = {}; ${source}\nreturn new (module.exports.InjectedScript())(globalThis, ${options}); })()`;
  return engineSource;
}

// Runs first in every script: the engine and the page's problem log, made once per page load.
const prelude = `
  globalThis.__name ??= (f) => f;
  const engine = () => window.__talvaneEngine;
`;

// What the page noted besides a script's value: its address, console messages and
// the resources it fetched since the last script.
const envelope = `
  const seen = window.__talvaneSeen || 0;
  const fetched = performance.getEntriesByType('resource').slice(seen).map((entry) => entry.name);
  window.__talvaneSeen = seen + fetched.length;
  return { value, href: location.href, console: (window.__talvaneConsole || []).splice(0), fetched };
`;

const watchProblems = `
  if (!window.__talvaneConsole) {
    window.__talvaneConsole = [];
    for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
      const original = console[level].bind(console);
      console[level] = (...parts) => {
        window.__talvaneConsole.push({ type: level, text: parts.map(String).join(' ') });
        original(...parts);
      };
    }
  }
  if (!window.__talvaneProblems) {
    window.__talvaneProblems = [];
    const note = (text) => window.__talvaneProblems.push(text);
    addEventListener('securitypolicyviolation', (e) => note('csp: ' + e.violatedDirective + ' ' + e.blockedURI));
    addEventListener('error', (e) => note('page error: ' + e.message));
    addEventListener('unhandledrejection', (e) => note('page error: ' + (e.reason && e.reason.message || e.reason)));
  }
`;

// ---- WebDriver ------------------------------------------------------------------

export class WebDriverError extends Error {}

export class WindowDriver {
  private constructor(
    private readonly child: ChildProcess,
    private readonly port: number,
    readonly log: string[],
  ) {}

  static async start(env: NodeJS.ProcessEnv): Promise<WindowDriver> {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
    const log: string[] = [];
    child.stdout!.on("data", (chunk: Buffer) => log.push(chunk.toString()));
    child.stderr!.on("data", (chunk: Buffer) => log.push(chunk.toString()));
    const driver = new WindowDriver(child, port, log);
    for (let i = 0; i < 150; i++) {
      const ready = await driver.request("GET", "/status").then(
        (value) => (value as { ready?: boolean })?.ready === true,
        () => false,
      );
      if (ready) return driver;
      if (child.exitCode !== null) break;
      await sleep(100);
    }
    await driver.stop();
    throw new WebDriverError(`WebKitWebDriver did not start\n${log.join("")}`);
  }

  async request(method: string, path: string, body?: unknown): Promise<unknown> {
    const answer = await fetch(`http://127.0.0.1:${this.port}${path}`, {
      method,
      headers: { "Content-Type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const parsed = (await answer.json().catch(() => ({}))) as { value?: unknown };
    if (!answer.ok) {
      const value = parsed.value as { error?: string; message?: string } | undefined;
      throw new WebDriverError(`${method} ${path}: ${value?.error ?? answer.status}: ${value?.message ?? ""}`);
    }
    return parsed.value;
  }

  async newSession(binary: string): Promise<WindowSession> {
    const value = (await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
    })) as { sessionId: string };
    return new WindowSession(this, `/session/${value.sessionId}`);
  }

  async stop(): Promise<void> {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    await new Promise<void>((resolve) => {
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 5_000);
      this.child.once("exit", () => {
        clearTimeout(timer);
        resolve();
      });
      this.child.kill("SIGTERM");
    });
  }
}

type ElementRef = { [ELEMENT]: string };

export interface PageNotes {
  href: string;
  console: { type: string; text: string }[];
  fetched: string[];
}

export class WindowSession {
  /** Told what the page noted, after every script run through run(). */
  onNotes: (notes: PageNotes) => void = () => {};

  constructor(
    readonly driver: WindowDriver,
    private readonly base: string,
  ) {}

  private queue: Promise<unknown> = Promise.resolve();

  // One command at a time: WebKitWebDriver serves a session's commands in turn,
  // and a listener's reads run beside the test's own.
  request(method: string, path = "", body?: unknown): Promise<unknown> {
    const next = this.queue.then(() => this.driver.request(method, this.base + path, body));
    this.queue = next.catch(() => {});
    return next;
  }

  // Runs `body` (with `engine()` and `args`) in the page, installing the selector
  // engine first when this page load has none yet.
  async run(body: string, args: unknown[] = []): Promise<unknown> {
    const script = `${prelude}
      const args = [...arguments];
      if (!window.__talvaneEngine) return '__talvane:no-engine';
      const value = (() => { ${body} })();
      ${envelope}`;
    for (let attempt = 0; ; attempt++) {
      let answer: unknown;
      try {
        answer = await this.request("POST", "/execute/sync", { script, args });
      } catch (error) {
        // A navigation under way unloads the page under the script: ask again.
        if (attempt < 50 && /no such frame|no such window/i.test(String(error))) {
          await sleep(100);
          continue;
        }
        throw error;
      }
      if (answer !== "__talvane:no-engine") {
        const { value, ...notes } = answer as PageNotes & { value: unknown };
        this.onNotes(notes);
        return value;
      }
      await this.request("POST", "/execute/sync", {
        script: `${watchProblems}\nwindow.__talvaneEngine = ${selectorEngine()}; return true;`,
        args: [],
      });
    }
  }

  // `body` settles the promise it returns; what it resolves with comes back.
  async runAsync(body: string, args: unknown[] = []): Promise<unknown> {
    const script = `${prelude}
      const done = arguments[arguments.length - 1];
      const args = [...arguments].slice(0, -1);
      Promise.resolve().then(async () => { ${body} }).then(
        (value) => done({ ok: true, value: value === undefined ? null : value }),
        (reason) => done({ ok: false, reason: String(reason && reason.message !== undefined ? reason.message : reason) }));`;
    const answer = (await this.request("POST", "/execute/async", { script, args })) as {
      ok: boolean;
      value?: unknown;
      reason?: string;
    };
    if (!answer.ok) throw new Error(answer.reason);
    return answer.value;
  }

  /** Calls a backend operation through the page's bridge object. */
  call(operation: string, args: unknown[]): Promise<unknown> {
    return this.runAsync("return await window.talvane.App[args[0]](...args[1]);", [operation, args]).catch(
      (error: Error) => {
        throw new Error(`${operation} failed: ${error.message}`);
      },
    );
  }

  async actions(actions: unknown[]): Promise<void> {
    await this.request("POST", "/actions", { actions });
    await this.request("DELETE", "/actions");
  }
}

// ---- Keys -----------------------------------------------------------------------

const keyCodes: Record<string, string> = {
  Enter: "\ue007",
  Escape: "\ue00c",
  Tab: "\ue004",
  Backspace: "\ue003",
  Delete: "\ue017",
  ArrowLeft: "\ue012",
  ArrowUp: "\ue013",
  ArrowRight: "\ue014",
  ArrowDown: "\ue015",
  Home: "\ue011",
  End: "\ue010",
  PageUp: "\ue00e",
  PageDown: "\ue00f",
  Space: " ",
  Shift: "\ue008",
  Control: "\ue009",
  Alt: "\ue00a",
  Meta: "\ue03d",
  ControlOrMeta: "\ue009",
};

// Playwright's "Shift+Tab" as W3C key actions.
function keyActions(combo: string): unknown[] {
  const parts = combo === "+" ? ["+"] : combo.split("+");
  const keys = parts.map((part) => keyCodes[part] ?? part);
  return [
    ...keys.map((value) => ({ type: "keyDown", value })),
    ...keys.reverse().map((value) => ({ type: "keyUp", value })),
  ];
}

const keyboardSource = (actions: unknown[]) => ({ type: "key", id: "keyboard", actions });

// ---- Locators --------------------------------------------------------------------

type TextOrRegExp = string | RegExp;

function textSelector(text: TextOrRegExp, exact?: boolean): string {
  return typeof text === "string" ? `${JSON.stringify(text)}${exact ? "s" : "i"}` : String(text);
}
function attributeSelector(value: TextOrRegExp, exact?: boolean): string {
  if (typeof value !== "string") return String(value);
  return `"${value.replace(/\\/g, "\\\\").replace(/["]/g, '\\"')}"${exact ? "s" : "i"}`;
}

interface RoleOptions {
  name?: TextOrRegExp;
  exact?: boolean;
  checked?: boolean;
  disabled?: boolean;
  selected?: boolean;
  expanded?: boolean;
  pressed?: boolean;
  includeHidden?: boolean;
  level?: number;
}

function roleSelector(role: string, options: RoleOptions = {}): string {
  let selector = `internal:role=${role}`;
  for (const key of ["checked", "disabled", "selected", "expanded", "includeHidden", "level", "pressed"] as const) {
    if (options[key] !== undefined) selector += `[${key === "includeHidden" ? "include-hidden" : key}=${options[key]}]`;
  }
  if (options.name !== undefined) selector += `[name=${attributeSelector(options.name, options.exact)}]`;
  return selector;
}

// In-page: the elements the selector finds, or a strict-mode error for one-element use.
const findAll = `const found = engine().querySelectorAll(engine().parseSelector(args[0]), document);`;
const findOne = `${findAll}
  if (found.length > 1) throw new Error('strict mode: ' + found.length + ' elements match ' + args[0]);
  const element = found[0];`;

export class WindowLocator {
  constructor(
    private readonly page: WindowPage,
    readonly selector: string,
  ) {}

  private chain(next: string): WindowLocator {
    return new WindowLocator(this.page, `${this.selector} >> ${next}`);
  }
  locator(selector: string | WindowLocator): WindowLocator {
    return this.chain(typeof selector === "string" ? selector : selector.selector);
  }
  getByRole(role: string, options?: RoleOptions) {
    return this.chain(roleSelector(role, options));
  }
  getByLabel(text: TextOrRegExp, options: { exact?: boolean } = {}) {
    return this.chain(`internal:label=${textSelector(text, options.exact)}`);
  }
  getByText(text: TextOrRegExp, options: { exact?: boolean } = {}) {
    return this.chain(`internal:text=${textSelector(text, options.exact)}`);
  }
  getByTestId(id: string) {
    return this.chain(`internal:testid=[data-testid=${attributeSelector(id, true)}]`);
  }
  filter(options: { hasText?: TextOrRegExp; hasNotText?: TextOrRegExp; has?: WindowLocator }) {
    const parts: string[] = [];
    if (options.hasText !== undefined) parts.push(`internal:has-text=${textSelector(options.hasText)}`);
    if (options.hasNotText !== undefined) parts.push(`internal:has-not-text=${textSelector(options.hasNotText)}`);
    if (options.has) parts.push(`internal:has=${JSON.stringify(options.has.selector)}`);
    return parts.length === 0 ? this : this.chain(parts.join(" >> "));
  }
  first() {
    return this.chain("nth=0");
  }
  last() {
    return this.chain("nth=-1");
  }
  nth(index: number) {
    return this.chain(`nth=${index}`);
  }

  private run(body: string, ...args: unknown[]) {
    return this.page.session.run(body, [this.selector, ...args]);
  }

  // Waits until exactly one element matches (and, for actions, is visible and enabled).
  private async one(states: string[]): Promise<ElementRef> {
    const deadline = Date.now() + actionTimeout;
    let last = "";
    for (;;) {
      try {
        const element = await this.run(
          `${findOne}
           if (!element) return 'no element';
           for (const state of args[1]) if (!engine().elementState(element, state, true).matches) return 'not ' + state;
           element.scrollIntoView({block: 'center', inline: 'center'});
           return element;`,
          states,
        );
        if (typeof element !== "string") return element as ElementRef;
        last = element;
      } catch (error) {
        if (/strict mode/.test(String(error))) throw error;
        last = String(error);
      }
      if (Date.now() > deadline) throw new Error(`${this.selector}: ${last} within ${actionTimeout} ms`);
      await sleep(50);
    }
  }

  async count(): Promise<number> {
    return (await this.run(`${findAll} return found.length;`)) as number;
  }
  private async read(expression: string, ...args: unknown[]): Promise<any> {
    await this.one([]);
    return this.run(`${findOne} return (${expression});`, ...args);
  }
  textContent() {
    return this.read("element.textContent") as Promise<string | null>;
  }
  innerText() {
    return this.read("element.innerText") as Promise<string>;
  }
  inputValue() {
    return this.read("element.value") as Promise<string>;
  }
  getAttribute(name: string) {
    return this.read("element.getAttribute(args[1])", name) as Promise<string | null>;
  }
  async isVisible(): Promise<boolean> {
    return (await this.run(
      `${findAll} return found.length > 0 && engine().elementState(found[0], 'visible', true).matches;`,
    )) as boolean;
  }
  async allTextContents(): Promise<string[]> {
    return (await this.run(`${findAll} return found.map((e) => e.textContent || '');`)) as string[];
  }
  async allInnerTexts(): Promise<string[]> {
    return (await this.run(`${findAll} return found.map((e) => e.innerText);`)) as string[];
  }
  innerHTML() {
    return this.read("element.innerHTML") as Promise<string>;
  }
  private state(state: string) {
    return this.read("engine().elementState(element, args[1], true).matches", state) as Promise<boolean>;
  }
  isDisabled() {
    return this.state("disabled");
  }
  isEnabled() {
    return this.state("enabled");
  }
  isEditable() {
    return this.state("editable");
  }
  async isHidden(): Promise<boolean> {
    return !(await this.isVisible());
  }
  async evaluate<R, A>(fn: (element: any, arg: A) => R, arg?: A): Promise<R> {
    await this.one([]);
    return (await this.run(`${findOne} return (${fn.toString()})(element, args[1]);`, arg)) as R;
  }
  async evaluateAll<R, A>(fn: (elements: any[], arg: A) => R, arg?: A): Promise<R> {
    return (await this.run(`${findAll} return (${fn.toString()})(found, args[1]);`, arg)) as R;
  }
  async waitFor(options: { state?: "attached" | "detached" | "visible" | "hidden"; timeout?: number } = {}) {
    const state = options.state ?? "visible";
    const deadline = Date.now() + (options.timeout || actionTimeout);
    for (;;) {
      const reached = await this.run(
        `${findAll}
         const visible = found.length > 0 && engine().elementState(found[0], 'visible', true).matches;
         switch (args[1]) {
           case 'attached': return found.length > 0;
           case 'detached': return found.length === 0;
           case 'visible': return visible;
           default: return !visible;
         }`,
        state,
      );
      if (reached) return;
      if (Date.now() > deadline) throw new Error(`${this.selector}: not ${state} within ${actionTimeout} ms`);
      await sleep(50);
    }
  }

  // As Playwright does, a click that another element would take (a list still
  // moving into place, an overlay on its way out) waits and tries again.
  async click(): Promise<void> {
    const deadline = Date.now() + actionTimeout;
    for (;;) {
      const element = await this.one(["visible", "enabled"]);
      try {
        await this.page.session.request("POST", `/element/${element[ELEMENT]}/click`, {});
        break;
      } catch (error) {
        if (!/click intercepted|stale element|not interactable/.test(String(error)) || Date.now() > deadline)
          throw error;
        await sleep(50);
      }
    }
    await this.page.settled();
  }
  async hover(): Promise<void> {
    const element = await this.one(["visible"]);
    await this.page.session.actions([
      { type: "pointer", id: "mouse", actions: [{ type: "pointerMove", origin: element, x: 0, y: 0 }] },
    ]);
  }
  async focus(): Promise<void> {
    await this.one([]);
    await this.run(`${findOne} element.focus();`);
  }
  async fill(value: string): Promise<void> {
    const element = await this.one(["visible", "enabled", "editable"]);
    const id = element[ELEMENT];
    await this.page.session.request("POST", `/element/${id}/value`, { text: "\ue009a\ue000\ue003" });
    if (value !== "") await this.page.session.request("POST", `/element/${id}/value`, { text: value });
  }
  async pressSequentially(text: string): Promise<void> {
    const element = await this.one(["visible", "enabled"]);
    await this.page.session.request("POST", `/element/${element[ELEMENT]}/value`, { text });
  }
  async press(key: string): Promise<void> {
    await this.focus();
    await this.page.keyboard.press(key);
  }
  async check(): Promise<void> {
    if ((await this.getAttribute("aria-checked")) !== "true") await this.click();
  }
}

export class WindowPage {
  private currentUrl = "";
  private closed = false;

  private readonly listeners = new Map<string, ((event: any) => void)[]>();

  constructor(readonly session: WindowSession) {
    session.onNotes = (notes) => {
      this.currentUrl = notes.href;
      for (const message of notes.console) {
        const seen = { type: () => message.type, text: () => message.text };
        for (const listener of this.listeners.get("console") ?? []) listener(seen);
      }
      for (const url of notes.fetched) {
        for (const listener of this.listeners.get("request") ?? []) listener({ url: () => url });
      }
    };
  }

  /** "console" and "request" (from the page's resource timing), as Playwright's page reports them. */
  on(event: "console" | "request", listener: (event: any) => void): void {
    if (event !== "console" && event !== "request") throw new Error(`the window page reports no "${event}" event`);
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
    // A test may poll only what its listener gathered: keep reading the page.
    const timer = setInterval(() => {
      if (this.closed) clearInterval(timer);
      else this.settled().catch(() => {});
    }, 100);
    timer.unref();
  }

  locator(selector: string) {
    return new WindowLocator(this, selector);
  }
  getByRole(role: string, options?: RoleOptions) {
    return new WindowLocator(this, roleSelector(role, options));
  }
  getByLabel(text: TextOrRegExp, options: { exact?: boolean } = {}) {
    return new WindowLocator(this, `internal:label=${textSelector(text, options.exact)}`);
  }
  getByText(text: TextOrRegExp, options: { exact?: boolean } = {}) {
    return new WindowLocator(this, `internal:text=${textSelector(text, options.exact)}`);
  }
  getByTestId(id: string) {
    return new WindowLocator(this, `internal:testid=[data-testid=${attributeSelector(id, true)}]`);
  }

  // What an action may have changed: the address the page shows.
  async settled(): Promise<void> {
    await this.session.run("return null;");
  }
  url(): string {
    return this.currentUrl;
  }
  // Playwright's goto returns at the load event, which in Chromium here comes after
  // React's first render; in WebKit it may come before: wait for that render.
  private async drawn(): Promise<void> {
    const deadline = Date.now() + actionTimeout;
    while (
      !(await this.session.run(
        "const root = document.getElementById('root'); return !!root && root.childElementCount > 0;",
      ))
    ) {
      if (Date.now() > deadline) throw new Error(`${this.currentUrl}: nothing drawn within ${actionTimeout} ms`);
      await sleep(20);
    }
  }
  // The page the program opens by itself: WebKitWebDriver may answer a navigation asked
  // for while that page still loads as soon as its load ends, before the new page replaces it.
  async startPageLoaded(): Promise<void> {
    const deadline = Date.now() + actionTimeout;
    while (
      !(await this.session.run(
        "return location.href.startsWith('talvane://app/') && document.readyState === 'complete';",
      ))
    ) {
      if (Date.now() > deadline) throw new Error(`the start page did not load within ${actionTimeout} ms`);
      await sleep(20);
    }
  }
  async goto(url: string): Promise<void> {
    await this.session.request("POST", "/url", { url });
    await this.drawn();
  }
  async reload(): Promise<void> {
    await this.session.request("POST", "/refresh", {});
    await this.drawn();
  }
  async evaluate<R, A>(fn: string | ((arg: A) => R), arg?: A): Promise<R> {
    // A string runs as a script (a library to install, say), with no value.
    const body = typeof fn === "string" ? `${fn}\n;return null;` : `return await (${fn.toString()})(args[0]);`;
    return (await this.session.runAsync(body, [arg])) as R;
  }
  async waitForFunction<A>(fn: (arg: A) => unknown, arg?: A): Promise<void> {
    const deadline = Date.now() + actionTimeout;
    while (!(await this.evaluate(fn, arg))) {
      if (Date.now() > deadline) throw new Error(`waitForFunction: not true within ${actionTimeout} ms`);
      await sleep(50);
    }
  }
  async content(): Promise<string> {
    return (await this.session.run("return document.documentElement.outerHTML;")) as string;
  }
  async screenshot(options: { path?: string } = {}): Promise<Buffer> {
    const png = Buffer.from(String(await this.session.request("GET", "/screenshot")), "base64");
    if (options.path) (await import("node:fs")).writeFileSync(options.path, png);
    return png;
  }
  async setViewportSize(size: { width: number; height: number }): Promise<void> {
    await this.session.request("POST", "/window/rect", size);
  }
  /** Script errors and policy violations the page noted since it loaded. */
  async problems(): Promise<string[]> {
    return ((await this.session.run("return window.__talvaneProblems || [];").catch(() => [])) as string[]) ?? [];
  }
  isClosed() {
    return this.closed;
  }
  async close(): Promise<void> {
    if (this.closed) return;
    this.closed = true;
    await this.session.request("DELETE").catch(() => {});
  }

  readonly keyboard = {
    press: async (key: string) => {
      await this.session.actions([keyboardSource(keyActions(key))]);
      await this.settled();
    },
    type: async (text: string) => {
      await this.session.actions([
        keyboardSource(
          [...text].flatMap((value) => [
            { type: "keyDown", value },
            { type: "keyUp", value },
          ]),
        ),
      ]);
    },
  };

  readonly mouse = {
    click: async (x: number, y: number) => {
      await this.session.actions([
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: "viewport", x: Math.round(x), y: Math.round(y) },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ]);
      await this.settled();
    },
  };
}
