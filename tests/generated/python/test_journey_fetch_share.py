"""A user fetches a study and shares it: pydicom's CT series is retrieved from DCMTK's
dcmqrscp on loopback (by C-GET, and by C-MOVE when the archive refuses C-GET) and opened as
a project whose voxels equal pydicom's; the project file goes up to the user's private
cloud folder and comes down again byte for byte.

The storage peer is npm's s3rver behind a gate of this test. s3rver keeps and serves the
objects but checks no signature and serves any object to anyone, so the gate holds every
request to the rules of the real service: a signed request passes only when botocore
computes the same signature for the user's keys, and a request without a signature may
read only an object that was uploaded with a public ACL."""
import hashlib
import http.client
import http.server
import json
import os
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

import numpy
import pydicom
from pydicom.pixel_data_handlers.util import apply_modality_lut
from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

import dorvask
import test_pacs
from bindingtest import make_test_authority

S3RVER = os.path.join(os.environ.get("VE_S3RVER_DIR", "/opt/veltrin-npm/s3rver"),
                      "node_modules", ".bin", "s3rver")
BUCKET = "veltrin-user-data"
KEYS = {"S3RVER": "S3RVER"}
LOGIN = {"user_token": "tok-abc.123", "user_token_expiration": "2030-01-01T00:00:00.000Z",
         "user_email": "user@example.org", "aws_key_id_dydb_s3": "S3RVER",
         "aws_key_secret_dydb_s3": "S3RVER", "aws_session_token_dydb_s3": "SESSION-S3RVER",
         "aws_role_id": "x:y:user9", "aws_role_id_dydb_s3": "x:y:user9"}


def serve(handler, context=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Login(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_):
        pass

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        ok = self.path.startswith("/api/login/")
        body = json.dumps(LOGIN).encode() if ok else b"{}"
        self.send_response(200 if ok else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Gate(http.server.BaseHTTPRequestHandler):
    """Checks each request as the real service would, then hands it to s3rver."""

    protocol_version = "HTTP/1.1"
    upstream = None
    requests = []
    public = set()

    def log_message(self, *_):
        pass

    def verified(self, body):
        fields = dict(part.strip().split("=", 1) for part in self.headers["Authorization"]
                      .replace("AWS4-HMAC-SHA256 ", "").split(","))
        key, _, region, service, _ = fields["Credential"].split("/")
        signed = fields["SignedHeaders"].split(";")
        headers = {name: self.headers[name] for name in signed if name in self.headers}
        request = AWSRequest(method=self.command, url="http://%s%s" % (self.headers["Host"],
                                                                      self.path),
                             data=body, headers=headers)
        request.context["timestamp"] = self.headers["x-amz-date"]
        request.context["payload_signing_enabled"] = True
        auth = S3SigV4Auth(Credentials(key, KEYS[key], self.headers.get("x-amz-security-token")),
                           service, region)
        auth._modify_request_before_signing(request)
        signature = auth.signature(auth.string_to_sign(request, auth.canonical_request(request)),
                                   request)
        return signature == fields["Signature"]

    def refuse(self, code):
        body = ("<Error><Code>%s</Code><Message>refused</Message></Error>" % code).encode()
        self.send_response(403)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        signed = "Authorization" in self.headers
        try:
            good = signed and self.verified(body)
        except (KeyError, ValueError):
            good = False
        path = self.path.split("?")[0]
        Gate.requests.append({"method": self.command, "path": self.path, "signed": signed,
                              "verified": good, "acl": self.headers.get("x-amz-acl"),
                              "grants": [h for h in self.headers if
                                         h.lower().startswith("x-amz-grant-")]})
        if signed and not good:
            return self.refuse("SignatureDoesNotMatch")
        if not signed and not (self.command in ("GET", "HEAD") and path in Gate.public):
            return self.refuse("AccessDenied")
        if self.command == "PUT" and self.headers.get("x-amz-acl") in ("public-read",
                                                                      "public-read-write"):
            Gate.public.add(path)
        connection = http.client.HTTPConnection("127.0.0.1", Gate.upstream, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() != "host"}
        connection.request(self.command, self.path, body=body, headers=headers)
        answer = connection.getresponse()
        data = answer.read()
        self.send_response(answer.status)
        for name, value in answer.getheaders():
            if name.lower() not in ("content-length", "transfer-encoding", "connection",
                                    "date", "server"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)
        connection.close()

    do_GET = do_PUT = do_POST = do_DELETE = do_HEAD = handle_any


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_series(files):
    """pydicom's values of the slices (its modality rescale applied), ordered along the
    slice normal, indexed [z, y, x]."""
    slices = [pydicom.dcmread(f) for f in files]
    slices.sort(key=lambda d: float(d.ImagePositionPatient[2]))
    return numpy.stack([apply_modality_lut(d.pixel_array, d) for d in slices])


def project_values(path):
    """The project's stored voxels, indexed [z, y, x], as the values of the input: the shift
    of signed samples undone and the rescale the project keeps applied."""
    project = dorvask.OpenProject(path)
    try:
        dims = project.GetUnpaddedImageDimensions()
        block = numpy.asarray(project.GetBlockSynchronous(0, 0, dorvask.MemoryReservation(),
                                                          False))
        if block.ndim == 4:
            block = block[..., 0]
        intercept, slope, _, shift = project.GetDCMBiasAndScale()
        stored = block[:dims.z, :dims.y, :dims.x].astype(numpy.float64)
        # The shift was subtracted from each signed sample to store it.
        return (stored + shift) * slope + intercept
    finally:
        project.Close()


class FetchAndShareJourney(test_pacs.ArchiveTest):
    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.mkdtemp(prefix="veltrin-journey-keys-")
        cls.ca, cert, key = make_test_authority(cls.keys)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        cls.login = serve(Login, context)
        settings = dorvask.ConnectionSettings(5, 20)
        settings.m_caFile = cls.ca
        dorvask.Service.GetInstance().Init(2, settings)

    @classmethod
    def tearDownClass(cls):
        cls.login.shutdown()
        cls.login.server_close()
        shutil.rmtree(cls.keys, ignore_errors=True)

    def start_storage(self):
        if not os.path.exists(S3RVER):
            self.skipTest("s3rver is installed by scripts/install-deps.sh")
        folder = os.path.join(self.folder, "s3")
        os.makedirs(folder)
        port = free_port()
        self.s3rver = subprocess.Popen(
            ["env", "NODE_OPTIONS=--openssl-legacy-provider", "timeout", "120", S3RVER, "-d",
             folder, "-a", "127.0.0.1", "-p", str(port), "-s", "--configure-bucket", BUCKET],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (self.s3rver.terminate(), self.s3rver.wait(10)))
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", port)) == 0:
                    break
            time.sleep(0.05)
        else:
            self.fail("s3rver did not start")
        Gate.upstream, Gate.requests, Gate.public = port, [], set()
        gate = serve(Gate)
        self.addCleanup(gate.server_close)
        self.addCleanup(gate.shutdown)
        return "http://127.0.0.1:%d" % gate.server_address[1]

    def fetch(self, move):
        """The study retrieved (by C-MOVE when `move`, else C-GET) into TempDCM: its files."""
        self.stop_archive()
        folder = os.path.join(os.environ["XDG_STATE_HOME"], "Veltrin", "TempDCM")
        shutil.rmtree(folder, ignore_errors=True)
        server = self.start_archive(move)
        query = dorvask.DICOMQuery()
        rows = query.Query(server, dorvask.DicomEntry())
        self.assertEqual(len(rows), 1, self.log.text())
        result = query.Load(server, rows[0].id, rows[0].studyID)
        self.assertTrue(result.succeeded, result.reason)
        return sorted(os.path.join(folder, n) for n in os.listdir(folder))

    def run_queue(self, storage):
        idle, deadline = 0, time.monotonic() + 60
        while idle < 3 and time.monotonic() < deadline:
            storage.Update()
            idle = 0 if storage.GetIsInProgress() else idle + 1
            time.sleep(0.01)
        self.assertEqual(idle, 3, "the transfers did not end within a minute")

    def test_a_fetched_study_opens_as_its_voxels_and_its_project_is_shared_privately(self):
        self.sandbox_home()
        reference = read_series(os.path.join(test_pacs.CT_SERIES, n)
                                for n in sorted(os.listdir(test_pacs.CT_SERIES)))
        self.assertEqual(reference.shape, (5, 16, 16))
        for move in (False, True):
            with self.subTest(move=move):
                files = self.fetch(move)
                self.assertEqual(len(files), 5)
                numpy.testing.assert_array_equal(read_series(files), reference)
                provider = dorvask.OpenDICOMs(files)
                project = self.convert_into(provider, "study%d" % move)
                self.assertTrue(dorvask.StoreInputMetadata(provider, project))
                path = project.GetPathToVegFile()
                project.Close()
                numpy.testing.assert_array_equal(project_values(path), reference)

        base = self.start_storage()
        dorvask.ConfigManager.SetStringVariable("serviceBaseUrls", json.dumps(
            {"login": "https://127.0.0.1:%d/api" % self.login.server_address[1]}))
        dorvask.ConfigManager.SetStringVariable("cloudEndpoints", json.dumps({"s3": base}))
        dorvask.ConfigManager.SetStringVariable("cloudStorageBucket", BUCKET)
        auth = dorvask.UserAuthenticator()
        fields = dorvask.UserAuthenticatorLoginFields()
        fields.email, fields.password = "user@example.org", "pw"
        self.assertEqual(auth.LogIn(fields), 0, self.log.text())
        storage = dorvask.S3Handler(auth)
        storage.SetCredentials()
        self.assertEqual(storage.GetUserStorageID(), "user9")

        with open(path, "rb") as f:
            uploaded = f.read()
        storage.AddUploadTask(path, "user9/study.veg")
        self.run_queue(storage)
        self.assertEqual(dict(storage.ListFiles()), {"study.veg": len(uploaded)})
        # Every request the engine sent was signed as botocore signs it, none asked for a
        # public object.
        sent = list(Gate.requests)
        self.assertTrue(sent)
        self.assertTrue(all(r["signed"] and r["verified"] for r in sent), sent)
        self.assertIn("PUT", [r["method"] for r in sent])
        for r in sent:
            self.assertIn(r["acl"], (None, "private"), r)
            self.assertEqual(r["grants"], [], r)

        # Nobody else reads it.
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen("%s/%s/user9/study.veg" % (base, BUCKET), timeout=10)
        self.assertEqual(refused.exception.code, 403)

        copy = os.path.join(self.folder, "copy", "study.veg")
        os.makedirs(os.path.dirname(copy))
        storage.AddDownloadTask("study.veg", copy)
        self.run_queue(storage)
        with open(copy, "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).hexdigest(),
                             hashlib.sha256(uploaded).hexdigest())
        self.assertTrue(all(r["verified"] for r in Gate.requests if r["signed"]))
        storage.ClearCredentials()


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
