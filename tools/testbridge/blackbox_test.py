#!/usr/bin/env python3
"""Black-box tests of talvane-testbridge: starts the real binary on a free
loopback port with a temporary preset file and talks HTTP to it.

usage: blackbox_test.py PATH/TO/talvane-testbridge [unittest options]
"""

import gzip
import http.client
import json
import os
import re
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

BINARY = None

CSP = ("default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
       "connect-src 'self'; font-src 'self'; object-src 'none'; base-uri 'none'; "
       "form-action 'none'")
BRIDGE_TAG = '<script src="/__talvane/bridge.js"></script>'
LOG_PREFIX = r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "


class TestBridge:
    """One running talvane-testbridge with its own preset file."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="testbridge-")
        self.config = os.path.join(self.dir, "configurations.json")
        self.stderr = open(os.path.join(self.dir, "stderr.log"), "w+b")
        self.process = subprocess.Popen(
            [BINARY, "--port", "0", "--config", self.config],
            stdout=subprocess.PIPE, stderr=self.stderr)
        line = self._read_line(timeout=10)
        match = re.fullmatch(r"listening on http://127\.0\.0\.1:(\d+)\n", line)
        if not match:
            self.close()
            raise AssertionError(f"unexpected first line {line!r}")
        self.port = int(match.group(1))
        self.host = f"127.0.0.1:{self.port}"

    def _read_line(self, timeout):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            return ""
        return self.process.stdout.readline().decode()

    def request(self, method, path, body=None, headers=None, address="127.0.0.1"):
        connection = http.client.HTTPConnection(address, self.port, timeout=10)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def call(self, operation, arguments, headers=None):
        body = arguments if isinstance(arguments, (str, bytes)) else json.dumps(arguments)
        status, response_headers, payload = self.request(
            "POST", "/call/" + operation, body,
            {"Content-Type": "application/json", **(headers or {})})
        if status in (200, 422):
            assert response_headers["Content-Type"] == "application/json", response_headers
            return status, json.loads(payload)
        return status, payload

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr.name, "rb") as log:
            return log.read().decode()

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class BridgeServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = TestBridge()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def call_ok(self, operation, arguments):
        status, answer = self.server.call(operation, arguments)
        self.assertEqual((status, list(answer)), (200, ["result"]), answer)
        return answer["result"]

    def call_rejected(self, operation, arguments):
        status, answer = self.server.call(operation, arguments)
        self.assertEqual((status, list(answer)), (422, ["error"]), answer)
        self.assertIsInstance(answer["error"], str)
        return answer["error"]

    # --- assets and the injected bridge ---

    def test_index_carries_bridge_script_before_page_scripts_and_csp(self):
        for path in ("/", "/index.html", "/radius", "/configs?tab=1"):
            with self.subTest(path=path):
                status, headers, body = self.server.request("GET", path)
                self.assertEqual(status, 200)
                self.assertTrue(headers["Content-Type"].startswith("text/html"))
                self.assertEqual(headers["Content-Security-Policy"], CSP)
                html = body.decode()
                self.assertEqual(html.count(BRIDGE_TAG), 1)
                first_script = html.lower().find("<script")
                self.assertEqual(html.find(BRIDGE_TAG), first_script)

    def test_assets_go_out_gzipped_once_when_accepted(self):
        # Requested twice with gzip accepted: the same compressed octets both
        # times (made once), the page still carrying the bridge tag; without
        # gzip accepted, the plain body.
        for path in ("/", "/radius"):
            with self.subTest(path=path):
                _, plain_headers, plain = self.server.request("GET", path)
                self.assertNotIn("Content-Encoding", plain_headers)
                answers = [self.server.request("GET", path, headers={"Accept-Encoding": "gzip, br"})
                           for _ in range(2)]
                for status, headers, body in answers:
                    self.assertEqual(status, 200)
                    self.assertEqual(headers.get("Content-Encoding"), "gzip")
                    self.assertEqual(gzip.decompress(body), plain)
                self.assertEqual(answers[0][2], answers[1][2])
        _, _, page = self.server.request("GET", "/")
        self.assertEqual(page.decode().count(BRIDGE_TAG), 1)

    def test_missing_asset_file_is_404(self):
        status, headers, _ = self.server.request("GET", "/assets/missing-0000.js")
        self.assertEqual(status, 404)
        self.assertEqual(headers["Content-Security-Policy"], CSP)

    def test_bridge_script_defines_one_function_per_operation(self):
        status, headers, body = self.server.request("GET", "/__talvane/bridge.js")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/javascript"))
        script = body.decode()
        self.assertIn("'talvane'", script)
        for operation, arity in [("Auth", 1), ("ClearPacket", 0), ("GetConfigs", 0),
                                 ("SaveConfig", 3), ("DeleteConfig", 2), ("ExportConfigs", 0),
                                 ("ImportConfigs", 1), ("GetTheme", 0), ("SetTheme", 1),
                                 ("GetSidebarCollapsed", 0), ("SetSidebarCollapsed", 1),
                                 ("SetWindowSize", 2)]:
            parameters = ", ".join(f"a{i}" for i in range(arity))
            self.assertIn(f'App["{operation}"] = ({parameters}) =>', script)

    @unittest.skipUnless(shutil.which("node"), "node is not installed")
    def test_bridge_script_forwards_calls_in_a_javascript_runtime(self):
        # The page's side of the transport: resolves with the result, rejects
        # with the error text as a plain string, an undefined trailing
        # argument crosses as null.
        program = r"""
const base = process.argv[1];
globalThis.window = globalThis;
const realFetch = fetch;
globalThis.fetch = (url, init) => realFetch(base + url, init);
(0, eval)(await (await realFetch(base + '/__talvane/bridge.js')).text());
const App = window.talvane.App;
const rejection = (promise) => promise.then(() => 'resolved', (e) => [typeof e, e]);
const out = {};
out.theme = await App.GetTheme();
out.cleared = await App.ClearPacket();
out.wrongType = await rejection(App.SetSidebarCollapsed('yes'));
out.setDark = await App.SetTheme('dark');
out.dark = await App.GetTheme();
await App.SetTheme();
out.afterUndefined = await App.GetTheme();
console.log(JSON.stringify(out));
"""
        result = subprocess.run(
            ["node", "--input-type=module", "-e", program, f"http://{self.server.host}"],
            capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = json.loads(result.stdout)
        self.assertEqual(out["theme"], "system")
        self.assertEqual(out["cleared"], "Package Cleared!")
        self.assertEqual(out["wrongType"][0], "string")
        self.assertTrue(out["wrongType"][1].startswith("SetSidebarCollapsed"), out)
        self.assertIsNone(out["setDark"])
        self.assertEqual(out["dark"], "dark")
        self.assertEqual(out["afterUndefined"], "system")

    # --- calls ---

    def test_operations_answer_results(self):
        self.assertEqual(self.call_ok("GetTheme", []), "system")
        self.assertEqual(self.call_ok("ClearPacket", []), "Package Cleared!")
        self.assertIs(self.call_ok("GetSidebarCollapsed", []), False)

    def test_calls_that_do_not_fit_are_rejected_and_do_not_run(self):
        cases = [
            ("GetTheme", "[1]", "GetTheme takes 0 arguments, received 1"),
            ("SetWindowSize", "[800]", "SetWindowSize takes 2 arguments, received 1"),
            ("SetSidebarCollapsed", "[true, false]",
             "SetSidebarCollapsed takes 1 arguments, received 2"),
            ("SetSidebarCollapsed", '["yes"]', None),
            ("SetWindowSize", '["800", 600]', None),
            ("SetWindowSize", "[800.5, 600]", None),
            ("SaveConfig", '["radius", 7, {}]', None),
            ("SetSidebarCollapsed", '{"collapsed": true}', None),
            ("SetSidebarCollapsed", "[true", None),
            ("SetSidebarCollapsed", "", None),
        ]
        for operation, body, text in cases:
            with self.subTest(operation=operation, body=body):
                error = self.call_rejected(operation, body)
                if text is not None:
                    self.assertEqual(error, text)
                else:
                    self.assertTrue(error.startswith(operation + ": "), error)
        # None of them ran.
        self.assertIs(self.call_ok("GetSidebarCollapsed", []), False)
        self.assertNotIn("windowWidth", self.call_ok("GetConfigs", []))

    def test_unknown_operation_is_rejected(self):
        self.assertEqual(self.call_rejected("Nope", "[]"), 'unknown operation "Nope"')
        self.assertEqual(self.call_rejected("", "[]"), 'unknown operation ""')

    def test_operation_error_text_is_passed_through(self):
        self.assertEqual(self.call_rejected("SaveConfig", ["IDP", "x", {}]),
                         "type must be 'idp', 'radius', or 'ciam'")
        self.assertEqual(self.call_rejected("SaveConfig", ["radius", "", {}]), "name is required")

    def test_unknown_keys_are_ignored(self):
        preset = {"host": "10.0.0.1", "port": 1812, "bogus": {"deep": [1]}, "Secret": "x"}
        self.assertIsNone(self.call_ok("SaveConfig", ["radius", "unknown-keys", preset]))
        stored = self.call_ok("GetConfigs", [])["radius"]["unknown-keys"]
        self.assertEqual(stored, {"host": "10.0.0.1", "port": 1812, "secret": "",
                                  "timeout": "", "retries": "", "messageAuth": False})
        # A record argument with an unknown key reaches the operation.
        self.assertEqual(self.call_rejected("Auth", [{"shared_secret": "", "bogus": 1}]),
                         "shared secret cannot be empty")

    def test_null_argument_gives_empty_value(self):
        self.assertIsNone(self.call_ok("SetTheme", ["light"]))
        self.assertEqual(self.call_ok("GetTheme", []), "light")
        self.assertIsNone(self.call_ok("SetTheme", [None]))
        self.assertEqual(self.call_ok("GetTheme", []), "system")

    def test_operation_log_lines_go_to_stderr(self):
        self.call_ok("SaveConfig", ["radius", "logged", {"host": "h", "secret": "s3cr3t-value"}])
        text = self.server.stderr_text()
        self.assertRegex(text, LOG_PREFIX + re.escape("[SaveConfig] type=radius name=logged\n"))
        self.assertNotIn("s3cr3t-value", text)

    def test_calls_overlap(self):
        # A call whose body is still on its way holds one worker; another
        # call must be answered meanwhile.
        stalled = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        try:
            stalled.sendall((f"POST /call/GetTheme HTTP/1.1\r\nHost: {self.server.host}\r\n"
                             "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n"
                             ).encode())
            time.sleep(0.2)
            self.assertEqual(self.call_ok("GetTheme", []), "system")
            stalled.sendall(b"[]")
            # Headers and body may come in separate segments: read until the body is in.
            answer = b""
            while b'{"result":"system"}' not in answer:
                chunk = stalled.recv(4096)
                if not chunk:
                    break
                answer += chunk
            self.assertIn(b'{"result":"system"}', answer)
        finally:
            stalled.close()

    def test_a_burst_of_clients_is_answered(self):
        # Browsers open many connections at once; none may be reset.
        clients = 64
        barrier = threading.Barrier(clients)
        outcomes = [None] * clients

        def client(index):
            try:
                barrier.wait(timeout=10)
                status, answer = self.server.call("GetTheme", [])
                outcomes[index] = (status, list(answer))
            except Exception as error:  # pylint: disable=broad-except
                outcomes[index] = repr(error)

        threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=30)
        self.assertEqual(outcomes, [(200, ["result"])] * clients)

    def test_deeply_nested_arguments_are_refused_and_the_server_keeps_answering(self):
        deep = "[" * 100000 + "]" * 100000
        self.assertEqual(self.call_rejected("SaveConfig", f'["radius", "deep", {deep}]'),
                         "SaveConfig: invalid JSON: nested deeper than 512 levels")
        self.assertIn(self.call_ok("GetTheme", []), ("system", "light", "dark"))

    # --- who may talk to it ---

    def test_foreign_host_or_origin_is_forbidden(self):
        port = self.server.port
        cases = [
            ({"Host": f"evil.example:{port}"}, 403),
            ({"Host": f"127.0.0.1:{port + 1}"}, 403),
            ({"Host": "127.0.0.1"}, 403),
            ({"Host": f"[::1]:{port}"}, 403),
            ({"Host": f"localhost:{port}"}, 200),
            ({"Origin": "http://evil.example"}, 403),
            ({"Origin": f"http://evil.example:{port}"}, 403),
            ({"Origin": f"https://127.0.0.1:{port}"}, 403),
            ({"Origin": "null"}, 403),
            ({"Origin": f"http://127.0.0.1:{port}"}, 200),
            ({"Origin": f"http://localhost:{port}"}, 200),
        ]
        for headers, expected in cases:
            with self.subTest(headers=headers):
                status, _ = self.server.call("SetTheme", ["forbidden"] if expected == 403
                                             else ["system"], headers)
                self.assertEqual(status, expected)
                status, _, _ = self.server.request("GET", "/", headers=headers)
                self.assertEqual(status, expected)
        self.assertEqual(self.call_ok("GetTheme", []), "system")

    def test_wrong_methods_are_refused(self):
        cases = [("GET", "/call/GetTheme", "POST"), ("PUT", "/call/SetTheme", "POST"),
                 ("POST", "/", "GET, HEAD"), ("DELETE", "/index.html", "GET, HEAD"),
                 ("OPTIONS", "/call/GetTheme", "POST"), ("POST", "/__talvane/bridge.js",
                                                         "GET, HEAD")]
        for method, path, allow in cases:
            with self.subTest(method=method, path=path):
                status, headers, _ = self.server.request(method, path, body=b"[]")
                self.assertEqual(status, 405)
                self.assertEqual(headers["Allow"], allow)

    def test_listens_on_127_0_0_1_only(self):
        # Every listening socket on our port is bound to 127.0.0.1 ...
        listeners = []
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            if not os.path.exists(table):
                continue
            with open(table) as rows:
                for row in rows.readlines()[1:]:
                    local, state = row.split()[1], row.split()[3]
                    address, port = local.rsplit(":", 1)
                    if state == "0A" and int(port, 16) == self.server.port:
                        listeners.append(address)
        self.assertEqual(listeners, ["0100007F"])
        # ... so another loopback address does not reach it.
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.2", self.server.port), timeout=5).close()


class CommandLineTest(unittest.TestCase):
    def run_binary(self, *arguments):
        return subprocess.run([BINARY, *arguments], capture_output=True, text=True, timeout=10)

    def test_bad_arguments_fail_with_usage(self):
        for arguments in [(), ("--port", "0"), ("--config", "x.json"),
                          ("--port", "70000", "--config", "x.json"),
                          ("--port", "12a", "--config", "x.json"),
                          ("--port", "0", "--config", "x.json", "--verbose", "1"),
                          ("--port",)]:
            with self.subTest(arguments=arguments):
                result = self.run_binary(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertIn("usage: talvane-testbridge --port N --config FILE", result.stderr)

    def test_help(self):
        result = self.run_binary("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("usage: talvane-testbridge --port N --config FILE", result.stdout)

    def test_busy_port_fails(self):
        server = TestBridge()
        try:
            result = self.run_binary("--port", str(server.port), "--config", server.config)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, "")
        finally:
            server.close()

    def test_sigterm_stops_cleanly(self):
        server = TestBridge()
        server.process.send_signal(signal.SIGTERM)
        self.assertEqual(server.process.wait(timeout=10), 0)
        server.close()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main()
