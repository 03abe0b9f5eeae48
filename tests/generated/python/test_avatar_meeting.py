"""Two engines meet as avatars: a session server, an avatar web service (a loopback HTTP
server holding a binary glTF head written by the test) and two engine processes under one
X display, inside a private user and network namespace (`unshare -rn`) so that the ports
are the test's alone and nothing leaves the namespace. Engine A chooses its avatar by URL
and joins; engine B, without an avatar of its own, joins, learns A's URL and version from
the world state, fetches the model once into its cache as "<stem>.<version>.glb" and
shows A as that avatar, while A shows B as the geometric head. A fresh download of the
same URL by A raises the version, and B fetches the model once more under the new name."""
import os
import unittest

import meeting_rig
from bindingtest import EngineTest
from test_avatars import head_glb

QUERY = ("?useHands=false&morphTargets=mouthOpen,mouthSmile,eyesClosed,mouthShrugLower,"
         "browInnerUp,browOuterUpLeft,browOuterUpRight")

# One engine process. It joins the session, then follows the commands of the room's
# script on its standard input (one a line), answering each with one marked JSON line:
#   again               download the own avatar again (A)
#   avatar <slot> <n>   frames until the slot shows an avatar and the cache holds n
#   head <slot>         two seconds of frames, then whether the slot shows an avatar
#   done                leave
ENGINE = r"""
url = args[0]
avatars = core.GetAvatarManager()
# The avatar service of this room is a host of the allow list.
dorvask.ConfigManager.SetStringVariable("avatarHostAllowList", "127.0.0.1")

def cache():
    names = []
    for folder, _, files in os.walk(os.environ["HOME"]):
        if os.path.basename(folder) == "avatars":
            names += files
    return sorted(names)

def version():
    return dorvask.ConfigManager.GetIntVariable("avatarGlbVersion")

own = False
if role == "A":
    own = avatars.DownloadAvatar(url) and frames(lambda: avatars.HasUserAvatar(-1), 20)
found, _ = join()
say(found=found, slot=client.GetUserId(), own=own, version=version())

while True:
    if not select.select([sys.stdin], [], [], 0)[0]:
        driver.Update()
        continue
    command = sys.stdin.readline().split()
    if not command or command[0] == "done":
        break
    if command[0] == "again":
        say(downloaded=avatars.DownloadAvatar(url), version=version())
    elif command[0] == "avatar":
        slot, name = int(command[1]), command[2]
        shown = frames(lambda: avatars.HasUserAvatar(slot) and name in cache(), 60)
        # Frames go on a while: a model in the cache is not fetched again.
        frames(lambda: False, 1.0)
        say(shown=shown, cache=cache())
    elif command[0] == "head":
        slot = int(command[1])
        frames(lambda: False, 2.0)
        say(avatar=avatars.HasUserAvatar(slot), cache=cache())
client.Disconnect()
driver.Close()
"""

# Inside the namespace: the avatar service, the session server, then B and A.
ROOM = r"""
import http.server, threading
with open(args[0], "rb") as file:
    body = file.read()
requests = []

class Service(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        requests.append(self.path)
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass

service = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
threading.Thread(target=service.serve_forever, daemon=True).start()
url = "http://127.0.0.1:%d/models/k7.glb" % service.server_address[1]
out["url"] = url

def start_engine(role, home):
    # A runtime folder of its own for the local command socket.
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    return start(role, home, [url], XDG_RUNTIME_DIR=runtime)

a = b = None
try:
    b = start_engine("B", home_b)
    out["b joined"] = line(b)
    a = start_engine("A", home_a)
    out["a joined"] = line(a)
    slot_a, slot_b = out["a joined"]["slot"], out["b joined"]["slot"]
    out["b sees a"] = ask(b, "avatar %d k7.0.glb" % slot_a)
    out["a sees b"] = ask(a, "head %d" % slot_b)
    out["requests before"] = list(requests)
    out["a again"] = ask(a, "again")
    out["b sees a again"] = ask(b, "avatar %d k7.1.glb" % slot_a)
    out["requests"] = list(requests)
finally:
    leave(a, b)
    service.shutdown()
print(json.dumps(out))
"""


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class TwoEnginesMeetAsAvatars(EngineTest):
    def test_each_sees_the_other_as_its_avatar_or_head_and_a_model_is_fetched_once(self):
        glb = os.path.join(self.folder, "head.glb")
        with open(glb, "wb") as file:
            file.write(head_glb())
        out, logs, _ = meeting_rig.run_room(self, ROOM, ENGINE, [glb])
        path = out["url"][out["url"].index("/models/"):]

        self.assertEqual(out["b joined"]["slot"], 1, logs)
        self.assertEqual(out["a joined"], {"found": True, "slot": 2, "own": True, "version": 0},
                         logs)
        # B fetched A's model once into its cache and shows A as it.
        self.assertEqual(out["b sees a"], {"shown": True, "cache": ["k7.0.glb"]}, logs)
        # B has no avatar: A shows it as the head, and caches nothing of B.
        self.assertEqual(out["a sees b"], {"avatar": False, "cache": ["avatar.glb"]}, logs)
        # One request for A's own download, one for B's, each asking for the seven faces.
        self.assertEqual(out["requests before"], [path + QUERY] * 2)

        # Downloading the same URL again raises A's version; B fetches the model under the
        # new name, once.
        self.assertEqual(out["a again"], {"downloaded": True, "version": 1})
        self.assertEqual(out["b sees a again"],
                         {"shown": True, "cache": ["k7.0.glb", "k7.1.glb"]}, logs)
        self.assertEqual(out["requests"], [path + QUERY] * 4)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
