"""The user's log-in, the version check and the usage record through the bindings.
The log-in runs against an HTTPS server of this test on 127.0.0.1 whose certificate a
test authority signs; each engine run is a Python process of its own with a home
folder of the test's, so that a remembered log-in is seen to survive a restart."""
import http.server
import json
import os
import ssl
import stat
import subprocess
import sys
import threading
import unittest

from bindingtest import BindingTest

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

ANSWER = {
    "user_token": "tok-python.1",
    "user_token_expiration": "2030-01-01T00:00:00.000Z",
    "first_name": "Grace",
    "last_name": "Hopper",
    "user_role": "student",
    "user_email": "grace@example.org",
    "aws_key_secret": "PYTHON-FIXTURE-SECRET",
    "aws_role_id": "AROA:x:user7",
}

# What each engine process runs: the settings of the repository in the home folder,
# the HTTP service trusting the test authority, then the test's statements.
PRELUDE = """
import json, os, sys, time
import dorvask
folder, ca, base = sys.argv[1], sys.argv[2], sys.argv[3]
dorvask.SetSettingsFolder(folder)
dorvask.FileSystem.AddResourcesSearchPath(os.path.join(%r, "data"))
dorvask.ConfigManager.Init()
dorvask.ConfigManager.LoadConfig()
dorvask.ConfigManager.SetStringVariable("serviceBaseUrls", json.dumps({"login": base, "version": base}))
settings = dorvask.ConnectionSettings(10, 20)
settings.m_caFile = ca
dorvask.Service.GetInstance().Init(2, settings)
out = {}
""" % REPOSITORY


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    paths = []

    def log_message(self, *_):
        pass

    def do_POST(self):
        Handler.paths.append(self.path)
        body = json.dumps(ANSWER).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST


class OnlineTest(BindingTest):
    @classmethod
    def setUpClass(cls):
        cls.keys = __import__("tempfile").mkdtemp(prefix="veltrin-online-")
        ca_key, cls.ca = os.path.join(cls.keys, "ca.key"), os.path.join(cls.keys, "ca.pem")
        key, csr, cert = (os.path.join(cls.keys, n) for n in ("s.key", "s.csr", "s.pem"))
        ext = os.path.join(cls.keys, "s.ext")
        with open(ext, "w", encoding="utf-8") as f:
            f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        for command in (
            ["openssl", "req", "-x509", *ec, "-days", "1", "-subj", "/CN=Test-CA", "-keyout", ca_key,
             "-out", cls.ca, "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign"],
            ["openssl", "req", *ec, "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", csr],
            ["openssl", "x509", "-req", "-in", csr, "-CA", cls.ca, "-CAkey", ca_key,
             "-CAcreateserial", "-days", "1", "-extfile", ext, "-out", cert],
        ):
            subprocess.run(["timeout", "60", *command], check=True, capture_output=True)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        cls.server.socket = context.wrap_socket(cls.server.socket, server_side=True)
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()
        cls.base = "https://127.0.0.1:%d/api" % cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        __import__("shutil").rmtree(cls.keys, ignore_errors=True)

    def engine(self, statements):
        """Runs the statements in a new engine process with the test's home; its `out`."""
        environment = dict(os.environ, HOME=self.folder)
        for name in ("XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            environment.pop(name, None)
        script = PRELUDE + statements + "\nprint('RESULT ' + json.dumps(out))\n"
        done = subprocess.run(["timeout", "120", sys.executable, "-c", script, self.folder, self.ca, self.base],
                              env=environment, capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        line = [l for l in done.stdout.splitlines() if l.startswith("RESULT ")][-1]
        return json.loads(line[len("RESULT "):])

    def test_a_remembered_log_in_survives_a_restart(self):
        first = self.engine("""
auth = dorvask.UserAuthenticator()
fields = dorvask.UserAuthenticatorLoginFields()
fields.email = "grace@example.org"
fields.password = "p4ss/+word"
fields.rememberMe = True
out["result"] = auth.LogIn(fields)
out["name"] = auth.GetFirstName()
out["secret"] = auth.GetAwsTokenSecret()
""")
        self.assertEqual(first, {"result": 0, "name": "Grace", "secret": "PYTHON-FIXTURE-SECRET"})
        saved = os.path.join(self.folder, ".config", "Veltrin", "UserAuth_1_8_0.bin")
        self.assertEqual(stat.S_IMODE(os.stat(saved).st_mode), 0o600)
        with open(saved, "rb") as f:
            contents = f.read()
        self.assertNotIn(b"PYTHON-FIXTURE-SECRET", contents)
        self.assertNotIn(b"p4ss", contents)

        second = self.engine("""
auth = dorvask.UserAuthenticator()
out["logged_in"] = auth.IsLoggedIn()
out["email"] = auth.GetEmail()
out["storage"] = auth.GetUserStorageID()
credentials = auth.GetCredentials()
out["expiry"] = credentials.userTokenExpiration
""")
        self.assertEqual(second, {"logged_in": True, "email": "grace@example.org", "storage": "user7",
                                  "expiry": "2030-01-01T00:00:00.000Z"})
        self.assertTrue(any(p.startswith("/api/loginWithToken/tok-python.1/user7/") for p in Handler.paths))

    def test_version_check_and_usage_record(self):
        result = self.engine("""
checker = dorvask.VersionChecker("local")
out["local"] = checker.IsLocalBuild()
out["build"] = checker.GetBuildNumber()
for _ in range(300):
    if checker.IsUpdateAvailable() != 0:
        break
    time.sleep(0.05)
out["status"] = checker.IsUpdateAvailable()
reporter = dorvask.UsageReporter("local")
reporter.LogEvent("opened")
reporter.UpdateLogTime("grab", 1.5)
session = reporter.GetSession()
out["usage_build"] = session.buildNumber
out["upload"] = reporter.GetUploadState()
""")
        # The server answers the version request with the log-in answer: no "version".
        self.assertEqual(result, {"local": True, "build": 2147483647, "status": 1, "usage_build": -1,
                                  "upload": 0})
        self.assertFalse(os.path.exists(os.path.join(self.folder, ".local", "share", "Veltrin", "metrics.json")))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
