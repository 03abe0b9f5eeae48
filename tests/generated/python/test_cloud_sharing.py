"""The cloud storage, machines and remote commands, the data-sharing upload and the
publishing catalogues as a Python host reaches them, against a loopback server of this
test: the catalogue's entries and thumbnails, the upload's link, and that nothing goes
out for a user who is not signed in."""
import base64
import http.server
import json
import os
import threading
import unittest

import dorvask
from bindingtest import BindingTest

ENTRY = {"id": 4, "title": "Heart", "author": "Ada", "dataSize": "2.5", "is_active": True,
         "hyperlink": "https://example.org/heart.zip"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    requests = []

    def log_message(self, *_):
        pass

    def reply(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        Handler.requests.append(("GET", self.path))
        if self.path == "/cat/presentation/4":
            return self.reply(200, json.dumps(ENTRY).encode())
        if self.path == "/img/t.png":
            return self.reply(200, b"\x89PNG", "image/png")
        if self.path.startswith("/up/getUrlUpload/presentations/"):
            port = self.server.server_address[1]
            url = "http://127.0.0.1:%d/store/a.zip?X-Amz-Signature=s" % port
            return self.reply(200, json.dumps({"url": url}).encode())
        return self.reply(404, b"{}")

    def do_PUT(self):
        length = int(self.headers.get("Content-Length", "0"))
        Handler.requests.append(("PUT", self.path, self.rfile.read(length),
                                 self.headers.get("x-amz-acl")))
        return self.reply(200, b"")

    def do_POST(self):
        Handler.requests.append(("POST", self.path))
        return self.reply(200, b"{}")


class CloudSharingTest(BindingTest):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()
        cls.base = "http://127.0.0.1:%d" % cls.server.server_address[1]
        dorvask.Service.GetInstance().Init(2, dorvask.ConnectionSettings(5, 20))

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        super().setUp()
        self.saved_state = os.environ.get("XDG_STATE_HOME")
        os.environ["XDG_STATE_HOME"] = os.path.join(self.folder, "state")
        self.load_default_settings()
        dorvask.ConfigManager.SetStringVariable("serviceBaseUrls", json.dumps({
            "presentationCatalogue": self.base + "/cat", "tesserySite": self.base + "/site",
            "tesseryUpload": self.base + "/up"}))
        dorvask.ConfigManager.SetStringVariable("cloudEndpoints", json.dumps({
            "ec2": self.base, "ssm": self.base, "s3": self.base}))
        Handler.requests = []
        self.auth = dorvask.UserAuthenticator()

    def tearDown(self):
        if self.saved_state is None:
            os.environ.pop("XDG_STATE_HOME", None)
        else:
            os.environ["XDG_STATE_HOME"] = self.saved_state
        super().tearDown()

    def test_catalogue_entries_and_thumbnails(self):
        catalogue = dorvask.PresentationsDataSupplier(self.auth)
        entry = catalogue.GetPresentation(4)
        self.assertEqual((entry.id, entry.title, entry.author), (4, "Heart", "Ada"))
        self.assertAlmostEqual(entry.dataSizeMB, 2.5)
        self.assertTrue(entry.published)
        self.assertEqual(catalogue.GetPresentation(5).id, 0)
        self.assertEqual(catalogue.GetThumbnail(self.base + "/img/t.png"), "iVBORw==")
        # Changes need a signed-in user: refused here, nothing sent.
        self.assertFalse(catalogue.SetPublished(4, True))
        self.assertFalse(dorvask.ViewDataSupplier(self.auth).DeleteEntry(4))
        self.assertNotIn("POST", [r[0] for r in Handler.requests])

    def test_the_upload_link_leads_to_the_private_object(self):
        item = os.path.join(self.folder, "a.zip")
        with open(item, "wb") as f:
            f.write(b"presentation")
        relay = dorvask.TesseryRelay()
        relay.SetRoomManager(None, self.auth)
        link = relay.HandleUpload("presentations", "Talk", "", False, False, item, "notes")
        parts = link.split("/")
        self.assertEqual(parts[-6:-4], ["upload", "presentation"])
        self.assertEqual(base64.b64decode(parts[-4]).decode(), self.base + "/store/a.zip")
        self.assertEqual(parts[-3], "noThumbnail")
        self.assertEqual(base64.b64decode(parts[-2]).decode(), "notes")
        self.assertEqual(base64.b64decode(parts[-1]).decode(), "Talk")
        puts = [r for r in Handler.requests if r[0] == "PUT"]
        self.assertEqual(len(puts), 1)
        self.assertEqual(puts[0][2], b"presentation")
        self.assertIsNone(puts[0][3])
        self.assertEqual(relay.TesseryAddress(), self.base + "/site")

    def test_nothing_goes_out_for_a_user_who_is_not_signed_in(self):
        machines = dorvask.EC2Handler(self.auth)
        machines.SetCredentials()
        self.assertEqual(len(machines.DescribeInstances()), 0)
        self.assertFalse(machines.StartInstance("i-1"))
        commands = dorvask.SSMHandler(self.auth)
        commands.SetCredentials()
        self.assertFalse(commands.SendPowerShellCommand("i-1", "dir", ""))
        storage = dorvask.S3Handler(self.auth)
        storage.SetCredentials()
        self.assertEqual(dict(storage.ListFiles()), {})
        self.assertFalse(storage.DeleteS3File("a.veg"))

        class Counting(dorvask.CSharpCallback):
            def __init__(self):
                super().__init__()
                self.cancelled = 0

            def CancelCallback(self):
                self.cancelled += 1

        started, completed = Counting(), Counting()
        storage.AddDownloadTask("a.veg", os.path.join(self.folder, "a.veg"), started, completed)
        self.assertFalse(storage.GetIsInProgress())
        self.assertTrue(storage.CancelTransfer("a.veg", os.path.join(self.folder, "a.veg")))
        self.assertEqual((started.cancelled, completed.cancelled), (1, 1))
        self.assertFalse(storage.CancelTransfer("a.veg", "x"))
        self.assertEqual(Handler.requests, [])


if __name__ == "__main__":
    unittest.main()
