#!/usr/bin/env python3
"""Tests of the Debian package as a user gets it, run under Xvfb (xvfb-run -a).

The package built by `make package` is checked by lintian and unpacked into a
scratch root (dpkg-deb -x). The installed program is started from that root's
usr/bin, a folder its user cannot write, as an unprivileged user whose home is
a temporary folder ("nobody" when the test runs as root). A preset saved
through the real window must land, sealed, in that user's configuration
folder, and nothing beside the program.

Usage: package_test.py --build build/release [--artifacts DIR]
(TALVANE_ARTIFACTS overrides --artifacts.)
"""

import argparse
import glob
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from webdriver import SELECT_ALL_AND_DELETE, WebDriver, WebDriverError, process_tree, wait_until  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = ""
ARTIFACTS = ""
START_URL = "talvane://app/"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128)
UNPRIVILEGED = ("nobody", "nogroup")
OTHER_USER = (61234, 61234)  # a user id with no account: only its home tells where it keeps files


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(talvane VERSION ([0-9.]+)", f.read())[1]


def package_file():
    """The newest talvane package in the build folder."""
    found = glob.glob(os.path.join(BUILD, "talvane_*.deb"))
    if not found:
        raise unittest.SkipTest(f"no talvane_*.deb in {BUILD}: run make package")
    return max(found, key=os.path.getmtime)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class PackageContentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = package_file()

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_lintian_finds_no_errors(self):
        if shutil.which("lintian") is None:
            self.fail("lintian is not installed (scripts/setup.sh installs it)")
        report = run(["lintian", "--fail-on", "error", "--info", "--display-info", self.deb])
        with open(os.path.join(ARTIFACTS, "lintian.txt"), "w") as f:
            f.write(report.stdout + report.stderr)
        errors = [line for line in report.stdout.splitlines() if line.startswith("E: ")]
        self.assertEqual(errors, [])
        # Built with Debian's hardening flags (dpkg-buildflags): FORTIFY, BIND_NOW, RELRO, PIE.
        hardening = [line for line in report.stdout.splitlines() if re.match(r"[EWI]: \S+: hardening-", line)]
        self.assertEqual(hardening, [])
        self.assertEqual(report.returncode, 0, report.stdout + report.stderr)

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "talvane")
        self.assertEqual(self.field("Version"), project_version())
        # Computed from the linked libraries by dpkg-shlibdeps, not listed by hand.
        depends = self.field("Depends")
        for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libc6"):
            self.assertRegex(depends, rf"(^|, ){re.escape(library)}( |,|$)", depends)

    def test_desktop_files_are_in_place(self):
        listing = run(["dpkg-deb", "-c", self.deb]).stdout
        names = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        expected = {
            "/usr/bin/talvane",
            "/usr/bin/talvane-cli",
            "/usr/share/bash-completion/completions/talvane-cli",
            "/usr/share/man/man1/talvane-cli.1.gz",
            "/usr/share/applications/talvane.desktop",
            "/usr/share/metainfo/org.talvane.Talvane.metainfo.xml",
            "/usr/share/man/man1/talvane.1.gz",
            "/usr/share/doc/talvane/copyright",
            "/usr/share/doc/talvane/changelog.gz",
        }
        expected |= {f"/usr/share/icons/hicolor/{s}x{s}/apps/talvane.png" for s in ICON_SIZES}
        self.assertEqual(expected - names, set())
        self.assertEqual([n for n in names if "configurations.json" in n], [])

    def test_desktop_entry_metainfo_and_manual_page_are_valid(self):
        with tempfile.TemporaryDirectory(prefix="talvane-unpacked-") as root:
            run(["dpkg-deb", "-x", self.deb, root]).check_returncode()
            share = os.path.join(root, "usr", "share")
            checks = [
                ("desktop-file-validate", os.path.join(share, "applications", "talvane.desktop")),
                (
                    "appstreamcli validate --no-net",
                    os.path.join(share, "metainfo", "org.talvane.Talvane.metainfo.xml"),
                ),
            ]
            for tool, path in checks:
                with self.subTest(tool=tool):
                    if shutil.which(tool.split()[0]) is None:
                        self.skipTest(f"{tool.split()[0]} is not installed")
                    check = run([*tool.split(), path])
                    self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            for size in ICON_SIZES:
                icon = os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps")
                with open(os.path.join(icon, "talvane.png"), "rb") as f:
                    header = f.read(24)
                self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(
                    (int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")),
                    (size, size),
                )
            page = run(
                ["man", "-l", "-P", "cat", os.path.join(share, "man", "man1", "talvane.1.gz")],
                env={**os.environ, "MANWIDTH": "80"},
            )
            if page.returncode == 0:
                self.assertIn(project_version(), page.stdout)
                self.assertIn("~/.config/talvane/configurations.json", page.stdout)
            page = run(
                ["man", "-l", "-P", "cat", os.path.join(share, "man", "man1", "talvane-cli.1.gz")],
                env={**os.environ, "MANWIDTH": "80"},
            )
            if page.returncode == 0:
                words = " ".join(page.stdout.split())  # justified lines hold runs of spaces
                self.assertIn("EXIT STATUS", words)
                self.assertIn("No usable answer", words)


class InstalledProgramTest(unittest.TestCase):
    """The installed program run by an ordinary user of the machine."""

    DIALOG = '//*[@role="dialog"]'

    def setUp(self):
        deb = package_file()
        self.root = tempfile.mkdtemp(prefix="talvane-root-")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.chmod(self.root, 0o755)
        run(["dpkg-deb", "-x", deb, self.root]).check_returncode()
        self.bin = os.path.join(self.root, "usr", "bin")
        self.program = os.path.join(self.bin, "talvane")
        # A system folder: no user may write it (root aside, who is not used).
        os.chmod(self.bin, 0o555)
        self.addCleanup(os.chmod, self.bin, 0o755)

    def make_user(self, user, group):
        """A user of the machine (when the test runs as root) with a fresh,
        private home: (home, command prefix running as that user, environment)."""
        home = tempfile.mkdtemp(prefix="talvane-user-")
        self.addCleanup(shutil.rmtree, home, True)
        run_as = ()
        if os.geteuid() == 0:
            shutil.chown(home, user, group)
            run_as = ("setpriv", f"--reuid={user}", f"--regid={group}", "--clear-groups", "--")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "LANG": "C.UTF-8",
            "DISPLAY": os.environ["DISPLAY"],
            "TALVANE_AUTOMATION": "1",
        }
        # The X server's cookie (xvfb-run keeps it in a folder of its user's).
        if os.environ.get("XAUTHORITY"):
            cookie = os.path.join(home, ".Xauthority")
            shutil.copyfile(os.environ["XAUTHORITY"], cookie)
            if os.geteuid() == 0:
                shutil.chown(cookie, user, group)
            env["XAUTHORITY"] = cookie
        return home, run_as, env

    def start_session(self, user, log_name):
        home, run_as, env = user
        driver = WebDriver(env, os.path.join(ARTIFACTS, log_name), run_as=run_as)
        self.addCleanup(driver.stop)
        session = driver.new_session(self.program)
        self.addCleanup(self.delete_session, session)
        session.wait_for_start_page()
        return session

    @staticmethod
    def delete_session(session):
        try:
            session.delete()
        except (OSError, WebDriverError):
            pass

    def fill(self, session, label, text):
        field = session.wait_for_element(
            f'{self.DIALOG}//*[@id = {self.DIALOG}//label[normalize-space()="{label}"]/@for]'
        )
        session.send_keys(field, SELECT_ALL_AND_DELETE)
        session.send_keys(field, text)
        self.assertEqual(session.property(field, "value"), text, f"the {label} field")

    def test_preset_saved_in_the_window_lands_sealed_in_the_users_config_folder(self):
        secret = "package-test-secret"
        user = self.make_user(*UNPRIVILEGED)
        home = user[0]
        session = self.start_session(user, "webdriver-package.log")
        session.navigate(START_URL + "configs")
        self.assertTrue(session.wait_for_bridge(), "the bridge object never appeared")
        session.click(session.wait_for_element('//*[@role="tab"][normalize-space()="RADIUS"]'))
        session.click(session.wait_for_element('//button[normalize-space()="Add RADIUS Preset"]'))
        self.fill(session, "Preset Name", "Installed")
        self.fill(session, "Host", "127.0.0.1")
        self.fill(session, "Secret", secret)
        session.click(session.wait_for_element(f'{self.DIALOG}//button[normalize-space()="Save"]'))
        session.wait_for_element('//li[@data-preset="Installed"]')
        self.assertTrue(session.wait_until_still(), "the page kept animating")
        session.save_screenshot(os.path.join(ARTIFACTS, "package-configs.png"))

        folder = os.path.join(home, ".config", "talvane")
        preset_file = os.path.join(folder, "configurations.json")
        self.assertTrue(os.path.exists(preset_file), f"no preset file in {folder}")
        self.assertEqual(
            sorted(os.listdir(self.bin)), ["talvane", "talvane-cli"], "a file was written beside the program"
        )
        self.assertEqual(mode_of(preset_file), 0o600)
        self.assertEqual(mode_of(folder), 0o700)
        self.assertEqual(os.stat(preset_file).st_uid, os.stat(home).st_uid)
        with open(preset_file) as f:
            text = f.read()
        stored = json.loads(text)["radius"]["Installed"]
        self.assertEqual(stored["host"], "127.0.0.1")
        self.assertTrue(stored["secret"].startswith("protected:v1:"), stored["secret"])
        self.assertNotIn(secret, text, "the secret is stored in clear")
        key = os.path.join(home, ".local", "share", "talvane", "keys", "protection.key")
        self.assertEqual(mode_of(key), 0o600)
        configs = session.call("GetConfigs")["value"]
        self.assertEqual(configs["radius"]["Installed"]["secret"], secret)

        # talvane-cli, installed beside the window, reads the same file with the same key.
        _, run_as, env = user
        listed = run([*run_as, os.path.join(self.bin, "talvane-cli"), "presets", "list", "--json"], env=env)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        found = json.loads(listed.stdout)
        self.assertEqual(found["file"], preset_file)
        self.assertEqual((found["radius"], found["unreadableSecrets"]), (["Installed"], {}))
        self.assertNotIn(secret, listed.stdout + listed.stderr)

        # Another user of the same installed program has presets of their own.
        other = self.make_user(*OTHER_USER)
        other_session = self.start_session(other, "webdriver-package-other.log")
        other_session.navigate(START_URL)
        self.assertTrue(other_session.wait_for_bridge(), "the bridge object never appeared")
        self.assertEqual(other_session.call("GetConfigs")["value"]["radius"], {})
        self.assertEqual(other_session.call("SetTheme", "dark")["resolved"], True)
        with open(os.path.join(other[0], ".config", "talvane", "configurations.json")) as f:
            self.assertEqual(json.load(f)["theme"], "dark")
        with open(preset_file) as f:
            self.assertNotIn("theme", json.load(f), "the other user's change reached this file")

    def test_page_storage_is_the_users_alone_and_the_window_fits_the_screen(self):
        user = self.make_user(*UNPRIVILEGED)
        home = user[0]
        # A size saved on a larger screen, or by hand.
        config = os.path.join(home, ".config", "talvane")
        os.makedirs(config, mode=0o700)
        with open(os.path.join(config, "configurations.json"), "w") as f:
            json.dump({"windowWidth": 100000, "windowHeight": 50000}, f)
        # A cache folder an earlier version left open to all.
        cache = os.path.join(home, ".cache", "talvane")
        os.makedirs(cache)
        os.chmod(cache, 0o755)
        if os.geteuid() == 0:
            for path in (
                os.path.join(home, ".config"),
                config,
                os.path.join(config, "configurations.json"),
                os.path.join(home, ".cache"),
                cache,
            ):
                shutil.chown(path, *UNPRIVILEGED)
        session = self.start_session(user, "webdriver-package-private.log")
        session.navigate(START_URL)
        self.assertTrue(session.wait_for_bridge(), "the bridge object never appeared")

        # WebKit's storage of the page: the folders WebKit fills (with its own
        # modes) are the user's alone, so everything in them is.
        for base in (os.path.join(home, ".local", "share", "talvane"), cache):
            self.assertTrue(os.path.isdir(base), f"{base} was not created")
            self.assertEqual(mode_of(base), 0o700, base)
            self.assertEqual(os.stat(base).st_uid, os.stat(home).st_uid, base)

        width, height, screen_width, screen_height = session.execute(
            "return [window.outerWidth, window.outerHeight, screen.availWidth, screen.availHeight];"
        )
        self.assertLessEqual(width, screen_width)
        self.assertLessEqual(height, screen_height)

    def test_process_memory_is_kept_from_the_users_other_processes(self):
        """Its secrets and unsealing key reach no core dump and no other process
        of the user: the kernel then gives the files of its /proc entry to root.
        Started as users start it, without test automation (which keeps the
        memory readable for the benchmarks' measures)."""
        home, run_as, env = self.make_user(*UNPRIVILEGED)
        env = {name: value for name, value in env.items() if name != "TALVANE_AUTOMATION"}
        program = subprocess.Popen(
            [*run_as, self.program],
            env=env,
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(ARTIFACTS, "package-private.log"), "w"),
        )
        self.addCleanup(program.wait)
        self.addCleanup(lambda: [os.kill(pid, 9) for pid in process_tree(program.pid)])

        def started():
            tree = process_tree(program.pid)
            mains = [pid for pid in tree if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(self.program)]
            # Its web process comes long after the first lines of main.
            web = [pid for pid in tree if os.path.realpath(f"/proc/{pid}/exe").endswith("/WebKitWebProcess")]
            return mains if mains and web else None

        mains = wait_until(started, 30)
        self.assertTrue(mains, "the program's window never started")
        with open(f"/proc/{mains[0]}/status") as f:
            uid = int(next(line for line in f if line.startswith("Uid:")).split()[1])
        self.assertEqual(uid, os.stat(home).st_uid, "the program runs as its user")
        self.assertEqual(os.stat(f"/proc/{mains[0]}/status").st_uid, 0, "the process is dumpable")


def main():
    global BUILD, ARTIFACTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--artifacts", default="build/artifacts")
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    ARTIFACTS = os.path.abspath(os.environ.get("TALVANE_ARTIFACTS") or args.artifacts)
    os.makedirs(ARTIFACTS, exist_ok=True)
    if not os.environ.get("DISPLAY"):
        sys.exit("package_test.py: run under xvfb-run -a (no DISPLAY)")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
