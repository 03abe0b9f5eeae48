"""Two engines share a room: a session server and two engine processes under one X
display, inside a private user and network namespace (`unshare -rn`) so that the
server's ports are the test's alone and nothing leaves the namespace. Engine B finds the
server, joins with its code (slot 1, its stream on port 27029); engine A joins and opens
a project, which B then opens as the room names it; a counting point that A adds reaches
B's world state within a second and is drawn in B's picture in its colour where it lies."""
import json
import os
import shutil
import subprocess
import sys
import unittest

from bindingtest import EngineTest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "..", "examples")
DIMS = (64, 64, 64)
POINT = (0.0, -16.0, 8.0)  # in the project's own frame
COLOUR_ID = 3

# One engine process: B joins first and keeps the project's path in its library; A joins,
# opens the project and adds the point. Each says what it saw as one JSON line.
ENGINE = r"""
import json, select, sys, time
import numpy
role, path, examples, point, colour_id = sys.argv[1], sys.argv[2], sys.argv[3], \
    tuple(json.loads(sys.argv[4])), int(sys.argv[5])
sys.path.insert(0, examples)
import render_project
import dorvask

SIZE = (480, 320)
driver = dorvask.ExecutionDriver()
assert driver.Initialize(False) == 0
app = driver.GetApp()
core = app.GetCore()
client = core.GetMultiplayerClient()

def frames(done, seconds):
    end = time.time() + seconds
    while time.time() < end:
        driver.Update()
        if done():
            return True
    return False

def say(**values):
    # Marked: the engine prints lines of its own too.
    print("ROOM " + json.dumps(values), flush=True)

def named_and_streamed():
    voxels = render_project.streamed(core)
    return voxels is not None and voxels.GetProjectName() == "scene"

if role == "B":
    # A machine that holds the data: its library learns where the project lies.
    app.OpenProjectByPath(path)
    frames(named_and_streamed, 60)
client.Init()
client.DiscoverLocalServers()
found = frames(lambda: len(client.GetLocalServerList()) > 0, 10)
server = client.GetLocalServerList()[0]
client.Connect(server, "k7x2p9")
joined = frames(lambda: client.GetUserId() >= 1, 10)
say(found=found, name=server.name, code=server.accessCode, slot=client.GetUserId())

if role == "A":
    # Asked for while connected, the project opens once the room names it.
    app.OpenProjectByPath(path)
    opened = frames(named_and_streamed, 60)
    counting = core.GetProject().ToVoxelProject().GetCountingPointManager()
    counting.InsertPoint(dorvask.vec3(*point), colour_id)
    say(opened=opened, inserted=time.time(), colour=list(counting.GetColorByID(colour_id))[:3])
    # The frames go on until the room has been seen, so that the point stays in it.
    while not select.select([sys.stdin], [], [], 0)[0]:
        driver.Update()
else:
    world = core.GetWorldState()
    seen = []

    # Section 7: an i32 count, then the points. Watched every frame from the join on.
    def followed_and_shared():
        points = world.GetSectionBytes(7)
        if not seen and len(points) >= 4 and int.from_bytes(points[:4], "little", signed=True):
            seen.append(time.time())
        return bool(seen) and named_and_streamed()
    frames(followed_and_shared, 60)
    followed, shared = named_and_streamed(), bool(seen)
    seen = seen[0] if seen else 0.0
    image, _ = render_project.render_picture(driver, app, SIZE)
    rgb = numpy.asarray(image)[0, :, :, :3].astype(numpy.float64)
    voxels = core.GetProject().ToVoxelProject()
    world_point = voxels.GetTransformation().LocalToWorld(dorvask.vec3(*point))
    camera = core.GetCamera()
    def matrix(m):
        return numpy.array([[m[c][r] for c in range(4)] for r in range(4)], numpy.float64)
    clip = matrix(camera.GetProjectionMatrix()) @ matrix(camera.GetViewProjectionMatrix()) \
        @ numpy.array([world_point.x, world_point.y, world_point.z, 1.0])
    ndc = clip[:3] / clip[3]
    at = ((ndc[0] + 1.0) * 0.5 * SIZE[0], (ndc[1] + 1.0) * 0.5 * SIZE[1])
    colour = numpy.asarray(voxels.GetCountingPointManager().GetColorByID(colour_id)[:3],
                           numpy.float64)
    x, y = int(round(at[0])), int(round(at[1]))
    window = rgb[max(y - 4, 0):y + 5, max(x - 4, 0):x + 5].reshape(-1, 3)
    bright = window[window.max(axis=1) > 40]
    along = bright / numpy.linalg.norm(bright, axis=1, keepdims=True) @ (
        colour / numpy.linalg.norm(colour)) if len(bright) else numpy.zeros(0)
    say(followed=followed, shared=shared, seen=seen, at=list(at),
        pixels=int((along > 0.97).sum()))
core.CloseProjects()
client.Disconnect()
driver.Close()
"""

# Inside the namespace: the server, then B, then A; the stream of slot 1 looked up with ss.
ROOM = r"""
import json, os, subprocess, sys, time
import dorvask
engine, path, examples, home_a, home_b, point, colour_id = sys.argv[1:8]
server = dorvask.MultiplayerServer()
server.SetAccessCode("k7x2p9")
server.Run("classroom")
out = {}

def start(role, home):
    # The engine's log goes to a file of its home, read back when the test fails.
    with open(os.path.join(home, "engine.log"), "w") as log:
        return subprocess.Popen(
            ["timeout", "180", sys.executable, "-u", "-c", engine, role, path, examples, point,
             colour_id], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
            env=dict(os.environ, HOME=home))

def line(process):
    for text in process.stdout:
        if text.startswith("ROOM "):
            return json.loads(text[5:])
    return None

b = start("B", home_b)
a = None
try:
    out["b joined"] = line(b)
    end, stream = time.time() + 10, ""
    while time.time() < end and not stream:
        stream = subprocess.run(["ss", "-Htn", "state", "established", "( sport = :27029 )"],
                                capture_output=True, text=True).stdout.strip()
        time.sleep(0.05)
    out["stream of slot 1"] = bool(stream)
    a = start("A", home_a)
    out["a joined"] = line(a)
    out["a"] = line(a)
    out["b"] = line(b)
finally:
    for process in (a, b):
        if process is None:
            continue
        try:
            process.stdin.write("done\n")
            process.stdin.flush()
        except OSError:
            pass
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            # timeout passes the request on to the engine it started.
            process.terminate()
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    server.Stop()
print(json.dumps(out))
"""


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class TwoEnginesShareARoom(EngineTest):
    def test_a_counting_point_added_in_one_engine_is_drawn_in_the_other(self):
        if not shutil.which("unshare") or not shutil.which("ip") or not shutil.which("ss"):
            self.skipTest("unshare, ip and ss are needed for a private network namespace")
        path = self.write_dim_block_project("scene", DIMS)
        homes = [os.path.join(self.folder, name) for name in ("a", "b")]
        for home in homes:
            os.makedirs(home)
        run = subprocess.run(
            ["timeout", "240", "unshare", "-rn", "sh", "-c",
             'ip link set lo up && ip route add broadcast 255.255.255.255 dev lo scope link '
             'src 127.0.0.1 table local && exec "$0" -c "$@"', sys.executable, ROOM, ENGINE,
             path, EXAMPLES, homes[0], homes[1], json.dumps(POINT), str(COLOUR_ID)],
            capture_output=True, text=True, cwd=self.work)
        logs = ""
        for role, home in zip("AB", homes):
            name = os.path.join(home, "engine.log")
            if os.path.isfile(name):
                with open(name, errors="replace") as log:
                    logs += "\n--- engine %s ---\n%s" % (role, log.read()[-2500:])
        self.assertEqual(run.returncode, 0, run.stderr[-3000:] + logs)
        out = json.loads(run.stdout.splitlines()[-1])
        self.assertEqual(out["b joined"], {"found": True, "name": "classroom", "code": "*",
                                           "slot": 1}, logs)
        self.assertTrue(out["stream of slot 1"])
        self.assertEqual(out["a joined"]["slot"], 2)
        self.assertTrue(out["a"]["opened"], logs)
        b = out["b"]
        self.assertTrue(b["followed"], "B opens the project the room names" + logs)
        self.assertTrue(b["shared"], "the point reaches B's world state")
        self.assertLessEqual(b["seen"] - out["a"]["inserted"], 1.0)
        self.assertGreaterEqual(b["pixels"], 6, "the point in its colour at %s" % b["at"])


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
