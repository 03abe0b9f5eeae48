"""Two engines share a room: a session server and two engine processes under one X
display, inside a private user and network namespace (`unshare -rn`) so that the
server's ports are the test's alone and nothing leaves the namespace. Engine B finds the
server, joins with its code (slot 1, its stream on port 27029); engine A joins and opens
a project, which B then opens as the room names it; a counting point that A adds reaches
B's world state within a second and is drawn in B's picture in its colour where it lies."""
import json
import os
import unittest

import meeting_rig
from bindingtest import EngineTest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "..", "examples")
DIMS = (64, 64, 64)
POINT = (0.0, -16.0, 8.0)  # in the project's own frame
COLOUR_ID = 3

# One engine process: B joins first and keeps the project's path in its library; A joins,
# opens the project and adds the point. Each says what it saw as one JSON line.
ENGINE = r"""
import numpy
path, examples, point, colour_id = args[0], args[1], tuple(json.loads(args[2])), int(args[3])
sys.path.insert(0, examples)
import render_project

SIZE = (480, 320)

def named_and_streamed():
    voxels = render_project.streamed(core)
    return voxels is not None and voxels.GetProjectName() == "scene"

if role == "B":
    # A machine that holds the data: its library learns where the project lies.
    app.OpenProjectByPath(path)
    frames(named_and_streamed, 60)
found, server = join()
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

# Inside the namespace: B, then A; the stream of slot 1 looked up with ss.
ROOM = r"""
path, examples, point, colour_id = args
b = start("B", home_b, args)
a = None
try:
    out["b joined"] = line(b)
    end, stream = time.time() + 10, ""
    while time.time() < end and not stream:
        stream = subprocess.run(["ss", "-Htn", "state", "established", "( sport = :27029 )"],
                                capture_output=True, text=True).stdout.strip()
        time.sleep(0.05)
    out["stream of slot 1"] = bool(stream)
    a = start("A", home_a, args)
    out["a joined"] = line(a)
    out["a"] = line(a)
    out["b"] = line(b)
finally:
    leave(a, b)
print(json.dumps(out))
"""


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class TwoEnginesShareARoom(EngineTest):
    def test_a_counting_point_added_in_one_engine_is_drawn_in_the_other(self):
        path = self.write_dim_block_project("scene", DIMS)
        out, logs, _ = meeting_rig.run_room(
            self, ROOM, ENGINE, [path, EXAMPLES, json.dumps(POINT), COLOUR_ID], tools=("ss",))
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
