#!/usr/bin/env python3
"""The window rows of `make bench`, each against a bare WebKitGTK window
measured in the same run (run under Xvfb: xvfb-run -a -s "-screen 0 1400x900x24").

- Start: the program and the bare window start alternately (A B, B A, ...),
  each copied into a scratch folder with scratch XDG folders (the program's
  single-instance name follows its preset file, so no other running window
  takes a start over); first_paint times the first frame of the window's
  area with at least 32 distinct colours. Beside it, the PSS of the whole
  process tree 3 s after the start. Both draw without GPU compositing, as the
  program does outside test automation.
- Bridge call: WebKitWebDriver drives each window (automation mode); once the
  window has settled, the page times batches of sequential awaited calls
  (ClearPacket through window.talvane.App; the bare window's reply handler)
  with performance.now(). The ratio is the median of rounds' ratios, a round
  being one session of each started back to back. Both windows keep WebKit's
  default drawing there, as the program does under automation.
- Presets screen: the program driven through WebKitWebDriver with a preset
  file of 10,000 IdP presets; the time from a click on Configs in the
  navigation to the painted list, against a plain list of the same presets
  (name and host, one <li> each) built by the same page from the same
  GetConfigs answer, in alternated rounds of one session.

- Scripts (with --frontend DIR): the gzip size of the scripts the first
  screen runs (the main chunk, the chunks the page document preloads and what
  they import) against the 70 kB goal, and the whole built dist against its
  size before the interface was split by screen. Both come from the bundle
  check of the build (frontend/scripts/check-bundle-size.mjs --json).

Prints one "row:" line per measure with the ratio of the medians.

Usage: window_bench.py --talvane BIN --bare BIN --first-paint BIN [--pairs N] [--rounds N]
                       [--frontend DIR]
"""

import argparse
import contextlib
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# The window tests' WebDriver client and process helpers.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "window"))
from webdriver import WebDriver, process_tree, wait_until  # noqa: E402

AREA = ["0", "0", "1280", "800"]
# The page's clock counts whole milliseconds: a batch this long times a call
# to 5 microseconds.
CALLS_PER_BATCH = 200
# Calls are timed this long after the window was started. In automation mode
# WebKit draws with GPU compositing (software GL under Xvfb), and with the
# program's page it composites frames for about 3 s from about 2.5 s after
# start while the page is idle: no DOM change, timer or animation frame; the
# same with the page's body hidden, gone with its scripts removed. Calls timed
# then measure that contention rather than the bridge. Both windows wait alike.
CALL_SETTLE_S = 8.0
FIRST_SCREEN_GOAL_BYTES = 70_000
# frontend/dist as built from commit 7ce2300, the last with a single script
# bundle (514 kB raw): the whole dist may not grow past it.
DIST_BYTES_BEFORE_SPLIT = 795_726


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def stop_tree(pid):
    pids = process_tree(pid)
    for p in pids:
        try:
            os.kill(p, signal.SIGTERM)
        except OSError:
            pass

    def gone():
        try:
            os.waitpid(-1, os.WNOHANG)  # reap what has exited
        except ChildProcessError:
            pass
        return not any(os.path.exists(f"/proc/{p}") for p in pids)

    wait_until(gone, 5, 0.05)
    for p in pids:
        try:
            os.kill(p, signal.SIGKILL)
        except OSError:
            pass


def scratch_env(home, extra=None):
    env = dict(os.environ)
    for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        env[name] = os.path.join(home, name.lower())
    env.pop("TALVANE_AUTOMATION", None)
    env.update(extra or {})
    return env


def program_copy(binary, home):
    """The program copied into its scratch folder, so its preset file lands there."""
    path = os.path.join(home, os.path.basename(binary))
    shutil.copy2(binary, path)
    return path


@contextlib.contextmanager
def program_session(binary, env_extra, home):
    """A WebDriver session of the program copied into `home`, with the time it
    was asked for; the session, its driver and `home` go when done with."""
    driver = WebDriver(scratch_env(home, env_extra), os.devnull)
    try:
        started = time.monotonic()
        session = driver.new_session(program_copy(binary, home))
        try:
            yield session, started
        finally:
            session.delete()
    finally:
        driver.stop()
        shutil.rmtree(home, ignore_errors=True)


def start_once(first_paint, binary, env_extra=None):
    home = tempfile.mkdtemp(prefix="talvane-bench-")
    try:
        program = program_copy(binary, home)
        started = time.monotonic()
        out = subprocess.run(
            [first_paint, *AREA, "--", program],
            env=scratch_env(home, env_extra),
            capture_output=True,
            text=True,
            timeout=60,
        ).stdout.split()
        # "mapped MS content MS pid PID"
        content, pid = float(out[3]), int(out[5])
        # 3 s after the start, or 1 s after first content on a slow machine.
        time.sleep(max(0.0, started + max(3.0, content / 1000 + 1.0) - time.monotonic()))
        memory = pss_kib(process_tree(pid))
        stop_tree(pid)
        time.sleep(0.3)  # the area goes back to the empty screen
        return content, memory
    finally:
        shutil.rmtree(home, ignore_errors=True)


# Batches of sequential awaited calls, each timed in the page. No eval: the
# program's page forbids it.
BATCHES = """
const [kind, batches, perBatch, done] = arguments;
const ready = () => kind === 'talvane' ? !!(window.talvane && window.talvane.App)
                                       : document.readyState === 'complete';
const send = () => kind === 'talvane' ? window.talvane.App.ClearPacket()
                                      : window.webkit.messageHandlers.bare.postMessage('x');
(async () => {
  while (!ready()) await new Promise((r) => setTimeout(r, 20));
  for (let i = 0; i < 20; ++i) await send();  // warm-up
  const times = [];
  for (let b = 0; b < batches; ++b) {
    const start = performance.now();
    for (let i = 0; i < perBatch; ++i) await send();
    times.push((performance.now() - start) / perBatch);
  }
  done(times);
})().catch((e) => done(String(e)));
"""


# The page's own view of its start, in ms after navigation: its first
# contentful paint and, for the program, when its first screen was drawn
# (the bare page's content is all there is at its first paint).
PAGE_TIMES = """
const [kind, done] = arguments;
const at = (name) => { const entry = performance.getEntriesByName(name)[0]; return entry ? entry.startTime : null; };
const fcp = () => at('first-contentful-paint');
const screen = () => kind === 'talvane' ? at('talvane:first-screen') : fcp();
(async () => {
  for (let i = 0; i < 500 && (fcp() === null || screen() === null); ++i) await new Promise((r) => setTimeout(r, 20));
  done({fcp: fcp(), screen: screen()});
})().catch((e) => done(String(e)));
"""


PRESETS = 10_000

# Alternated rounds of the Configs screen and of a plain list of the same
# presets, each from a click (or the GetConfigs call) to the second animation
# frame after its first preset is in the document.
PRESETS_SCREEN = """
const [rounds, done] = arguments;
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
const until = async (test) => { while (!test()) await frame(); };
const painted = async () => { await frame(); await frame(); };
const link = (screen) => document.querySelector(`nav a[href$="/${screen}"]`);
const heading = (text) => [...document.querySelectorAll('h1')].some((h) => h.textContent.trim() === text);
const screen = async () => {
  link('radius').click();
  await until(() => heading('RADIUS'));
  await painted();
  const start = performance.now();
  link('configs').click();
  await until(() => document.querySelector('li[data-preset]'));
  await painted();
  return performance.now() - start;
};
const plain = async () => {
  const start = performance.now();
  const configs = await window.talvane.App.GetConfigs();
  const pane = document.createElement('div');
  pane.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;z-index:1000';
  const list = document.createElement('ul');
  for (const [name, preset] of Object.entries(configs.idp)) {
    const item = document.createElement('li');
    item.textContent = `${name} ${preset.host}`;
    list.append(item);
  }
  pane.append(list);
  document.body.append(pane);
  await painted();
  const took = performance.now() - start;
  pane.remove();
  return took;
};
(async () => {
  await until(() => window.talvane && window.talvane.App && link('configs'));
  await window.talvane.App.SetTheme('');  // the store seals the file's plain secrets
  await screen();  // the screen's scripts load once
  const times = {screen: [], plain: []};
  for (let round = 0; round < rounds; ++round) {
    for (const kind of round % 2 === 0 ? ['screen', 'plain'] : ['plain', 'screen']) {
      times[kind].push(kind === 'screen' ? await screen() : await plain());
    }
  }
  done(times);
})().catch((e) => done(String(e)));
"""


def presets_screen_row(binary, rounds):
    home = tempfile.mkdtemp(prefix="talvane-bench-")
    presets = {
        f"preset {i:05}": {"host": f"host-{i}.example.net", "realm": "realm", "appId": "app",
                           "appKey": f"key-{i}", "timeout": "30"}
        for i in range(PRESETS)
    }
    with open(os.path.join(home, "configurations.json"), "w") as f:
        json.dump({"idp": presets, "radius": {}, "ciam": {}}, f)
    with program_session(binary, {"TALVANE_AUTOMATION": "1"}, home) as (session, started):
        time.sleep(max(0.0, started + CALL_SETTLE_S - time.monotonic()))
        times = session.request(
            "POST", "/execute/async", {"script": PRESETS_SCREEN, "args": [rounds]}, timeout=600
        )
    if not isinstance(times, dict):
        print(f"row: presets | the Configs screen painted with {PRESETS} presets | failed: {times} | - | <= 1.5x | MISSED | -")
        return
    a, b = statistics.median(times["screen"]), statistics.median(times["plain"])
    print(
        f"row: presets | the Configs screen painted with {PRESETS:,} presets, from the click | {a:.0f} ms vs a plain"
        f" list {b:.0f} ms | {a / b:.2f}x | <= 1.5x | {verdict(a / b <= 1.5)}"
        f" | medians of {len(times['screen'])} alternated rounds in one session (both from the same GetConfigs)"
    )


def call_latencies(binary, env_extra, kind, batches, page_times=None):
    home = tempfile.mkdtemp(prefix="talvane-bench-")
    with program_session(binary, env_extra, home) as (session, started):
        if page_times is not None:
            page_times.append(
                session.request("POST", "/execute/async", {"script": PAGE_TIMES, "args": [kind]}, timeout=30)
            )
        time.sleep(max(0.0, started + CALL_SETTLE_S - time.monotonic()))
        times = session.request(
            "POST",
            "/execute/async",
            {"script": BATCHES, "args": [kind, batches, CALLS_PER_BATCH]},
            timeout=120,
        )
    if not isinstance(times, list):
        raise RuntimeError(f"calls failed: {times}")
    return times


def verdict(ok):
    return "MET" if ok else "MISSED"


def script_rows(frontend):
    """The scripts' rows, measured on the built dist."""
    done = subprocess.run(
        ["node", os.path.join(frontend, "scripts", "check-bundle-size.mjs"), "--json"],
        capture_output=True,
        text=True,
        timeout=120,
    )
    try:
        sizes = json.loads(done.stdout)
    except ValueError:
        print(f"scripts: no bundle report: {done.stderr.strip()}", file=sys.stderr)
        print("row: js | the first screen's scripts, gzip | no built dist | - | <= 70 kB | MISSED | -")
        return
    first, whole = sizes["firstScreenGzip"], sizes["distBytes"]
    chunks = len(sizes["firstScreen"])
    print(
        f"row: js | the first screen's scripts, gzip ({chunks} chunks; the first chunk alone"
        f" {sizes['mainGzip'] / 1000:.1f} kB) | {first / 1000:.1f} kB vs goal {FIRST_SCREEN_GOAL_BYTES / 1000:.0f} kB"
        f" | {first / FIRST_SCREEN_GOAL_BYTES:.2f}x | <= 1.00x | {verdict(first <= FIRST_SCREEN_GOAL_BYTES)}"
        f" | one build"
    )
    print(
        f"row: dist | the whole built dist (scripts {sizes['scriptBytes'] / 1000:.1f} kB raw)"
        f" | {whole / 1000:.1f} kB vs {DIST_BYTES_BEFORE_SPLIT / 1000:.1f} kB before the split"
        f" | {whole / DIST_BYTES_BEFORE_SPLIT:.2f}x | <= 1.00x | {verdict(whole <= DIST_BYTES_BEFORE_SPLIT)}"
        f" | one build"
    )


def page_row(ours, bare):
    """The page's own paint timing, reported beside the window's frames."""

    def median_of(samples, key):
        values = [s[key] for s in samples if isinstance(s, dict) and s.get(key) is not None]
        return (statistics.median(values), len(values)) if values else (None, 0)

    fcp, n = median_of(ours, "fcp")
    screen, m = median_of(ours, "screen")
    bare, k = median_of(bare, "fcp")
    if fcp is None or screen is None or bare is None:
        print("row: page | the page's own first contentful paint | not reported by the page | - | (reported) | - | -")
        return
    print(
        f"row: page | the page's own first contentful paint, ms after navigation (first screen drawn {screen:.0f} ms)"
        f" | {fcp:.0f} ms vs bare {bare:.0f} ms | {fcp / bare:.2f}x | (reported) | -"
        f" | medians of {n} ({m}) and {k} sessions"
    )


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvane", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--first-paint", required=True)
    parser.add_argument("--pairs", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--batches", type=int, default=10)
    parser.add_argument("--frontend", help="the frontend folder whose dist/ the program embeds")
    parser.add_argument("--presets-rounds", type=int, default=7)
    parser.add_argument("--skip-calls", action="store_true", help="only the start, memory and script rows")
    parser.add_argument("--only-presets", action="store_true", help="only the presets screen row")
    args = parser.parse_args()

    if args.only_presets:
        presets_screen_row(args.talvane, args.presets_rounds)
        return
    if args.frontend:
        script_rows(args.frontend)

    samples = {"ours": [], "bare": []}  # (ms to content, PSS KiB) per start
    for pair in range(args.pairs):
        order = [("ours", args.talvane, None), ("bare", args.bare, None)]
        if pair % 2 == 1:
            order.reverse()
        for name, binary, env_extra in order:
            content, memory = start_once(args.first_paint, binary, env_extra)
            if content < 0:
                print(f"window: {name} showed no content within 30 s", file=sys.stderr)
                continue
            samples[name].append((content, memory))
    # Median start (ms) and memory (MiB) per variant that showed content.
    medians = {
        name: (statistics.median(s[0] for s in runs), statistics.median(s[1] for s in runs) / 1024)
        for name, runs in samples.items()
        if runs
    }
    counts = {name: len(runs) for name, runs in samples.items()}
    if "ours" in medians and "bare" in medians:
        (a, c), (b, d) = medians["ours"], medians["bare"]
        print(
            f"row: start | window start to first painted content | {a:.0f} ms vs bare {b:.0f} ms"
            f" | {a / b:.2f}x | <= 1.15x | {verdict(a / b <= 1.15)}"
            f" | medians of {counts['ours']} and {counts['bare']} alternated starts"
        )
        print(
            f"row: memory | PSS of the process tree 3 s after start (>= 1 s after content) | {c:.0f} MiB vs bare {d:.0f} MiB"
            f" | {c / d:.2f}x | <= 1.15x | {verdict(c / d <= 1.15)} | medians of {counts['ours']} and {counts['bare']} starts"
        )
    else:
        print("row: start | window start to first painted content | no content seen | - | <= 1.15x | MISSED | -")

    presets_screen_row(args.talvane, args.presets_rounds)
    if args.skip_calls:
        return
    # A round is one session of each, back to back; its ratio compares the
    # medians of their batches. The host's load drifts over minutes, so the
    # verdict takes the median of the rounds' ratios rather than comparing
    # sessions minutes apart.
    windows = {
        "talvane": (args.talvane, {"TALVANE_AUTOMATION": "1"}),
        "bare": (args.bare, {"BARE_AUTOMATION": "1"}),
    }
    calls = {kind: [] for kind in windows}
    pages = {kind: [] for kind in windows}
    ratios = []
    for round_ in range(args.rounds):
        order = list(windows) if round_ % 2 == 0 else list(reversed(windows))
        session = {}
        for kind in order:
            binary, env = windows[kind]
            times = call_latencies(binary, env, kind, args.batches, pages[kind])
            session[kind] = statistics.median(times)
            calls[kind].extend(times)
        ratios.append(session["talvane"] / session["bare"])
    page_row(pages["talvane"], pages["bare"])
    ours_calls, bare_calls = calls["talvane"], calls["bare"]
    a, b = statistics.median(ours_calls), statistics.median(bare_calls)
    ratio = statistics.median(ratios)
    ok = a <= 0.35 and ratio <= 1.4
    print(
        f"row: call | a trivial bridge call (ClearPacket), per call | {a:.3f} ms vs bare {b:.3f} ms"
        f" | {ratio:.2f}x | <= 0.35 ms and <= 1.4x | {verdict(ok)}"
        f" | times: medians of {len(ours_calls)} and {len(bare_calls)} batches of {CALLS_PER_BATCH} calls;"
        f" ratio: median of {len(ratios)} alternated rounds of one session each, {CALL_SETTLE_S:.0f} s"
        f" after start (rounds ranged {min(ratios):.2f}x-{max(ratios):.2f}x)"
    )


if __name__ == "__main__":
    main()
