"""The host's side of the avatars: in a running engine the own avatar is chosen by URL
(served here by a loopback HTTP server as a binary glTF written by this test), downloaded
into the cache, loaded by the frames and announced with a version that counts on with each
download of the same URL; forgetting it clears the settings."""
import http.server
import json
import struct
import threading

import dorvask
from bindingtest import EngineTest, main


def head_glb():
    """A quad head mesh "Wolf3D_Head" with seven morph targets, as binary glTF."""
    positions = [-0.1, -0.1, 0, 0.1, -0.1, 0, 0.1, 0.1, 0, -0.1, 0.1, 0]
    binary = struct.pack("<12f", *positions) + struct.pack("<6H", 0, 1, 2, 0, 2, 3)
    targets_at = len(binary)
    for t in range(7):
        drop = -0.1 if t == 0 else 0.0
        binary += struct.pack("<12f", 0, drop, 0, 0, drop, 0, 0, 0, 0, 0, 0, 0)
    views = [{"buffer": 0, "byteOffset": 0, "byteLength": 48, "target": 34962},
             {"buffer": 0, "byteOffset": 48, "byteLength": 12, "target": 34963}]
    accessors = [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
                  "min": [-0.1, -0.1, 0], "max": [0.1, 0.1, 0]},
                 {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}]
    targets = []
    for t in range(7):
        views.append({"buffer": 0, "byteOffset": targets_at + 48 * t, "byteLength": 48})
        accessors.append({"bufferView": len(views) - 1, "componentType": 5126, "count": 4,
                          "type": "VEC3"})
        targets.append({"POSITION": len(accessors) - 1})
    document = {
        "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Head", "mesh": 0}],
        "meshes": [{"name": "Wolf3D_Head", "primitives": [
            {"attributes": {"POSITION": 0}, "indices": 1, "targets": targets}]}],
        "buffers": [{"byteLength": len(binary)}], "bufferViews": views, "accessors": accessors}
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    length = 12 + 8 + len(text) + 8 + len(binary)
    return (struct.pack("<4sII", b"glTF", 2, length) + struct.pack("<I4s", len(text), b"JSON") +
            text + struct.pack("<I4s", len(binary), b"BIN\0") + binary)


class AvatarService(http.server.BaseHTTPRequestHandler):
    body = head_glb()
    paths = []

    def do_GET(self):
        AvatarService.paths.append(self.path)
        self.send_response(200)
        self.send_header("Content-Length", str(len(self.body)))
        self.end_headers()
        self.wfile.write(self.body)

    def log_message(self, *args):
        pass


class Avatars(EngineTest):
    def setUp(self):
        super().setUp()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), AvatarService)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()
        super().tearDown()

    def test_the_own_avatar_is_downloaded_loaded_and_announced_with_its_version(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        avatars = driver.GetApp().GetCore().GetAvatarManager()
        self.assertFalse(avatars.HasUserAvatar(-1))
        url = "http://127.0.0.1:%d/models/me.glb" % self.server.server_address[1]
        self.assertTrue(avatars.DownloadAvatar(url))
        self.assertTrue(AvatarService.paths[-1].startswith("/models/me.glb?useHands=false"))
        self.assertEqual(dorvask.ConfigManager.GetStringVariable("avatarGlbURL"), url)
        self.assertEqual(dorvask.ConfigManager.GetIntVariable("avatarGlbVersion"), 0)
        for _ in range(200):
            driver.Update()
            if avatars.HasUserAvatar(-1):
                break
        self.assertTrue(avatars.HasUserAvatar(-1), "the frames load the downloaded model")
        self.assertTrue(avatars.DownloadAvatar(url))
        self.assertEqual(dorvask.ConfigManager.GetIntVariable("avatarGlbVersion"), 1)
        avatars.DeleteAvatar()
        self.assertEqual(dorvask.ConfigManager.GetStringVariable("avatarGlbURL"), "")
        self.assertEqual(dorvask.ConfigManager.GetIntVariable("avatarGlbVersion"), 0)
        driver.Close()
        del driver


if __name__ == "__main__":
    main()
