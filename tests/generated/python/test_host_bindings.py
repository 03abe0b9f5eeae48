"""What hosts reach besides the engine shell: the HTTP service against a loopback
server, the dialogs through the host's message-box handler, the about data,
SHA-256 fingerprints, the BossDB reader's browsing, and reader and filter classes
constructed by the host."""
import http.server
import json
import os
import threading
import time

import dorvask
from bindingtest import BindingTest


class Handler(http.server.BaseHTTPRequestHandler):
    """Answers every GET with a small JSON document that names the path."""

    def do_GET(self):
        if self.path.endswith("/collection/"):
            body = json.dumps({"collections": ["alpha", "beta"]}).encode()
        else:
            body = json.dumps({"path": self.path, "token": self.headers.get("token-authorization")}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class LoopbackServer:
    def __enter__(self):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]
        return self

    def __exit__(self, *args):
        self.server.shutdown()
        self.server.server_close()


def wait_until(condition, seconds=30):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


class HttpServiceTest(BindingTest):
    def test_settings_carry_their_defaults_and_take_new_values(self):
        settings = dorvask.ConnectionSettings()
        self.assertEqual((settings.m_timeout, settings.m_connectTimeout), (20, 5))
        self.assertEqual(settings.m_userAgent, "Veltrin")
        settings.m_timeout = 3
        self.assertEqual(settings.m_timeout, 3)

    def test_a_queued_request_is_answered_and_carries_the_token(self):
        with LoopbackServer() as server:
            service = dorvask.Service()
            service.Init(1, dorvask.ConnectionSettings())
            service.SetToken("t-1")
            request = service.NewRequest()
            request.SetMethod(dorvask.UrlRequest.GET)
            request.SetUrl(server.base + "/hello")
            response = service.AddRequest(request)
            self.assertTrue(wait_until(service.Finished))
            self.assertTrue(response.IsSuccessful())
            self.assertEqual(response.GetResponseCode(), 200)
            self.assertEqual(json.loads(response.BodyText()), {"path": "/hello", "token": "t-1"})
            self.assertEqual(response.GetHeaders()["Content-Type"], "application/json")
            del service

    def test_a_connection_runs_one_request_on_the_calling_thread(self):
        with LoopbackServer() as server:
            connection = dorvask.UrlConnection(dorvask.ConnectionSettings())
            request = dorvask.UrlRequest()
            request.SetUrl(server.base + "/direct")
            body = dorvask.FileSystem.OpenFile(os.path.join(self.folder, "body.json"),
                                               dorvask.IFile.FILE_WRITE_UPDATE, dorvask.WorkingDir)
            self.assertTrue(body.Valid())
            response = dorvask.UrlResponse(body)
            self.assertTrue(connection.AttachRequest(request, response))
            connection.RunRequest()
            self.assertEqual(connection.GetState(), dorvask.UrlConnection.IDLE)
            self.assertEqual(connection.GetLastError(), dorvask.UrlConnection.SUCCESS)
            self.assertEqual(response.GetResponseCode(), 200)
            body.Seek(0)
            self.assertEqual(json.loads(body.ReadBytes(body.GetSize()))["path"], "/direct")


class Boxes(dorvask.MessageBoxHandler):
    def __init__(self, answer):
        super().__init__()
        self.answer = answer
        self.shown = []

    def Show(self, text, caption, box_type, captions):
        self.shown.append((text, caption, list(captions)))
        return self.answer


class DialogTest(BindingTest):
    def tearDown(self):
        dorvask.InstallMessageBoxHandler(None)
        super().tearDown()

    def test_the_host_shows_the_texts_as_they_stand(self):
        boxes = Boxes(1)
        dorvask.InstallMessageBoxHandler(boxes)
        dorvask.ErrorMessage("100%s sure")
        dorvask.NotificationMessage("plain %d text")
        self.assertEqual([shown[0] for shown in boxes.shown], ["100%s sure\n", "plain %d text\n"])
        self.assertEqual([shown[1] for shown in boxes.shown], ["Error", "Notification"])

    def test_ask_answers_the_option_the_host_chose(self):
        boxes = Boxes(7)  # No: the second button
        dorvask.InstallMessageBoxHandler(boxes)
        self.assertEqual(dorvask.Ask(dorvask.StringVector(["Keep", "Drop"]), "Keep the file?"), 1)
        self.assertIn("Keep the file?", boxes.shown[0][0])
        self.assertEqual(boxes.shown[0][2][:2], ["Keep", "Drop"])

    def test_a_failing_handler_is_reported_and_the_box_counts_as_closed(self):
        class Failing(dorvask.MessageBoxHandler):
            def Show(self, text, caption, box_type, captions):
                raise RuntimeError("host failed")

        dorvask.InstallMessageBoxHandler(Failing())
        self.assertEqual(dorvask.Ask(dorvask.StringVector(["Yes", "No"]), "Go on?"), -1)


class SmallServicesTest(BindingTest):
    def test_matrices_are_made_from_a_diagonal_or_columns_and_index_by_column(self):
        identity = dorvask.mat4()
        self.assertEqual([tuple(column) for column in dorvask.mat4(1.0)],
                         [tuple(column) for column in identity])
        scale = dorvask.mat4(2.0)
        self.assertEqual((scale[0][0], scale[1][1], scale[3][3], scale[0][1]), (2, 2, 2, 0))
        columns = dorvask.mat4((1, 2, 3, 4), (5, 6, 7, 8), (9, 10, 11, 12), (13, 14, 15, 16))
        self.assertEqual(columns.Get(3, 1), 14.0)
        self.assertEqual(tuple(columns[-1]), (13.0, 14.0, 15.0, 16.0))
        self.assertEqual(len(columns), 4)
        with self.assertRaises(IndexError):
            columns[4]

    def test_sha256_of_text(self):
        self.assertEqual(dorvask.sha256("abc"),
                         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")

    def test_about_data_without_resources_is_empty_and_the_record_is_the_hosts(self):
        parser = dorvask.AboutJSONParser()
        parser.ParseAboutInfo()
        self.assertEqual(len(parser.GetLicenseList()), 0)
        self.assertEqual(parser.GetLicenseEntry("zlib").name, "")
        record = dorvask.LicenseJson()
        record.version = "3"
        self.assertFalse(record.isValid)
        self.assertEqual(record.version, "3")


class ReaderClassesTest(BindingTest):
    def test_the_bossdb_reader_browses_the_service(self):
        saved = dorvask.BossDBSettings.Get()
        with LoopbackServer() as server:
            settings = dorvask.BossDBSettings.Get()
            settings.apiEndpoint = server.base + "/v1"
            settings.accessToken = "secret"
            dorvask.BossDBSettings.Set(settings)
            try:
                dorvask.Service.GetInstance().Init(2, dorvask.ConnectionSettings())
                reader = dorvask.BossDBReader()
                self.assertEqual(list(reader.GetCollections()), ["alpha", "beta"])
                self.assertEqual(reader.GetFrameCount(), 1)
            finally:
                dorvask.BossDBSettings.Set(saved)
        self.assertNotIn("secret", self.log.text())

    def test_readers_and_filters_are_constructed_by_the_host(self):
        for name in ("TIFFReader", "ZarrReader", "LIFReader", "HDF5Reader", "CZIReader",
                     "PNGReader", "JPEGReader", "BMPReader", "DICOMReader"):
            reader = getattr(dorvask, name)()
            self.assertIsInstance(reader, dorvask.IReader, name)
            del reader
        provider = dorvask.DataProvider()
        inverse = dorvask.ColorInverse(provider)
        self.assertEqual(inverse.GetChannelsCount(), 0)
        extracted = dorvask.ChannelExtracter(provider, 0)
        self.assertEqual(extracted.GetFrameCount(), 0)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
