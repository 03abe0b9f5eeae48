"""A classroom machine as the engine runs it: it joins its class on a dashboard of the
test's on 127.0.0.1 and runs the dashboard's commands as command-channel commands, fetches
the class's published files into "mandatory" and registers them, and takes a launch text
whose access code the room directory knows. The engine starts in a home of the test's."""
import base64
import http.server
import json
import os
import threading
import time
import unittest
import zlib

import dorvask
from bindingtest import EngineTest

LESSON = b"mask bytes of the lesson" * 100


def checksum(data):
    return base64.b64encode(zlib.crc32(data).to_bytes(4, "big")).decode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    requests = []
    answers = {}

    def log_message(self, *_):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        Handler.requests.append((self.command, self.path, dict(self.headers), body))
        path = self.path.split("?")[0]
        if path in Handler.answers:
            kind, data = Handler.answers[path]
        else:
            kind, data = "text/plain", b""
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = answer
    do_POST = answer


def as_json(value):
    return ("application/json", json.dumps(value).encode())


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class ClassroomTest(EngineTest):
    def setUp(self):
        super().setUp()
        Handler.requests = []
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        Handler.answers = {
            "/dash/updateHardClassItem/": as_json({"success": True}),
            "/dash/pullCommands/": as_json(["-w Hello", "-t 3"]),
            "/cls/getAdminFiles/acct/": as_json({"A/lesson.vem": checksum(LESSON)}),
            "/cls/getAdminFileDownloadURLs/A%3Blesson.vem/": as_json([base + "/files/lesson.vem"]),
            "/files/lesson.vem": ("application/octet-stream", LESSON),
        }
        self.driver = dorvask.ExecutionDriver()
        self.assertEqual(self.driver.Initialize(False), 0)
        self.core = self.driver.GetApp().GetCore()
        dorvask.ConfigManager.SetStringVariable("serviceBaseUrls", json.dumps(
            {"dashboard": base + "/dash", "classroom": base + "/cls", "roomDirectory": base + "/dir"}))
        dorvask.ConfigManager.SetStringVariable("classroomAccountKey", "acct")

    def tearDown(self):
        self.driver.Close()
        del self.driver
        self.server.shutdown()
        self.server.server_close()
        super().tearDown()

    def frames_until(self, condition, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.driver.Update()
            if condition():
                return True
            time.sleep(0.005)
        return condition()

    def test_dashboard_commands_run_in_the_engine(self):
        concierge = self.core.GetCloudXRConcierge()
        self.assertFalse(concierge.GetHasJoinedClass())
        self.assertTrue(concierge.JoinClass("class-7"))
        self.assertEqual(concierge.GetHardwareClassCode(), "class-7")
        concierge.PullCommands()
        self.assertTrue(self.frames_until(
            lambda: "Dashboard command executed: Shooting confetti." in self.log.text()), self.log.text())
        self.assertIn("Dashboard command executed: Message displayed.", self.log.text())
        pulls = [r for r in Handler.requests if r[1].startswith("/dash/pullCommands/")]
        self.assertEqual(len(pulls), 1)
        self.assertEqual(pulls[0][1], "/dash/pullCommands/?address=" + concierge.GetMacAddress())
        self.assertEqual(pulls[0][2].get("veg-client-secret"), "215")

    def test_published_files_are_fetched_and_launch_texts_reach_the_directory(self):
        sync = self.core.GetClassroomFileSync()
        sync.SyncEducationFiles()
        self.assertTrue(self.frames_until(lambda: not sync.IsSyncing()))
        self.assertEqual(sync.GetDownloadPercentage(), 100.0)
        self.assertEqual(sync.GetSyncError(), "")
        mandatory = os.path.join(self.folder, ".local", "share", "Veltrin", "mandatory")
        with open(os.path.join(mandatory, "lesson.vem"), "rb") as f:
            self.assertEqual(f.read(), LESSON)

        Handler.answers["/dir/serverApp/findPrivateInstance/abc123/"] = as_json(
            {"public_ip": "127.0.0.1", "instance_id": "i-1",
             "proc_hash": dorvask.StateProcessorRegister.GetProcessorHash()})
        self.assertFalse(dorvask.DDEHandler.ReceiveLaunchText("abc123"))
        self.assertTrue(dorvask.DDEHandler.ReceiveLaunchText("veltrin::abc123"))
        client = self.core.GetMultiplayerClient()
        self.assertEqual(client.GetState(), 0)
        self.assertTrue(self.frames_until(lambda: client.GetState() != 0))
        finds = [r for r in Handler.requests if "findPrivateInstance" in r[1]]
        self.assertEqual([r[1] for r in finds], ["/dir/serverApp/findPrivateInstance/abc123/"])
        self.assertFalse(dorvask.DDEHandler.HasPendingAccessCode())
        client.Disconnect()
        client.Deinit()


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
