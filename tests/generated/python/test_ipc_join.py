"""A script joins a private room and logs in through the engine's command channel, inside a
private user and network namespace (`unshare -rn`): a room directory of the test answers
for one access code, a session server of the test holds that code, and the engine, told
the code by the script, finds the room, connects and takes a slot; a single space leaves.
A log-in service of the test, over HTTPS with a certificate a test authority signs,
accepts one token: the script's log-in with it succeeds and with another fails."""
import json
import os
import shutil
import subprocess
import sys
import unittest

from bindingtest import CHILD_FRAMES, EngineTest, make_test_authority
# The script's side, one request per run: the command channel test's own client.
from test_ipc_channel import CLIENT

# The engine, with the directory's address in its settings; each run of the script is
# driven by the engine's frames until it ends.
ENGINE = r"""
import json, subprocess, sys, time
import dorvask
base, login, ca, client_script = sys.argv[1:5]

class Sink(dorvask.LogSink):
    # Everything the engine logs, at every level, goes to the test's log file.
    def Write(self, text):
        sys.stderr.write(text if text.endswith("\n") else text + "\n")

sink = Sink()
dorvask.InstallLogSink(sink)
# The HTTP service trusts the test authority; the engine's start finds it running.
settings = dorvask.ConnectionSettings(10, 20)
settings.m_caFile = ca
dorvask.Service.GetInstance().Init(3, settings)
driver = dorvask.ExecutionDriver()
assert driver.Initialize(False) == 0
core = driver.GetApp().GetCore()
dorvask.ConfigManager.SetStringVariable("serviceBaseUrls",
                                        json.dumps({"roomDirectory": base, "login": login}))
client = core.GetMultiplayerClient()
""" + CHILD_FRAMES + r"""
def script(requests):
    process = subprocess.Popen(["timeout", "60", sys.executable, "-c", client_script,
                                json.dumps(requests)], stdout=subprocess.PIPE, text=True)
    frames(lambda: process.poll() is not None, 70)
    lines = [l for l in process.communicate()[0].splitlines()
             if not l.startswith("<<end") and not l.startswith("Attempting")]
    return lines

out = {}
out["unknown"] = script([[6, "zzz999\0"]])
out["join"] = script([[6, "abc123\tmore\0"]])
out["connected"] = frames(lambda: client.GetState() == 2 and client.GetUserId() >= 1, 20)
out["slot"] = client.GetUserId()
out["leave"] = script([[6, " \0"]])
out["left"] = frames(lambda: client.GetState() == 0, 10)
out["log in"] = script([[9, "tok-abc.123 user42\0"], [9, "tok-wrong user42 admin7\0"]])
auth = core.GetUserAuthenticator()
out["admin"] = auth.GetAdminID()
print("ROOM " + json.dumps(out), flush=True)
driver.Close()
dorvask.InstallLogSink(None)
"""

# Inside the namespace: the directory and the server, then the engine.
ROOM = r"""
import http.server, json, os, ssl, subprocess, sys, threading
import dorvask
engine, client_script, home, ca, cert, key = sys.argv[1:7]
hash_ = dorvask.StateProcessorRegister.GetProcessorHash()
asked, logins = [], []
ANSWER = {"user_token": "tok-abc.123", "user_token_expiration": "2030-01-01T00:00:00.000Z",
          "first_name": "Ada", "last_name": "L", "user_role": "student",
          "user_email": "ada@example.org", "aws_key_secret": "S", "aws_role_id": "AROA:x:user42"}

class Answering(http.server.BaseHTTPRequestHandler):
    # Keeps each path asked in `seen` and answers with the (status, body) of `answer`.
    protocol_version = "HTTP/1.1"
    def log_message(self, *_):
        pass
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.seen.append(self.path)
        status, body = self.answer(self.path)
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    do_GET = do_POST

class Login(Answering):
    seen = logins
    def answer(self, path):
        if path.startswith("/api/loginWithToken/tok-abc.123/user42/"):
            return 200, json.dumps(ANSWER).encode()
        return 401, b""

class Directory(Answering):
    seen = asked
    def answer(self, path):
        if path == "/dir/serverApp/findPrivateInstance/abc123/":
            return 200, json.dumps({"public_ip": "127.0.0.1", "instance_id": "i-9",
                                    "region": "here", "usercount": 0,
                                    "proc_hash": hash_}).encode()
        return 404, b""

secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Login)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
secure.socket = context.wrap_socket(secure.socket, server_side=True)
threading.Thread(target=secure.serve_forever, daemon=True).start()
login = "https://127.0.0.1:%d/api" % secure.server_address[1]

directory = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Directory)
threading.Thread(target=directory.serve_forever, daemon=True).start()
server = dorvask.MultiplayerServer()
server.SetAccessCode("abc123")
server.Run("private room")
base = "http://127.0.0.1:%d/dir" % directory.server_address[1]
try:
    with open(os.path.join(home, "engine.log"), "w") as log:
        done = subprocess.run(["timeout", "150", sys.executable, "-u", "-c", engine, base,
                               login, ca, client_script], stdout=subprocess.PIPE, stderr=log,
                              text=True, env=dict(os.environ, HOME=home))
finally:
    server.Stop()
    directory.shutdown()
    secure.shutdown()
# What the engine printed joins what it logged, for the test to read.
with open(os.path.join(home, "engine.log"), "a") as log:
    log.write(done.stdout)
room = [l for l in done.stdout.splitlines() if l.startswith("ROOM ")]
out = json.loads(room[-1][5:]) if room else {}
out["asked"] = asked
out["logins"] = logins
out["engine exit"] = done.returncode
print(json.dumps(out))
"""


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class JoinThroughTheCommandChannel(EngineTest):
    def test_a_script_joins_a_private_room_leaves_it_and_logs_in_with_a_token(self):
        if not shutil.which("unshare") or not shutil.which("ip"):
            self.skipTest("unshare and ip are needed for a private network namespace")
        home = os.path.join(self.folder, "engine")
        os.makedirs(home)
        ca, cert, key = make_test_authority(self.folder)
        run = subprocess.run(
            ["timeout", "200", "unshare", "-rn", "sh", "-c",
             'ip link set lo up && exec "$0" -c "$@"', sys.executable, ROOM, ENGINE, CLIENT, home,
             ca, cert, key],
            capture_output=True, text=True, cwd=self.work)
        whole = ""
        if os.path.isfile(os.path.join(home, "engine.log")):
            with open(os.path.join(home, "engine.log"), errors="replace") as f:
                whole = f.read()
        log = whole[-3000:]
        self.assertEqual(run.returncode, 0, run.stderr[-3000:] + log)
        out = json.loads(run.stdout.splitlines()[-1])
        self.assertEqual(out.get("engine exit"), 0, log)
        self.assertEqual(out["unknown"], ["Could not find a server with access code: zzz999"])
        self.assertEqual(out["join"], ["Connecting to the selected server."])
        self.assertTrue(out["connected"], "the engine joins the room the directory named" + log)
        self.assertGreaterEqual(out["slot"], 1)
        self.assertEqual(out["leave"], ["Disconnecting from multiplayer server."])
        self.assertTrue(out["left"])
        self.assertEqual(out["log in"], ["Authentication has succeeded.",
                                         "Authentication has failed."])
        self.assertEqual(len(out["logins"]), 2)
        self.assertEqual(out["admin"], "admin7", "stored whatever the log-in's result")
        # The token is never written to the engine's log.
        self.assertIn("Running command 9 of the command channel.", whole)
        self.assertNotIn("tok-abc.123", whole)
        # The directory is asked for each code; a space is no code and is not sent.
        self.assertEqual(out["asked"], ["/dir/serverApp/findPrivateInstance/zzz999/",
                                        "/dir/serverApp/findPrivateInstance/abc123/"])


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
