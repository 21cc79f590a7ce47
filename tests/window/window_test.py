#!/usr/bin/env python3
"""Real-window tests of the Talvane program, run under Xvfb (xvfb-run -a).

WebKitWebDriver drives the real window of a temporary copy of the program
(so the preset file beside it is a temporary one) through the script bridge;
a normal run is checked for listening sockets, window title and size; a run
without a display must fail with status 2 and an error text. The Configs
screen is used as a user would, with element clicks and typed keys, and the
RADIUS screen sends one request to a FreeRADIUS server started on loopback;
their screenshots are kept in the artifacts folder.

Usage: window_test.py --binary build/backend/talvane [--artifacts DIR]
                      [--radius-testkit build/tools/radiustestkit/talvane-radius-testkit]
(TALVANE_ARTIFACTS overrides --artifacts.)
"""

import argparse
import json
import re
import os
import queue
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from webdriver import (
    ELEMENT,
    SELECT_ALL_AND_DELETE,
    WebDriver,
    WebDriverError,
    free_port,
    process_tree,
    wait_until,
)

BINARY = ""
ARTIFACTS = ""
RADIUS_TESTKIT = ""
FAKE_CIAM = ""
FAKE_IDP = ""
START_URL = "talvane://app/"
# xwininfo: 0x200001 "Talvane": ("talvane" "Talvane")  1280x800+0+0  +0+0
WINDOW_LINE = re.compile(r'^(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)[+-]')
EXPECTED_CSP = (
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; font-src 'self'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'"
)


# ---- processes and their sockets ------------------------------------------


def listening_sockets(pids):
    """Listening TCP sockets ("addr:port" in hex) held open by any of `pids`.

    Each process is matched against the TCP tables of its own network
    namespace, so a sandboxed helper process cannot hide a listener."""
    found = []
    for pid in pids:
        try:
            inodes = set()
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    link = os.readlink(f"/proc/{pid}/fd/{fd}")
                except OSError:
                    continue
                if link.startswith("socket:["):
                    inodes.add(link[8:-1])
            for table in ("tcp", "tcp6"):
                with open(f"/proc/{pid}/net/{table}") as f:
                    next(f)
                    for row in f:
                        fields = row.split()
                        if fields[3] == "0A" and fields[9] in inodes:  # 0A: LISTEN
                            found.append(f"pid {pid} {table} {fields[1]}")
        except (OSError, StopIteration):
            continue
    return found


def top_level_windows():
    """(title, width, height, id) of the X server's top-level windows, or
    None when xwininfo is not installed."""
    if shutil.which("xwininfo") is None:
        return None
    out = subprocess.run(
        ["xwininfo", "-root", "-children"], capture_output=True, text=True, timeout=10
    ).stdout
    windows = []
    for line in out.splitlines():
        match = WINDOW_LINE.match(line.strip())
        if match:
            windows.append((match[2], int(match[3]), int(match[4]), match[1]))
    return windows


def window_properties(window_id):
    return subprocess.run(
        ["xprop", "-id", window_id, "WM_CLASS", "WM_NORMAL_HINTS", "_NET_WM_ICON"],
        capture_output=True,
        text=True,
        timeout=10,
    ).stdout


def install_copy(directory):
    """A copy of the program in `directory`, so its preset file lands there."""
    path = os.path.join(directory, "talvane")
    shutil.copy2(BINARY, path)
    return path


def private_environment(home):
    env = dict(os.environ)
    for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        env[name] = os.path.join(home, name.lower())
    env.pop("TALVANE_AUTOMATION", None)
    return env


class FreeRadiusPeer:
    """A FreeRADIUS server with the RADIUS test kit's lab users (alice is
    accepted with "Hello, alice") on a free loopback port; it stops with the
    kit, which also stops when its input closes."""

    def __init__(self, secret):
        self.process = subprocess.Popen(
            [RADIUS_TESTKIT, "freeradius", "--secret", secret, "--lab-policy"],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        line = self.process.stdout.readline() if ready else ""
        match = re.search(r"listening on udp 127\.0\.0\.1:(\d+)", line)
        if not match:
            self.stop()
            raise RuntimeError(f"the FreeRADIUS peer did not start: {line}{self.process.stderr.read()}")
        self.port = int(match[1])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


class LoopbackFake:
    """A fake peer of ours (tools/fake-*) on a free loopback port. It prints
    "listening on URL" and maybe more lines first, and serves until its
    standard input closes."""

    def __init__(self, command, scheme):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        # A thread reads the output: select() cannot see lines already buffered.
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line) for line in self.process.stdout], daemon=True).start()
        line = self.readline(timeout=10)
        match = re.search(rf"listening on {scheme}://127\.0\.0\.1:(\d+)", line)
        if not match:
            self.stop()
            raise RuntimeError(f"{command[0]} did not start: {line!r}")
        self.port = int(match.group(1))

    def readline(self, timeout=0.2):
        """Its next output line, or "" when none comes within `timeout`."""
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return ""

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class SilentUdpPeer:
    """A loopback UDP socket that reads requests and never answers."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]

    def close(self):
        self.socket.close()


# ---- tests --------------------------------------------------------------------


class AutomatedWindowTestCase(unittest.TestCase):
    """One automated window for the whole class, on a copy of the program in a
    folder of its own (starting one takes ~1 s)."""

    HOME_PREFIX = "talvane-window-"
    WEBDRIVER_LOG = "webdriver.log"
    INITIAL_PRESETS = None  # written beside the copy before it starts
    FIRST_URL = None  # opened once the session is up
    EXTRA_ENV = {}  # added to the window's environment

    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix=cls.HOME_PREFIX)
        cls.binary = install_copy(cls.home)
        cls.preset_file = os.path.join(cls.home, "configurations.json")
        if cls.INITIAL_PRESETS is not None:
            with open(cls.preset_file, "w") as f:
                json.dump(cls.INITIAL_PRESETS, f)
        env = private_environment(cls.home)
        env["TALVANE_AUTOMATION"] = "1"
        env.update(cls.EXTRA_ENV)
        cls.driver = WebDriver(env, os.path.join(ARTIFACTS, cls.WEBDRIVER_LOG))
        try:
            cls.session = cls.driver.new_session(cls.binary)
            cls.session.wait_for_start_page()
            if cls.FIRST_URL:
                cls.session.navigate(cls.FIRST_URL)
        except Exception:
            cls.driver.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.session.delete()
        except (OSError, WebDriverError):
            pass
        cls.driver.stop()
        shutil.rmtree(cls.home, ignore_errors=True)

    def field(self, label):
        return self.session.wait_for_element(f'//*[@id = //label[normalize-space()="{label}"]/@for]')

    def choose(self, label, option):
        """Picks `option` in the list the label names, and waits for the list to close."""
        session = self.session
        picker = f'//button[contains(@aria-labelledby, //label[normalize-space()="{label}"]/@id)]'
        session.click(session.wait_for_element(picker))
        session.click(session.wait_for_element(f'//*[@role="option"][normalize-space()="{option}"]'))
        self.assertTrue(
            wait_until(lambda: option in session.rendered_text(session.elements(picker)[0]), 10),
            f"{option} was not picked",
        )
        self.assertTrue(wait_until(lambda: not session.elements('//*[@role="option"]'), 10), "the list stayed open")


class RealWindowTest(AutomatedWindowTestCase):
    """The embedded page, the bridge and the lock-down in the real window."""

    FIRST_URL = START_URL

    def setUp(self):
        if not str(self.session.url()).startswith(START_URL):
            self.session.navigate(START_URL)
        self.assertTrue(self.session.wait_for_bridge(), "the bridge object never appeared")

    def app_pids(self):
        return [
            pid
            for pid in process_tree(self.driver.process.pid)
            if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(self.binary)
        ]

    def test_page_is_served_from_the_embedded_assets(self):
        self.assertEqual(self.session.title(), "Talvane")
        answer = self.session.execute_async(
            """
            const done = arguments[arguments.length - 1];
            const probe = async (path) => {
              const r = await fetch(path);
              return {status: r.status, type: r.headers.get('content-type'),
                      csp: r.headers.get('content-security-policy')};
            };
            Promise.all(['/', '/radius', '/assets/missing.js', '/favicon.ico'].map(probe))
              .then(done, (e) => done(String(e)));
            """
        )
        root, route, missing_asset, missing_file = answer
        self.assertEqual(root["status"], 200)
        self.assertTrue(str(root["type"]).startswith("text/html"), answer)
        self.assertEqual(root["csp"], EXPECTED_CSP)
        self.assertEqual(route["status"], 200)
        self.assertEqual(missing_asset["status"], 404)
        self.assertEqual(missing_file["status"], 404)

    def test_history_route_loads_the_page(self):
        self.session.navigate(START_URL + "radius")
        self.assertEqual(self.session.url(), START_URL + "radius")
        self.assertTrue(self.session.wait_for_bridge())
        self.assertEqual(self.session.title(), "Talvane")

    def test_calls_resolve_with_results_and_reject_with_text(self):
        cases = [
            ("GetTheme", [], {"resolved": True, "value": "system"}),
            ("ClearPacket", [], {"resolved": True, "value": "Package Cleared!"}),
            ("GetSidebarCollapsed", [], {"resolved": True, "value": False}),
        ]
        for op, args, expected in cases:
            with self.subTest(op=op):
                self.assertEqual(self.session.call(op, *args), expected)

        rejected = self.session.call("SetSidebarCollapsed", "yes")
        self.assertFalse(rejected["resolved"])
        self.assertEqual(rejected["type"], "string")
        self.assertIn("SetSidebarCollapsed", rejected["reason"])

        unserialisable = self.session.execute_async(
            """
            const done = arguments[arguments.length - 1];
            window.talvane.App.SetTheme(10n).then(
              () => done('resolved'), (reason) => done(typeof reason));
            """
        )
        self.assertEqual(unserialisable, "string")

    def test_saved_preset_lands_in_the_file_beside_the_program(self):
        preset = {
            "host": "127.0.0.1",
            "port": 1812,
            "secret": "window-test-secret",
            "timeout": "5",
            "retries": "3",
            "messageAuth": False,
        }
        self.assertEqual(
            self.session.call("SaveConfig", "radius", "window test", preset),
            {"resolved": True, "value": None},
        )
        with open(self.preset_file) as f:
            text = f.read()
        saved = json.loads(text)
        self.assertEqual(saved["radius"]["window test"]["host"], "127.0.0.1")
        self.assertEqual(saved["radius"]["window test"]["port"], 1812)
        self.assertNotIn("window-test-secret", text, "a secret is stored in clear")
        configs = self.session.call("GetConfigs")
        self.assertTrue(configs["resolved"])
        self.assertEqual(configs["value"]["radius"]["window test"], preset)

    def test_calls_overlap_on_workers(self):
        peer = SilentUdpPeer()
        try:
            order = self.session.execute_async(
                """
                const [port, done] = [arguments[0], arguments[arguments.length - 1]];
                const order = [];
                const slow = window.talvane.App.Auth({radiusHost: '127.0.0.1', port: String(port),
                    shared_secret: 'window-test', username: 'u', password: 'p',
                    timeout: '2', retries: '1'}).then(() => order.push('auth'), () => order.push('auth'));
                const fast = window.talvane.App.GetTheme().then(() => order.push('theme'));
                const started = Date.now();
                Promise.all([slow, fast]).then(() => done({order, ms: Date.now() - started}));
                """,
                peer.port,
            )
        finally:
            peer.close()
        if order["ms"] < 1000:
            self.skipTest("Auth answered at once: no slow call to overlap with")
        self.assertEqual(order["order"], ["theme", "auth"])

    def test_reload_with_a_call_pending_is_safe(self):
        peer = SilentUdpPeer()
        try:
            self.session.execute(
                """
                window.talvane.App.Auth({radiusHost: '127.0.0.1', port: String(arguments[0]),
                    shared_secret: 'window-test', username: 'u', password: 'p',
                    timeout: '1', retries: '1'}).catch(() => {});
                for (let i = 0; i < 10; i++) window.talvane.App.GetTheme();
                window.talvaneBeforeReload = true;
                setTimeout(() => location.reload(), 0);
                """,
                peer.port,
            )
            # Until the new page commits, the old one still answers with its bridge.
            reloaded = lambda: self.session.page_says(
                "return !window.talvaneBeforeReload && document.readyState === 'complete' && !!(window.talvane && window.talvane.App);"
            )
            self.assertTrue(wait_until(reloaded, 15), "the page was not reloaded")
            self.assertEqual(self.session.call("GetTheme"), {"resolved": True, "value": "system"})
            time.sleep(1.5)  # the stale Auth answer arrives for the old page
            self.assertEqual(self.session.call("ClearPacket")["value"], "Package Cleared!")
        finally:
            peer.close()

    def test_navigation_away_and_new_windows_are_refused(self):
        self.session.execute(
            """
            window.open('talvane://app/');
            window.open('https://example.invalid/');
            location.href = 'https://example.invalid/';
            """
        )
        time.sleep(0.5)
        self.assertTrue(self.session.url().startswith(START_URL))
        handles = self.session.request("GET", "/window/handles")
        self.assertEqual(len(handles), 1)
        for target in ("file:///etc/passwd", "talvane://elsewhere/", "data:text/html,x"):
            with self.subTest(target=target):
                self.session.execute("location.href = arguments[0];", target)
                time.sleep(0.3)
                self.assertTrue(self.session.url().startswith(START_URL))

    def test_window_has_its_size_and_an_inspector_only_under_automation(self):
        rect = self.session.request("GET", "/window/rect")
        self.assertEqual((rect["width"], rect["height"]), (1280, 800))
        # WebDriver reaches the program through the inspector server: the
        # socket check of the normal run must be able to see such a listener.
        pids = self.app_pids()
        self.assertTrue(pids, "the program started by WebKitWebDriver was not found")
        self.assertTrue(listening_sockets(process_tree(pids[0])))

    def test_zz_screenshot(self):
        self.assertTrue(self.session.wait_for_bridge())
        self.assertTrue(self.session.wait_until_still(), "the page kept loading or animating")
        self.session.save_screenshot(os.path.join(ARTIFACTS, "window.png"))


class ConfigsScreenTest(AutomatedWindowTestCase):
    """The Configs screen used as a user would, in a window whose preset file
    holds the dark theme before the program starts."""

    HOME_PREFIX = "talvane-configs-"
    WEBDRIVER_LOG = "webdriver-configs.log"
    INITIAL_PRESETS = {"idp": {}, "radius": {}, "ciam": {}, "theme": "dark"}
    CONFIGS_URL = START_URL + "configs"
    DIALOG = '//*[@role="dialog"]'
    # Records script errors and policy violations from the moment it runs.
    WATCH_PROBLEMS = """
        window.talvaneTestProblems = [];
        const note = (text) => window.talvaneTestProblems.push(text);
        addEventListener('securitypolicyviolation',
                         (e) => note(`policy: ${e.violatedDirective} ${e.blockedURI}`));
        addEventListener('error', (e) => note(`error: ${e.message}`));
        addEventListener('unhandledrejection', (e) => note(`rejection: ${e.reason}`));
    """
    # Rendered widths of one text in a font family at several weights.
    TEXT_WIDTHS = """
        const [families, weights, done] = [arguments[0], arguments[1], arguments[2]];
        document.fonts.ready.then(() => {
          const widths = {};
          for (const family of families) {
            widths[family] = weights.map((weight) => {
              const span = document.createElement('span');
              span.style.cssText = `font: ${weight} 24px ${family}; white-space: nowrap`;
              span.textContent = 'Manage saved configuration presets';
              document.body.append(span);
              const width = span.getBoundingClientRect().width;
              span.remove();
              return width;
            });
          }
          done(widths);
        });
    """

    def setUp(self):
        self.session.navigate(self.CONFIGS_URL)
        self.assertTrue(self.session.wait_for_bridge(), "the bridge object never appeared")
        self.session.execute(self.WATCH_PROBLEMS)
        self.session.wait_for_element('//h1[normalize-space()="Configs"]')

    def read_preset_file(self):
        with open(self.preset_file) as f:
            return f.read()

    def frame_is_dark(self):
        return self.session.execute("return document.documentElement.classList.contains('dark');")

    def wait_for_frame(self, dark):
        return wait_until(lambda: self.frame_is_dark() == dark, 15)

    def dialog_field(self, label):
        """The control of the dialog that the label names, found as a user finds it."""
        return self.session.wait_for_element(
            f'{self.DIALOG}//*[@id = {self.DIALOG}//label[normalize-space()="{label}"]/@for]'
        )

    def fill(self, label, text):
        field = self.dialog_field(label)
        self.session.send_keys(field, SELECT_ALL_AND_DELETE)
        self.session.send_keys(field, text)
        self.assertEqual(self.session.property(field, "value"), text, f"the {label} field")

    def assert_no_page_problems(self):
        self.assertEqual(self.session.execute("return window.talvaneTestProblems;"), [])

    def test_frame_shows_the_theme_stored_in_the_preset_file(self):
        if self.session.execute("return matchMedia('(prefers-color-scheme: dark)').matches;"):
            self.skipTest("the desktop prefers dark: the stored theme would not show")
        self.assertTrue(self.wait_for_frame(dark=True), "the stored dark theme is not applied")
        self.assertEqual(
            self.session.execute("return getComputedStyle(document.documentElement).colorScheme;"),
            "dark",
        )
        self.assertEqual(json.loads(self.read_preset_file())["theme"], "dark")

    def test_text_is_drawn_in_the_embedded_variable_font(self):
        faces = self.session.execute_async(
            """
            const done = arguments[arguments.length - 1];
            document.fonts.ready.then(() => done({
              status: document.fonts.status,
              body: getComputedStyle(document.body).fontFamily,
              loaded: [...document.fonts].filter((face) => face.status === 'loaded')
                                         .map((face) => face.family.replaceAll('"', '')),
            }));
            """
        )
        self.assertEqual(faces["status"], "loaded")
        self.assertTrue(faces["body"].startswith('"Inter Variable"'), faces)
        self.assertIn("Inter Variable", faces["loaded"], "the woff2 font did not load")

        weights = [300, 400, 550, 700]
        widths = self.session.execute_async(
            self.TEXT_WIDTHS, ['"Inter Variable"', '"No Such Font"'], weights
        )
        inter, fallback = widths['"Inter Variable"'], widths['"No Such Font"']
        self.assertNotEqual(inter, fallback, "text is drawn in the fallback font")
        # Only a variable font gives a weight between two named ones its own width.
        self.assertEqual(inter, sorted(set(inter)), f"weights: {dict(zip(weights, inter))}")

    def test_preset_added_in_the_dialog_lands_in_the_file_with_its_secret_sealed(self):
        session = self.session
        secret = "smoke-window-secret"
        session.click(session.wait_for_element('//*[@role="tab"][normalize-space()="RADIUS"]'))
        session.click(session.wait_for_element('//button[normalize-space()="Add RADIUS Preset"]'))
        session.wait_for_element(f'{self.DIALOG}//h2[normalize-space()="Add RADIUS Preset"]')

        self.fill("Preset Name", "Smoke RADIUS")
        self.fill("Host", "127.0.0.1")
        self.fill("Port", "1645")
        self.fill("Secret", secret)
        # A time-out the backend would refuse is named under its field and
        # keeps Save off until it is mended.
        self.fill("Timeout", "0")
        refusal = (
            f'{self.DIALOG}//p[normalize-space()='
            '"Enter a whole number of seconds from 1 to 600, or leave it empty"]'
        )
        session.wait_for_element(refusal)
        save = session.wait_for_element(f'{self.DIALOG}//button[normalize-space()="Save"]')
        self.assertTrue(session.property(save, "disabled"), "Save is on with a refused time-out")
        self.fill("Timeout", "5")
        self.assertTrue(
            wait_until(lambda: not session.elements(refusal), 15), "the refusal stayed"
        )
        self.assertFalse(session.property(save, "disabled"), "Save stayed off")
        switch = self.dialog_field("Require Message Authenticator")
        session.click(switch)
        self.assertEqual(session.property(switch, "ariaChecked"), "true")
        self.assertTrue(session.wait_until_still(), "the dialog kept animating")
        session.save_screenshot(os.path.join(ARTIFACTS, "window-configs-dialog.png"))

        session.click(session.wait_for_element(f'{self.DIALOG}//button[normalize-space()="Save"]'))
        self.assertTrue(
            wait_until(lambda: not session.elements(self.DIALOG), 15), "the dialog stayed open"
        )
        card = session.wait_for_element('//li[@data-preset="Smoke RADIUS"]')
        self.assertEqual(session.rendered_text(card).split(), ["Smoke", "RADIUS", "127.0.0.1:1645"])
        self.assertNotIn(secret, session.execute("return document.body.innerText;"))

        text = self.read_preset_file()
        saved = json.loads(text)
        stored = saved["radius"]["Smoke RADIUS"]
        expected = {"host": "127.0.0.1", "port": 1645, "timeout": "5", "retries": "3"}
        self.assertEqual(
            {key: value for key, value in stored.items() if key != "secret"},
            {**expected, "messageAuth": True},
        )
        self.assertTrue(stored["secret"].startswith("protected:v1:"), stored["secret"])
        self.assertNotIn(secret, text, "the secret is stored in clear")
        self.assertEqual(saved["theme"], "dark", "saving a preset lost the stored theme")
        configs = session.call("GetConfigs")
        self.assertEqual(configs["value"]["radius"]["Smoke RADIUS"]["secret"], secret)

        self.assertTrue(session.wait_until_still(), "the page kept animating")
        session.save_screenshot(os.path.join(ARTIFACTS, "window-configs.png"))
        self.assert_no_page_problems()

    def test_theme_toggle_applies_and_stores_each_theme(self):
        self.assertTrue(self.wait_for_frame(dark=True))
        toggle = self.session.wait_for_element('//button[@aria-label="Toggle theme"]')
        for theme in ("light", "dark"):
            with self.subTest(theme=theme):
                self.session.click(toggle)
                self.assertTrue(self.wait_for_frame(dark=theme == "dark"))
                stored = lambda: json.loads(self.read_preset_file()).get("theme") == theme
                self.assertTrue(wait_until(stored, 15), f"the {theme} theme was not stored")
                if theme == "light":
                    self.assertTrue(self.session.wait_until_still(), "the page kept animating")
                    self.session.save_screenshot(os.path.join(ARTIFACTS, "window-configs-light.png"))
        self.assert_no_page_problems()


class PresetOrderTest(AutomatedWindowTestCase):
    """Every list of presets in the window is in ascending byte order of the
    names, the order of the record's keys, on every visit: a reply that crosses
    the bridge as an object loses its members' order on the way to the page."""

    HOME_PREFIX = "talvane-order-"
    WEBDRIVER_LOG = "webdriver-order.log"
    # Written in an order that is not the stored one; byte order puts digits
    # before capitals before "_" before small letters before non-ASCII. (A
    # page object lists names that are array indices, such as "9", first and
    # by number whatever the order it was given.)
    NAMES = ["zeta", "Beta", "10 lab", "9 lab", "alpha", "_x", "\u00fcber", "Alpha", "b", "a2"]
    EXPECTED = sorted(NAMES, key=lambda name: name.encode())
    INITIAL_PRESETS = {
        "idp": {n: {"host": "idp.example", "realm": "R", "appId": "i", "appKey": "k", "timeout": "30"} for n in NAMES},
        "radius": {n: {"host": "127.0.0.1", "port": 1812, "secret": "s", "timeout": "5", "retries": "1"} for n in NAMES},
        "ciam": {n: {"host": "https://ciam.example", "port": 443, "tenant": "t", "workspace": "w",
                     "clientId": "c", "clientSecret": "s"} for n in NAMES},
    }
    VISITS = 5
    LISTED = """
        return [...document.querySelectorAll(`[aria-label="${arguments[0]} presets"] li[data-preset]`)]
          .map((item) => item.getAttribute('data-preset'));
    """

    def listed(self, kind):
        names = lambda: self.session.execute(self.LISTED, kind)
        wait_until(lambda: len(names()) == len(self.NAMES), 15)
        return names()

    def test_lists_keep_the_order_of_the_keys_on_every_visit(self):
        session = self.session
        for visit in range(self.VISITS):
            with self.subTest(visit=visit):
                session.navigate(START_URL + "configs")
                self.assertTrue(session.wait_for_bridge())
                keys = session.execute_async(
                    """
                    const done = arguments[arguments.length - 1];
                    window.talvane.App.GetConfigs().then(
                      (c) => done([c.idp, c.radius, c.ciam].map((m) => Object.keys(m))), (e) => done(String(e)));
                    """
                )
                self.assertEqual(keys, [self.EXPECTED] * 3)
                for tab, kind in (("IDP", "IDP"), ("RADIUS", "RADIUS"), ("CIAM", "CIAM")):
                    session.click(session.wait_for_element(f'//*[@role="tab"][normalize-space()="{tab}"]'))
                    self.assertEqual(self.listed(kind), self.EXPECTED, f"the {kind} list")

                session.navigate(START_URL + "radius")
                self.assertTrue(session.wait_for_bridge())
                picker = session.wait_for_element('//button[@aria-haspopup="listbox"]')
                session.click(picker)
                options = lambda: [
                    session.rendered_text(option).strip()
                    for option in session.elements('//*[@role="option"]')
                ]
                wait_until(lambda: len(options()) == len(self.NAMES), 15)
                self.assertEqual(options(), self.EXPECTED, "the RADIUS screen's picker")


def visible_windows(name):
    """Ids of the mapped windows whose title matches the regular expression."""
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", name],
        capture_output=True,
        text=True,
        timeout=10,
    )
    return found.stdout.split()


def answer_dialog(title, *keys):
    """Waits for the desktop dialog titled `title` and types `keys` into it
    (xdotool key names, or ("type", text))."""
    found = wait_until(lambda: visible_windows(f"^{title}$"), 15)
    if not found:
        raise AssertionError(f"no dialog {title!r} appeared")
    window = found[-1]
    # Give the dialog its content and focus before it is typed into.
    time.sleep(0.5)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
    for key in keys:
        if isinstance(key, tuple):
            subprocess.run(["xdotool", "type", "--delay", "20", key[1]], check=True, timeout=30)
        else:
            subprocess.run(["xdotool", "key", key], check=True, timeout=10)
    if not wait_until(lambda: not visible_windows(f"^{title}$"), 15):
        raise AssertionError(f"the dialog {title!r} stayed open")


class ExportImportTest(AutomatedWindowTestCase):
    """Export saves through GTK's save dialog (in the user's download folder,
    under the suggested name) and the page says where the file went or that
    nothing was saved; Import reads the file its input is given."""

    HOME_PREFIX = "talvane-export-"
    WEBDRIVER_LOG = "webdriver-export.log"
    INITIAL_PRESETS = {
        "idp": {"prod": {"host": "idp.example", "realm": "R", "appId": "i", "appKey": "app-k3y", "timeout": "30"}},
        "radius": {"lab": {"host": "127.0.0.1", "port": 1812, "secret": "radius-s3cret", "timeout": "5",
                           "retries": "1", "messageAuth": False}},
        "ciam": {},
        "theme": "dark",
    }
    STATUS = '//*[@role="status"]'

    @classmethod
    def setUpClass(cls):
        if shutil.which("xdotool") is None:
            raise unittest.SkipTest("xdotool is not installed: the desktop dialogs cannot be answered")
        super().setUpClass()
        cls.downloads = os.path.join(cls.home, "Downloads")
        os.makedirs(cls.downloads)
        config_home = os.path.join(cls.home, "xdg_config_home")
        os.makedirs(config_home, exist_ok=True)
        with open(os.path.join(config_home, "user-dirs.dirs"), "w") as f:
            f.write(f'XDG_DOWNLOAD_DIR="{cls.downloads}"\n')

    def setUp(self):
        self.session.navigate(START_URL + "configs")
        self.assertTrue(self.session.wait_for_bridge())
        self.session.wait_for_element('//li[@data-preset="prod"]')

    def button(self, name):
        return self.session.wait_for_element(f'//button[normalize-space()="{name}"]')

    def status(self):
        found = self.session.elements(self.STATUS)
        return self.session.rendered_text(found[0]).strip() if found else ""

    def wait_for_status(self, text):
        self.assertTrue(wait_until(lambda: self.status() == text, 15), f"status {self.status()!r}, want {text!r}")

    def test_export_saves_where_the_dialog_says_and_cancel_saves_nothing(self):
        note = self.session.rendered_text(self.session.wait_for_element('//*[@id="export-secrets-note"]'))
        self.assertIn("secrets in clear text", note)

        cases = [
            ("Export", "configurations.json", {"app-k3y", "radius-s3cret"}, set()),
            ("Export without secrets", "configurations-without-secrets.json", set(), {"app-k3y", "radius-s3cret"}),
        ]
        for button, name, present, absent in cases:
            with self.subTest(button=button):
                path = os.path.join(self.downloads, name)
                self.session.click(self.button(button))
                answer_dialog("Save File", "Return")
                self.wait_for_status(f"Saved to {path}")
                with open(path) as f:
                    text = f.read()
                exported = json.loads(text)
                self.assertEqual(exported["theme"], "dark")
                self.assertEqual(list(exported["radius"]), ["lab"])
                for secret in present:
                    self.assertIn(secret, text)
                for secret in absent:
                    self.assertNotIn(secret, text)
                self.assertEqual(os.stat(path).st_mode & 0o777, 0o600, "a file of secrets open to others")

        before = sorted(os.listdir(self.downloads))
        self.session.click(self.button("Export"))
        answer_dialog("Save File", "Escape")
        self.wait_for_status("Export cancelled: nothing was saved.")
        self.assertEqual(sorted(os.listdir(self.downloads)), before)

    def test_import_reads_the_file_handed_to_the_file_input(self):
        # Under automation WebKit hands the file input what WebDriver types into
        # it instead of opening GTK's chooser, so the chooser itself is not run.
        picked = os.path.join(self.home, "picked.json")
        preset = {"host": "10.9.9.9", "port": 1645, "secret": "imported", "timeout": "5", "retries": "2",
                  "messageAuth": True}
        with open(picked, "w") as f:
            json.dump({"radius": {"from-file": preset}}, f)
        file_input = self.session.wait_for_element('//input[@type="file"]')
        self.session.send_keys(file_input, picked)
        self.session.click(self.session.wait_for_element('//*[@role="tab"][normalize-space()="RADIUS"]'))
        self.session.wait_for_element('//li[@data-preset="from-file"]')
        configs = self.session.call("GetConfigs")["value"]
        self.assertEqual(configs["radius"]["from-file"], preset)


class RadiusScreenTest(AutomatedWindowTestCase):
    """One Access-Request from the RADIUS screen, used as a user would, to a
    FreeRADIUS server on loopback through the real bridge."""

    HOME_PREFIX = "talvane-radius-"
    WEBDRIVER_LOG = "webdriver-radius.log"
    SECRET = "window-radius-shared-secret"
    PRESET = "Lab FreeRADIUS"

    @classmethod
    def setUpClass(cls):
        if not RADIUS_TESTKIT:
            raise unittest.SkipTest("no --radius-testkit given: the RADIUS screen is not run")
        cls.peer = FreeRadiusPeer(cls.SECRET)
        cls.addClassCleanup(cls.peer.stop)
        preset = {
            "host": "127.0.0.1",
            "port": cls.peer.port,
            "secret": cls.SECRET,
            "timeout": "5",
            "retries": "1",
            "messageAuth": False,
        }
        cls.INITIAL_PRESETS = {"idp": {}, "radius": {cls.PRESET: preset}, "ciam": {}}
        super().setUpClass()

    def test_accept_from_freeradius_is_shown(self):
        session = self.session
        session.navigate(START_URL + "radius")
        self.assertTrue(session.wait_for_bridge(), "the bridge object never appeared")
        session.wait_for_element('//h1[normalize-space()="RADIUS"]')

        self.choose("Configuration", self.PRESET)
        session.send_keys(self.field("Username"), "alice")
        session.send_keys(self.field("Password"), "alice-password")
        session.click(session.wait_for_element('//button[normalize-space()="Submit"]'))

        kind = '//*[@data-testid="result-kind"][normalize-space()="Access-Accept"]'
        session.wait_for_element(kind, timeout=20)
        answer = session.wait_for_element('//textarea[@id = //label[starts-with(normalize-space(), "Response:")]/@for]')
        self.assertEqual(session.property(answer, "value"), "Hello, alice")
        self.assertEqual(session.property(self.field("State"), "value"), "")
        self.assertNotIn(self.SECRET, session.execute("return document.body.innerText;"))

        self.assertTrue(session.wait_until_still(), "the page kept animating")
        session.save_screenshot(os.path.join(ARTIFACTS, "window-radius.png"))


class PageStorageTest(unittest.TestCase):
    def test_page_local_storage_survives_a_restart(self):
        home = tempfile.mkdtemp(prefix="talvane-storage-")
        self.addCleanup(shutil.rmtree, home, True)
        binary = install_copy(home)
        env = private_environment(home)
        env["TALVANE_AUTOMATION"] = "1"
        driver = WebDriver(env, os.path.join(ARTIFACTS, "webdriver-storage.log"))
        self.addCleanup(driver.stop)

        first = driver.new_session(binary)
        first.wait_for_start_page()
        first.navigate(START_URL)
        self.assertTrue(first.wait_for_bridge())
        first.execute("localStorage.setItem('talvane-window-test', 'kept');")
        first.delete()  # closes the window: the program ends

        second = driver.new_session(binary)
        second.wait_for_start_page()
        second.navigate(START_URL)
        self.assertTrue(second.wait_for_bridge())
        kept = second.execute("return localStorage.getItem('talvane-window-test');")
        second.delete()
        self.assertEqual(kept, "kept")
        self.assertTrue(os.path.isdir(os.path.join(env["XDG_DATA_HOME"], "talvane")))


class NormalRunTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="talvane-normal-")
        self.binary = install_copy(self.home)
        self.env = private_environment(self.home)

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self, env, binary=None):
        process = subprocess.Popen(
            [binary or self.binary],
            env=env,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            start_new_session=True,
        )
        self.addCleanup(self.stop, process)
        return process

    @staticmethod
    def stop(process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        process.stderr.close()

    def test_normal_run_has_its_window_and_no_listening_socket(self):
        with open(os.path.join(self.home, "configurations.json"), "w") as f:
            json.dump({"windowWidth": 1000, "windowHeight": 700}, f)
        # Either inspector variable would make WebKit listen: the program
        # must drop them.
        self.env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{free_port()}"
        self.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = f"127.0.0.1:{free_port()}"
        process = self.start(self.env)

        talvane = lambda: [w for w in (top_level_windows() or []) if w[0] == "Talvane"]
        if top_level_windows() is None:
            print("xwininfo missing (x11-utils): window title, size and icon not checked")
        else:
            sized = lambda: [w for w in talvane() if w[1:3] == (1000, 700)]
            window = wait_until(sized, 15)
            self.assertTrue(window, f"no 1000x700 window titled Talvane: {talvane()}")
            window_id = window[0][3]
            # GTK sets the size hints in steps while it maps the window.
            wait_until(lambda: "minimum size" in window_properties(window_id), 30)
            properties = window_properties(window_id)
            self.assertIn('"talvane"', properties)
            self.assertIn("minimum size: 640 by 600", properties)
            self.assertIn("Icon (64 x 64)", properties)
        # The web process comes after the program's own set-up, inspector server included.
        web_process = lambda: any(
            os.path.realpath(f"/proc/{pid}/exe").endswith("/WebKitWebProcess") for pid in process_tree(process.pid)
        )
        self.assertTrue(wait_until(web_process, 30), "no web process started")
        self.assertIsNone(process.poll(), "the program ended on its own")
        self.assertEqual(listening_sockets(process_tree(process.pid)), [])

    def test_normal_run_draws_the_interface(self):
        # Outside test automation the view draws without GPU compositing, a
        # path the driven tests never take: its own frames must show the
        # screen, not a blank view or the frame alone. Text with antialiasing
        # makes many distinct colours; an empty content pane has a handful.
        if shutil.which("import") is None or top_level_windows() is None:
            self.skipTest("imagemagick or x11-utils missing")
        self.start(self.env)
        # GTK's 10x10 group leader window carries the title too.
        talvane = lambda: [w for w in (top_level_windows() or []) if w[0] == "Talvane" and w[1] > 100]
        window = wait_until(talvane, 15)
        self.assertTrue(window, "no window titled Talvane")
        shot = os.path.join(ARTIFACTS, "window-normal-run.png")

        def content_pane_colours():
            # The window is looked up for every grab: GTK may first make a
            # window of 200x200 that it then replaces, and a grab of a window
            # that has gone hangs. A grab that hangs is given up and tried again.
            current = talvane()
            if not current:
                return 0
            try:
                subprocess.run(["import", "-window", current[0][3], shot], capture_output=True, timeout=5)
            except subprocess.TimeoutExpired:
                return 0
            # Right of the 224 px navigation pane.
            counted = subprocess.run(
                ["convert", shot, "-crop", "+240+0", "-format", "%k", "info:"],
                capture_output=True,
                text=True,
                timeout=20,
            ).stdout
            return int(counted) if counted.isdigit() else 0

        self.assertTrue(
            wait_until(lambda: content_pane_colours() >= 32, 20), f"no screen drawn: see {shot}"
        )

    def test_a_second_start_presents_the_running_window_and_ends(self):
        # A size of its own tells the window from the ones GTK makes on the way.
        with open(os.path.join(self.home, "configurations.json"), "w") as f:
            json.dump({"windowWidth": 1000, "windowHeight": 700}, f)
        first = self.start(self.env)
        talvane = lambda: [w for w in (top_level_windows() or []) if w[0] == "Talvane" and w[1:3] == (1000, 700)]
        self.assertTrue(wait_until(talvane, 30), "the first start shows no window")
        time.sleep(1)
        before = talvane()
        second = subprocess.run(
            [self.binary], env=self.env, capture_output=True, text=True, timeout=30
        )
        self.assertEqual(second.returncode, 0, second.stderr)
        time.sleep(1)
        self.assertIsNone(first.poll(), "the running program ended")
        self.assertEqual(talvane(), before, "a second window was opened")

    def test_a_copy_beside_another_preset_file_opens_its_own_window(self):
        self.start(self.env)
        talvane = lambda: [w for w in (top_level_windows() or []) if w[0] == "Talvane" and w[1] > 100]
        self.assertTrue(wait_until(talvane, 15), "the first start shows no window")
        other = tempfile.mkdtemp(prefix="talvane-normal-other-")
        self.addCleanup(shutil.rmtree, other, True)
        second = self.start(self.env, install_copy(other))
        self.assertTrue(wait_until(lambda: len(talvane()) == 2, 15), f"windows: {talvane()}")
        self.assertIsNone(second.poll(), "the second copy handed over and ended")

    def test_without_a_display_exits_with_status_2(self):
        env = dict(self.env)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        run = subprocess.run([self.binary], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 2)
        self.assertIn("display", run.stderr)

    def test_any_argument_prints_one_line_on_the_program_and_its_presets(self):
        # With or without a display: no window opens, no preset file is made.
        preset_file = os.path.join(os.path.dirname(self.binary), "configurations.json")
        for args in (["--help"], ["-h"], ["--version"], ["something", "else"]):
            with self.subTest(args=args):
                run = subprocess.run(
                    [self.binary, *args], env=self.env, capture_output=True, text=True, timeout=30
                )
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr, "")
                lines = run.stdout.splitlines()
                self.assertEqual(len(lines), 1, run.stdout)
                self.assertIn("test tool for RADIUS servers, IdP appliances and CIAM services", lines[0])
                self.assertTrue(lines[0].endswith(f"Presets: {preset_file}"), lines[0])
                self.assertFalse(os.path.exists(preset_file))


class CiamScreenTest(AutomatedWindowTestCase):
    """One liveness probe from the CIAM screen, used as a user would, against
    the loopback fake CIAM service (plain HTTP, so no test CA is involved)."""

    HOME_PREFIX = "talvane-ciam-"
    WEBDRIVER_LOG = "webdriver-ciam.log"

    @classmethod
    def setUpClass(cls):
        if not FAKE_CIAM or not os.path.exists(FAKE_CIAM):
            raise unittest.SkipTest("no fake CIAM service (--fake-ciam)")
        cls.fake = LoopbackFake([FAKE_CIAM], "http")
        cls.addClassCleanup(cls.fake.stop)
        cls.fake_port = cls.fake.port
        super().setUpClass()

    def test_alive_probe_shows_the_answer(self):
        session = self.session
        session.navigate(START_URL + "ciam")
        self.assertTrue(session.wait_for_bridge(), "the bridge object never appeared")
        # The fake's expected tenant, workspace and client credentials.
        preset = {
            "host": "http://127.0.0.1",
            "port": self.fake_port,
            "tenant": "acme",
            "workspace": "main",
            "clientId": "client-id",
            "clientSecret": "s3cr&t =/+\u00fc",
        }
        self.assertTrue(session.call("SaveConfig", "ciam", "Fake CIAM", preset)["resolved"])
        session.navigate(START_URL + "ciam")
        self.assertTrue(session.wait_for_bridge())
        session.wait_for_element('//h1[normalize-space()="CIAM"]')
        self.choose("Configuration", "Fake CIAM")
        submit = session.wait_for_element('//button[normalize-space()="Submit"]')
        self.assertTrue(wait_until(lambda: session.property(submit, "disabled") is False, 15))
        session.click(submit)
        kind = session.wait_for_element('//*[@data-testid="result-kind"]')
        self.assertTrue(wait_until(lambda: session.rendered_text(kind) == "ok", 15), "no ok answer")
        text = session.property(session.wait_for_element("//textarea"), "value")
        self.assertTrue(text.startswith("200 "), text)
        self.assertNotIn("s3cr&t", session.execute("return document.body.innerText;"))


class IdpScreenTest(AutomatedWindowTestCase):
    """One signed request from the IdP screen, used as a user would, against
    the loopback fake appliance. The window trusts the fake's test CA only
    through the test-only variables, which apply under automation alone."""

    HOME_PREFIX = "talvane-idp-"
    WEBDRIVER_LOG = "webdriver-idp.log"
    APP_ID = "app-1"
    APP_KEY_HEX = "00112233445566778899aabbccddeeff"

    @classmethod
    def setUpClass(cls):
        if not FAKE_IDP or not os.path.exists(FAKE_IDP):
            raise unittest.SkipTest("no fake IdP appliance (--fake-idp)")
        cls.fake = LoopbackFake([FAKE_IDP, "--app-id", cls.APP_ID, "--app-key-hex", cls.APP_KEY_HEX], "https")
        cls.addClassCleanup(cls.fake.stop)
        cls.fake_port = cls.fake.port
        ca = cls.fake.readline(timeout=10)
        if not ca.startswith("ca "):
            raise RuntimeError(f"the fake IdP appliance named no CA: {ca!r}")
        cls.EXTRA_ENV = {"TALVANE_TEST_IDP_PORT": str(cls.fake_port), "TALVANE_TEST_IDP_CA": ca[3:].strip()}
        super().setUpClass()

    def received(self):
        """The requests the fake has reported so far (one line each)."""
        lines = iter(self.fake.readline, "")
        return [json.loads(line[len("received ") :]) for line in lines if line.startswith("received ")]

    def test_validate_password_is_signed_and_answered(self):
        session = self.session
        session.navigate(START_URL + "idp")
        self.assertTrue(session.wait_for_bridge(), "the bridge object never appeared")
        preset = {"host": "127.0.0.1", "realm": "corp", "appId": self.APP_ID, "appKey": self.APP_KEY_HEX, "timeout": "10"}
        self.assertTrue(session.call("SaveConfig", "idp", "Fake IdP", preset)["resolved"])
        session.navigate(START_URL + "idp")
        self.assertTrue(session.wait_for_bridge())
        session.wait_for_element('//h1[normalize-space()="IDP"]')
        self.choose("Configuration", "Fake IdP")
        self.choose("Request Type", "Validate Password")
        session.send_keys(self.field("Username"), "alice")
        session.send_keys(self.field("Password"), "pw-1")
        submit = session.wait_for_element('//button[normalize-space()="Submit"]')
        self.assertTrue(wait_until(lambda: session.property(submit, "disabled") is False, 15))
        session.click(submit)
        kind = session.wait_for_element('//*[@data-testid="result-kind"]')
        self.assertTrue(wait_until(lambda: session.rendered_text(kind) == "success", 15), "no successful answer")

        [seen] = self.received()
        self.assertEqual(f"{seen['method']} {seen['path']}", "POST /corp/api/v1/auth")
        self.assertEqual(seen["problems"], [], "the fake refused the signature")
        self.assertIn('"token":"pw-1"', seen["body"])
        self.assertNotIn("pw-1", session.execute("return document.body.innerText;"))
        self.assertTrue(session.wait_until_still(), "the page kept animating")
        session.save_screenshot(os.path.join(ARTIFACTS, "window-idp.png"))


def main():
    global BINARY, ARTIFACTS, RADIUS_TESTKIT, FAKE_CIAM, FAKE_IDP
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--artifacts", default="build/artifacts")
    parser.add_argument("--radius-testkit", default="")
    parser.add_argument("--fake-ciam", default="")
    parser.add_argument("--fake-idp", default="")
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    RADIUS_TESTKIT = os.path.abspath(args.radius_testkit) if args.radius_testkit else ""
    FAKE_CIAM = os.path.abspath(args.fake_ciam) if args.fake_ciam else ""
    FAKE_IDP = os.path.abspath(args.fake_idp) if args.fake_idp else ""
    ARTIFACTS = os.path.abspath(os.environ.get("TALVANE_ARTIFACTS") or args.artifacts)
    os.makedirs(ARTIFACTS, exist_ok=True)
    if not os.environ.get("DISPLAY"):
        sys.exit("window_test.py: run under xvfb-run -a (no DISPLAY)")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
