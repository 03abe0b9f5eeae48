"""A script joins a private room through the engine's command channel, inside a private
user and network namespace (`unshare -rn`): a room directory of the test answers for one
access code, a session server of the test holds that code, and the engine, told the
code by the script, finds the room, connects and takes a slot; a single space leaves."""
import json
import os
import shutil
import subprocess
import sys
import unittest

from bindingtest import EngineTest

# The script's side: one request per run, as the channel's users send them.
CLIENT = r"""
import json, sys, time
import dorvask
dialer = dorvask.NNGDialer()
for _ in range(200):
    if dialer.Connect():
        break
    time.sleep(0.05)
for code, text in json.loads(sys.argv[1]):
    print("<<end %d>>" % dialer.SendMessageNNG(code, text), flush=True)
"""

# The engine, with the directory's address in its settings; each run of the script is
# driven by the engine's frames until it ends.
ENGINE = r"""
import json, subprocess, sys, time
import dorvask
base, client_script = sys.argv[1], sys.argv[2]
driver = dorvask.ExecutionDriver()
assert driver.Initialize(False) == 0
core = driver.GetApp().GetCore()
dorvask.ConfigManager.SetStringVariable("serviceBaseUrls", json.dumps({"roomDirectory": base}))
client = core.GetMultiplayerClient()

def frames(done, seconds):
    end = time.time() + seconds
    while time.time() < end:
        driver.Update()
        if done():
            return True
    return False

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
print("ROOM " + json.dumps(out), flush=True)
driver.Close()
"""

# Inside the namespace: the directory and the server, then the engine.
ROOM = r"""
import http.server, json, os, subprocess, sys, threading
import dorvask
engine, client_script, home = sys.argv[1:4]
hash_ = dorvask.StateProcessorRegister.GetProcessorHash()
asked = []

class Directory(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *_):
        pass
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        asked.append(self.path)
        if self.path == "/dir/serverApp/findPrivateInstance/abc123/":
            status = 200
            body = json.dumps({"public_ip": "127.0.0.1", "instance_id": "i-9", "region": "here",
                               "usercount": 0, "proc_hash": hash_}).encode()
        else:
            status, body = 404, b""
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    do_GET = do_POST

directory = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Directory)
threading.Thread(target=directory.serve_forever, daemon=True).start()
server = dorvask.MultiplayerServer()
server.SetAccessCode("abc123")
server.Run("private room")
base = "http://127.0.0.1:%d/dir" % directory.server_address[1]
try:
    with open(os.path.join(home, "engine.log"), "w") as log:
        done = subprocess.run(["timeout", "150", sys.executable, "-u", "-c", engine, base,
                               client_script], stdout=subprocess.PIPE, stderr=log, text=True,
                              env=dict(os.environ, HOME=home))
finally:
    server.Stop()
    directory.shutdown()
room = [l for l in done.stdout.splitlines() if l.startswith("ROOM ")]
out = json.loads(room[-1][5:]) if room else {}
out["asked"] = asked
out["engine exit"] = done.returncode
print(json.dumps(out))
"""


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class JoinThroughTheCommandChannel(EngineTest):
    def test_a_script_joins_a_private_room_by_its_code_and_leaves_with_a_space(self):
        if not shutil.which("unshare") or not shutil.which("ip"):
            self.skipTest("unshare and ip are needed for a private network namespace")
        home = os.path.join(self.folder, "engine")
        os.makedirs(home)
        run = subprocess.run(
            ["timeout", "200", "unshare", "-rn", "sh", "-c",
             'ip link set lo up && exec "$0" -c "$@"', sys.executable, ROOM, ENGINE, CLIENT, home],
            capture_output=True, text=True, cwd=self.work)
        log = ""
        if os.path.isfile(os.path.join(home, "engine.log")):
            with open(os.path.join(home, "engine.log"), errors="replace") as f:
                log = f.read()[-3000:]
        self.assertEqual(run.returncode, 0, run.stderr[-3000:] + log)
        out = json.loads(run.stdout.splitlines()[-1])
        self.assertEqual(out.get("engine exit"), 0, log)
        self.assertEqual(out["unknown"], ["Could not find a server with access code: zzz999"])
        self.assertEqual(out["join"], ["Connecting to the selected server."])
        self.assertTrue(out["connected"], "the engine joins the room the directory named" + log)
        self.assertGreaterEqual(out["slot"], 1)
        self.assertEqual(out["leave"], ["Disconnecting from multiplayer server."])
        self.assertTrue(out["left"])
        # The directory is asked for each code; a space is no code and is not sent.
        self.assertEqual(out["asked"], ["/dir/serverApp/findPrivateInstance/zzz999/",
                                        "/dir/serverApp/findPrivateInstance/abc123/"])


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
