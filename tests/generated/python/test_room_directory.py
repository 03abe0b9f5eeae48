"""The room directory relay through the bindings: a host lists the open servers, finds a
private room by its code, gets a fresh code and schedules a room against a directory of
this test on 127.0.0.1. The engine runs in a Python process of its own with a home
folder of the test's."""
import http.server
import json
import os
import subprocess
import sys
import threading

from bindingtest import BindingTest

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

SCRIPT = """
import json, os, sys
import dorvask
folder, base = sys.argv[1], sys.argv[2]
dorvask.SetSettingsFolder(folder)
dorvask.FileSystem.AddResourcesSearchPath(os.path.join(%r, "data"))
dorvask.ConfigManager.Init()
dorvask.ConfigManager.LoadConfig()
dorvask.ConfigManager.SetStringVariable("serviceBaseUrls", json.dumps({"roomDirectory": base}))
dorvask.Service.GetInstance().Init(2, dorvask.ConnectionSettings(10, 20))
out = {}
servers = dorvask.ServerSecretaryRelay.GetServerInfos()
out["servers"] = [(s.name, s.address, s.userCount) for s in servers]
room = dorvask.ServerSecretaryRelay.FindPrivateRoom("abc123")
out["room"] = [room.name, room.address]
out["missing"] = dorvask.ServerSecretaryRelay.FindPrivateRoom("zzzzzz").name
out["refused"] = dorvask.ServerSecretaryRelay.FindPrivateRoom("../x").name
relay = dorvask.ServerSecretaryRelay("key7")
out["code"] = relay.GetAccessCode()
scheduled = dorvask.PrivateRoomInfo()
scheduled.year, scheduled.month, scheduled.day, scheduled.hour, scheduled.minute = 2025, 2, 3, 9, 5
scheduled.duration = 1.5
scheduled.accessCode = "k7x2p9"
out["scheduled"] = relay.SchedulePrivateInstance(scheduled)
out["rooms"] = [(r.year, r.accessCode) for r in relay.GetPrivateRooms()]
print("RESULT " + json.dumps(out))
""" % REPOSITORY

ANSWERS = {
    "/dir/serverApp/prepareAndSendRooms/": [
        {"instance_id": "i-1", "public_ip": "203.0.113.7", "region": "eu", "usercount": 4, "proc_hash": "ab"}],
    "/dir/serverApp/findPrivateInstance/abc123/": {"public_ip": "192.0.2.9", "instance_id": "i-9"},
    "/dir/serverApp/getAccessCodes/": ["aaaaaa"],
    "/dir/serverApp/getScheduledRoomsForKey/key7/": [{"year": 2025, "accessCode": "k7x2p9"}],
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    paths = []

    def log_message(self, *_):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        Handler.paths.append((self.command, self.path, body))
        if self.path in ANSWERS:
            status, data = 200, json.dumps(ANSWERS[self.path]).encode()
        elif self.path.startswith("/dir/serverApp/schedulePrivateInstance/"):
            status, data = 200, b""
        else:
            status, data = 404, b""
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_POST


class RoomDirectoryTest(BindingTest):
    def setUp(self):
        super().setUp()
        Handler.paths = []
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        super().tearDown()

    def test_a_host_finds_lists_and_schedules_rooms(self):
        environment = dict(os.environ, HOME=self.folder)
        for name in ("XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            environment.pop(name, None)
        base = "http://127.0.0.1:%d/dir" % self.server.server_address[1]
        done = subprocess.run(["timeout", "120", sys.executable, "-c", SCRIPT, self.folder, base],
                              env=environment, capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        line = [l for l in done.stdout.splitlines() if l.startswith("RESULT ")][-1]
        out = json.loads(line[len("RESULT "):])
        self.assertEqual(out["servers"], [["i-1", 0xCB007107, 4]])
        self.assertEqual(out["room"], ["i-9", 0xC0000209])
        self.assertEqual(out["missing"], "DNE")
        self.assertEqual(out["refused"], "DNE")
        self.assertRegex(out["code"], "^[0-9a-z]{6}$")
        self.assertNotEqual(out["code"], "aaaaaa")
        self.assertTrue(out["scheduled"])
        self.assertEqual(out["rooms"], [[2025, "k7x2p9"]])
        paths = [path for _, path, _ in Handler.paths]
        self.assertNotIn("../x", " ".join(paths))
        schedule = [path for path in paths if "schedulePrivateInstance" in path]
        self.assertEqual(len(schedule), 1)
        self.assertTrue(schedule[0].startswith("/dir/serverApp/schedulePrivateInstance/2025/2/3/9/5/k7x2p9/key7/2/"))
        listing = [body for _, path, body in Handler.paths if "prepareAndSendRooms" in path][0]
        self.assertTrue(listing.startswith(b'{"Processor hash":"') and listing.endswith(b'"}\n'))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
