"""A small W3C WebDriver client for WebKitWebDriver, enough to drive the
program's real window: sessions, navigation, scripts, elements, keys and
screenshots; and the process helpers the window tests and the window
benchmark share."""

import base64
import json
import os
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request

# W3C WebDriver's key of an element reference, and the keys it types.
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
CONTROL, RELEASE, BACKSPACE = "\ue009", "\ue000", "\ue003"
SELECT_ALL_AND_DELETE = CONTROL + "a" + RELEASE + BACKSPACE
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def process_tree(root):
    """The pid `root` and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces: the fields after it start past ")".
        ppid = int(stat[stat.rfind(")") + 2 :].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


class WebDriverError(Exception):
    pass


class WebDriver:
    def __init__(self, env, log_path, run_as=()):
        """Starts WebKitWebDriver with `env`; `run_as` is a command prefix
        (such as setpriv) that runs it, and the programs it starts, as
        another user."""
        self.port = free_port()
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(
            [*run_as, "WebKitWebDriver", f"--port={self.port}"],
            env=env,
            stdout=self.log,
            stderr=subprocess.STDOUT,
            start_new_session=True,
        )
        if not wait_until(self._ready, 15):
            self.stop()
            raise WebDriverError("WebKitWebDriver did not start")

    def _ready(self):
        try:
            return self.request("GET", "/status").get("ready", False)
        except (OSError, WebDriverError):
            return False

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.port}{path}",
            data=data,
            method=method,
            headers={"Content-Type": "application/json; charset=utf-8"},
        )
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                answer = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as e:
            raise WebDriverError(f"{method} {path}: {e.code} {e.read()[:500]!r}") from None
        return answer.get("value")

    def new_session(self, binary):
        """A session of the program `binary`. Wait for its start page
        (Session.wait_for_start_page) before navigating elsewhere."""
        capabilities = {
            "capabilities": {
                "alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": []}}
            }
        }
        value = self.request("POST", "/session", capabilities)
        return Session(self, value["sessionId"])

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()


class Session:
    # Calls one operation through the page's bridge object and reports how
    # the promise settled, with the type of a rejection's reason.
    CALL = """
        const [op, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
        window.talvane.App[op](...args).then(
          (value) => done({resolved: true, value: value === undefined ? '<undefined>' : value}),
          (reason) => done({resolved: false, type: typeof reason, reason: String(reason)}));
    """

    def __init__(self, driver, session_id):
        self.driver = driver
        self.base = f"/session/{session_id}"

    def request(self, method, path="", body=None, timeout=60):
        return self.driver.request(method, self.base + path, body, timeout)

    def navigate(self, url):
        self.request("POST", "/url", {"url": url})

    def url(self):
        return self.request("GET", "/url")

    def title(self):
        return self.request("GET", "/title")

    def execute(self, script, *args):
        return self.run_script("/execute/sync", script, args)

    def execute_async(self, script, *args):
        return self.run_script("/execute/async", script, args)

    def run_script(self, path, script, args, attempts=50):
        # A navigation still under way (the program's own first load can land after
        # the session's) unloads the page under the script: run it again on the new one.
        for attempt in range(attempts):
            try:
                return self.request("POST", path, {"script": script, "args": list(args)})
            except WebDriverError as e:
                if "no such frame" not in str(e) or attempt == attempts - 1:
                    raise
                time.sleep(0.1)
                self.wait_for_bridge()

    def call(self, op, *args):
        return self.execute_async(self.CALL, op, list(args))

    def elements(self, xpath):
        # A node the query found can leave the page before WebKitWebDriver
        # hands it over ("stale element reference"): the page was changing, so
        # ask again.
        for attempt in range(3):
            try:
                found = self.request("POST", "/elements", {"using": "xpath", "value": xpath})
                return [element[ELEMENT] for element in found]
            except WebDriverError as e:
                if "stale element reference" not in str(e) or attempt == 2:
                    raise

    def wait_for_element(self, xpath, timeout=30):
        found = wait_until(lambda: self.elements(xpath), timeout)
        if not found:
            raise WebDriverError(f"no element {xpath} within {timeout} s")
        return found[0]

    def click(self, element):
        self.request("POST", f"/element/{element}/click", {})

    def send_keys(self, element, text):
        self.request("POST", f"/element/{element}/value", {"text": text})

    def property(self, element, name):
        return self.request("GET", f"/element/{element}/property/{name}")

    def rendered_text(self, element):
        # WebKitWebDriver's element text is empty inside overflow: hidden (as
        # text cut with an ellipsis is): read what the page renders instead.
        return self.execute("return arguments[0].innerText;", {ELEMENT: element})

    def wait_until_still(self, timeout=30):
        """Waits until the fonts are in and no transition or animation runs,
        so that a screenshot shows the page as it stays."""
        still = lambda: self.execute(
            "return document.fonts.status === 'loaded' && document.getAnimations().length === 0;"
        )
        return wait_until(still, timeout)

    def save_screenshot(self, path):
        png = base64.b64decode(self.request("GET", "/screenshot"))
        if png[:8] != PNG_SIGNATURE:
            raise WebDriverError("the screenshot is not a PNG image")
        with open(path, "wb") as f:
            f.write(png)

    def page_says(self, script):
        """What `script` returns, or False while a navigation under way unloads
        the page under it."""
        try:
            return self.request("POST", "/execute/sync", {"script": script, "args": []})
        except WebDriverError as e:
            if "no such frame" in str(e):
                return False
            raise

    def wait_for_bridge(self, timeout=30):
        return wait_until(
            lambda: self.page_says(
                "return document.readyState === 'complete' && !!(window.talvane && window.talvane.App);"
            ),
            timeout,
        )

    def wait_for_start_page(self, timeout=60):
        """Waits until the page the program opens by itself has loaded. A
        navigation asked for while that page still loads can be answered as
        done once the start page's load ends, before the new page replaces it."""
        loaded = lambda: self.page_says(
            "return location.href.startsWith('talvane://app/') && document.readyState === 'complete';"
        )
        if not wait_until(loaded, timeout):
            raise WebDriverError(f"the start page did not load within {timeout} s")

    def delete(self):
        self.request("DELETE")
