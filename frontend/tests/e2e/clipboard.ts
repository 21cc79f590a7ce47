// The clipboard a copy button writes, read the same way in both targets. In Chromium
// it is the page's own, through the Clipboard API once the page may use it. The real
// window's is the X clipboard of its display (Xvfb's), read and emptied from here with
// xsel; windows of several test files share that display, so one copy at a time holds
// it.
import { execFile, spawn } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import type { Page } from "playwright-core";
import { inWindow } from "./harness";

export interface Clipboard {
  /** Runs `work` while no other test file's window may copy. */
  exclusively<T>(work: () => Promise<T>): Promise<T>;
  clear(): Promise<void>;
  read(): Promise<string>;
}

const run = promisify(execFile);

async function xsel(...args: string[]): Promise<string> {
  const { stdout } = await run("xsel", ["--clipboard", ...args], { env: process.env, timeout: 10_000 });
  return stdout;
}

// An exclusive flock(1) on a file named after the display, held by a child process
// until its input closes: the kernel lets go too when a test worker dies.
async function holdingDisplayLock<T>(work: () => Promise<T>): Promise<T> {
  const display = (process.env.DISPLAY ?? "none").replace(/[^\w.-]/g, "_");
  const holder = spawn(
    "flock",
    [join(tmpdir(), `talvane-e2e-clipboard-${display}.lock`), "sh", "-c", "echo held; cat"],
    {
      stdio: ["pipe", "pipe", "inherit"],
    },
  );
  try {
    await new Promise<void>((resolve, reject) => {
      holder.stdout!.once("data", () => resolve());
      holder.once("error", reject);
      holder.once("exit", (code) => reject(new Error(`flock ended (${code}) before taking the clipboard lock`)));
    });
    return await work();
  } finally {
    holder.stdin!.end();
  }
}

const xClipboard: Clipboard = {
  exclusively: holdingDisplayLock,
  clear: async () => {
    await xsel("--clear");
  },
  read: () => xsel("--output"),
};

export function clipboardOf(page: Page): Clipboard {
  if (inWindow) return xClipboard;
  return {
    exclusively: async (work) => {
      await page
        .context()
        .grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(page.url()).origin });
      return work();
    },
    clear: () => page.evaluate(() => navigator.clipboard.writeText("")),
    read: () => page.evaluate(() => navigator.clipboard.readText()),
  };
}
