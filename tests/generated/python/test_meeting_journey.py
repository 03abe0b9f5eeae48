"""The meeting as its users go through it: two engines in a room of their own (meeting_rig).
Both engines know the project from their libraries and have nothing open. A, the
presenter, joins first and chooses the project in its main menu, which only names it to
the room: the room's state opens it on both. A places a counting point, opens the settings
menu as the room's presenter and shows a picture on the room's TV. B opens the file A
opened and draws it, framed from outside the room, as NumPy projects the stored voxels,
has the point where A placed it, mirrors A's menu and shows the picture A sent (its
pixels against Pillow's reading of the file, letterboxed by NumPy). Then a stranger
sends empty and malformed datagrams to the server's port and to both engines' ports and
opens, feeds and drops the slots' streams: the next point and the next picture still
reach B within their bounds."""
import json
import os
import sys
import time
import unittest

import numpy
from PIL import Image

import dorvask
import meeting_rig
from bindingtest import EngineTest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.abspath(os.path.join(HERE, "..", "..", "..", "examples"))
sys.path.insert(0, EXAMPLES)
import picture_check  # noqa: E402
DIMS = (48, 40, 32)
POINTS = [(4.0, -6.0, 3.0), (-8.0, 5.0, -2.0)]  # in the project's own frame
COLOUR_ID = 3
PICTURES = {"slide.png": (120, 60), "second.png": (90, 75)}

NARRATION_MENU_STATE = 7416  # the field block offset of the presenter's menu state

SCENARIO = r"""
import socket, struct, random

def streamed_scene():
    return ("render_project.streamed(core) is not None and "
            "render_project.streamed(core).GetProjectName() == 'scene'")

def settle(process, code, seconds):
    # The code's condition over frames, and when it came true.
    return ask(process, "seen = frames(lambda: %s, %r); result = [seen, time.time()]"
                        % (code, seconds))

a, b = engine("a"), engine("b")
# The shared menu state: the u16 at its offset of the world state's fields.
setup = ("import struct, sys, time; sys.path.insert(0, examples); import render_project; "
         "shared_menu = lambda: struct.unpack_from('<H', world.GetFieldBytes(), %d)[0]"
         % NARRATION_MENU_STATE)
ask(a, setup)
ask(b, setup)
# Both hold the data: their libraries learn the project, then nothing is open.
for name, process in (("a", a), ("b", b)):
    out[name + " knows"] = ask(process, "app.OpenProjectByPath(path); frames(lambda: %s, 60); "
                                        "known = core.GetVolumeLibrary().HasEntry('scene'); "
                                        "core.CloseProjects(); "
                                        "frames(lambda: core.GetProject() is None, 10); "
                                        "result = [known, core.GetProject() is None]"
                               % streamed_scene())
out["a joined"] = ask(a, "result = join()")
out["b joined"] = ask(b, "result = join()")

# A chooses the project in its main menu while connected: the press only names it to the
# room (nothing pushed, nothing opened), and the room's state opens it on both engines.
out["a chose"] = ask(a, "main = menus.PushMainMenuState(); frames(seconds=0.2); "
                        "depth = menus.GetStateCount(); main.PressProject('scene'); "
                        "result = [depth, menus.GetStateCount(), core.GetProject() is None]")
out["a opened"] = ask(a, "result = frames(lambda: %s, 60)" % streamed_scene())
out["b followed"] = ask(b, "result = [frames(lambda: %s, 60), "
                           "core.GetProject().ToVoxelProject().GetPathToProjectFile()]"
                           % streamed_scene())

# B's picture of the shared project once its placement has come, framed on its box with
# the room as shipped: the maximum projection against NumPy's of the stored voxels.
out["b picture"] = ask(b, picture_of_b)

POINTS_OF_B = ("[[p.position.x, p.position.y, p.position.z, p.color] for p in "
               "core.GetProject().ToVoxelProject().GetCountingPointManager().GetCountPointList()]")

def place(index):
    x, y, z = points[index]
    sent = ask(a, "core.GetProject().ToVoxelProject().GetCountingPointManager().InsertPoint("
                  "dorvask.vec3(%r, %r, %r), colour_id); result = time.time()" % (x, y, z))
    seen = settle(b, "len(%s) > %d" % (POINTS_OF_B, index), 10)
    return [seen[0], seen[1] - sent, ask(b, "result = " + POINTS_OF_B)]

out["point"] = place(0)

# A takes the presenter's place and opens the settings menu; B mirrors it, and follows it
# back when A closes it.
# The presenter is named by its slot + 1 in the shared value's high byte.
out["a leads"] = ask(a, "slot = client.GetUserId(); "
                        "client.UpdateNarrationMenuState((slot + 1) * 256 + menus.GetFrontState().GetMenuID()); "
                        "frames(lambda: shared_menu() >> 8 == slot + 1, 5); "
                        "menus.PushConfigMenuState(); frames(seconds=0.2); "
                        "result = [slot, shared_menu(), menus.GetFrontState().GetMenuID()]")
MIRROR = "[menus.IsMenuMirrored(), menus.GetMirroredUser(), " \
         "menus.GetMirroredState().GetMenuID() if menus.GetMirroredState() else -1]"
out["b mirrors"] = ask(b, "frames(lambda: %s == [True, %d, 2], 10); result = %s"
                          % (MIRROR, out["a leads"][0] + 1, MIRROR))
out["a closes"] = ask(a, "menus.PopState(); frames(seconds=0.2); "
                         "result = [menus.GetFrontState().GetMenuID(), shared_menu()]")
out["b after close"] = ask(b, "frames(lambda: %s == [True, %d, %d], 10); result = %s"
                              % (MIRROR, out["a leads"][0] + 1, out["a closes"][0], MIRROR))
# A gives the presenter's place up: B mirrors nothing.
ask(a, "client.UpdateNarrationMenuState(0); frames(lambda: shared_menu() == 0, 5)")
out["b after leaving"] = ask(b, "frames(lambda: not menus.IsMenuMirrored() and "
                                "menus.GetMirroredState() is None, 10); result = %s" % MIRROR)

def show(name):
    source = os.path.join(pictures, name)
    sent = ask(a, "core.GetSupplementalLibrary().AddFile(%r, ''); "
                  "core.GetSupplementalFileManager().SetDisplayImage(os.path.join('supplemental', %r)); "
                  "result = time.time()" % (source, name))
    seen = settle(b, "core.GetSupplementalFileManager().GetDisplayImageName() == %r and "
                     "core.GetRoom().GetDisplayedRaster().Valid()" % name, 15)
    if seen[0]:
        ask(b, "numpy.save(os.path.join(os.environ['HOME'], %r), "
               "numpy.asarray(core.GetRoom().GetDisplayedRaster())[0])" % (name + ".npy"))
    where = ("result = [core.GetSupplementalFileManager().GetDisplayImageName(), "
             "world.m_supplementalImageName, len(world.GetSupplementalImageBytes()), "
             "list(core.GetRoom().GetDisplayedRaster().GetSize())]")
    return [seen[0], seen[1] - sent, ask(a, where), ask(b, where)]

out["picture"] = show("slide.png")

# The stranger: datagrams to the server's port and both engines' ports, then the streams
# of both slots opened empty, fed with rubbish and with an impossible length, and dropped.
ports = [server.GetUDPPort()] + [ask(p, "result = client.GetLocalPort()") for p in (a, b)]
rubbish = random.Random(5)
datagrams = [b"", b"\0", b"ve01", b"ve01" + bytes(30),
             b"ve01" + struct.pack("<IIIBBQIHH", 7, 7, 0, 103, 0, 0, 0, 65534, 65535) + b"\xff" * 40,
             b"ve01" + struct.pack("<IIIBBQIHH", 1, 0, 0, 104, 0, 0, 0, 0, 1) + struct.pack("<ii", 506, 2**30),
             bytes(rubbish.getrandbits(8) for _ in range(1400)), b"\xff" * 60000]
stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for port in ports:
    for datagram in datagrams:
        stranger.sendto(datagram, ("127.0.0.1", port))
streams = []
for slot in (out["a joined"][1], out["b joined"][1]):
    for feed in (b"", bytes(rubbish.getrandbits(8) for _ in range(500)),
                 struct.pack("<Q", 2**40) + bytes(16), struct.pack("<Q", 3)):
        try:
            stream = socket.create_connection(("127.0.0.1", 27028 + slot), timeout=2)
            if feed:
                stream.sendall(feed)
            streams.append(stream)
        except OSError as error:
            out.setdefault("stream refusals", []).append(str(error))
# Open strangers' streams stay open while the session goes on.
for stream in streams[::2]:
    stream.close()
out["stranger"] = [len(ports), len(datagrams), len(streams)]

out["next point"] = place(1)
out["next picture"] = show("second.png")
out["slots"] = server.GetClientSlots()
for stream in streams:
    stream.close()
""".replace("NARRATION_MENU_STATE", str(NARRATION_MENU_STATE))

PICTURE_SIZE = (320, 240)
PICTURE_FOV_Y = 30.0
PICTURE_OF_B = r"""
import picture_check
frames(seconds=2.0)
image, view = render_project.render_picture(driver, app, tuple(size), fov_y, room=True)
voxels = render_project.streamed(core)
numpy.save(os.path.join(os.environ["HOME"], "project.npy"), numpy.asarray(image)[0])
figure, pixels = picture_check.compare(image, voxels, path, view, size)
result = [figure, pixels, core.GetRoom().Encloses(dorvask.vec3(*view.position))]
"""


def write_volume_project(folder, name, volume):
    """A 16-bit project of the volume (z, y, x) with unit voxels; its path."""
    project = dorvask.CreateProject(folder, name, False)
    dims = (volume.shape[2], volume.shape[1], volume.shape[0])
    project.Init(dorvask.UINT16, dorvask.SingleChannel, dims, 1, 0)
    project.SetVoxelSize(1.0, 1.0, 1.0)
    ok = project.AddBlock(dorvask.GetRasterFromNumpyArray(volume), 0, 0,
                          dorvask.MemoryReservation(), False)
    project.Wait()
    project.FinilizeConversion()
    path = project.GetPathToVegFile()
    project.Close()
    return path if ok else None


def blobs(dims):
    """Three bright blobs of different sizes and levels over a faint ramp."""
    z, y, x = numpy.mgrid[0:dims[2], 0:dims[1], 0:dims[0]].astype(numpy.float64)
    volume = 200.0 + 20.0 * x
    for (cx, cy, cz), radius, level in (((12, 10, 8), 5.0, 3000), ((34, 26, 20), 8.0, 2000),
                                         ((30, 8, 24), 3.0, 4000)):
        volume += level * numpy.exp(-((x - cx) ** 2 + (y - cy) ** 2 + (z - cz) ** 2)
                                    / (2 * radius ** 2))
    return volume.astype(numpy.uint16)


def letterboxed(path):
    """The file's pixels as the TV takes them: on a 3:2 canvas, centred, bottom row first."""
    picture = numpy.asarray(Image.open(path).convert("RGB"))
    height, width = picture.shape[:2]
    if width / height >= 1.5:
        canvas = numpy.zeros((int(width * 0.6666667), width, 3), numpy.uint8)
    else:
        canvas = numpy.zeros((height, int(height * 1.5), 3), numpy.uint8)
    top, left = (canvas.shape[0] - height) // 2, (canvas.shape[1] - width) // 2
    canvas[top:top + height, left:left + width] = picture
    return canvas[::-1]


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class MeetingJourney(EngineTest):
    def test_the_second_engine_follows_the_presenter_and_strangers_do_not_stall_the_room(self):
        started = time.time()
        path = write_volume_project(self.folder, "scene", blobs(DIMS))
        self.assertIsNotNone(path)
        pictures = os.path.join(self.folder, "pictures")
        os.makedirs(pictures)
        noise = numpy.random.default_rng(11)
        for name, (width, height) in PICTURES.items():
            pixels = noise.integers(0, 256, (height, width, 3), numpy.uint8)
            pixels[:, : width // 3, 0] = 255  # a red band on the left
            Image.fromarray(pixels).save(os.path.join(pictures, name))

        out, logs, homes = meeting_rig.run_scenario(self, SCENARIO, {
            "path": path, "examples": EXAMPLES, "points": POINTS, "colour_id": COLOUR_ID,
            "pictures": pictures, "picture_of_b": PICTURE_OF_B, "size": PICTURE_SIZE,
            "fov_y": PICTURE_FOV_Y})
        # What each engine answered, for a failure's message.
        logs += "\n--- the room ---\n" + json.dumps(out)[:4000]
        self.assertEqual(out["a knows"], [True, True], logs)
        self.assertEqual(out["b knows"], [True, True], logs)
        self.assertEqual(out["a joined"], [True, 1], logs)
        self.assertEqual(out["b joined"], [True, 2], logs)

        # The main menu's press pushed no state of its own and opened nothing at once.
        depth, after, nothing_open = out["a chose"]
        self.assertEqual(after, depth, logs)
        self.assertTrue(nothing_open, logs)
        # The project: B opens the file A opened, and its picture shows the volume.
        self.assertTrue(out["a opened"], logs)
        self.assertEqual(out["b followed"], [True, path], logs)
        # Framed from outside the room's box: the room's walls must not hide the project.
        figure, pixels, inside_room = out["b picture"]
        self.assertFalse(inside_room, logs)
        self.assertGreater(pixels, PICTURE_SIZE[0] * PICTURE_SIZE[1] // 10, logs)
        self.assertGreater(figure, picture_check.THRESHOLD, logs)
        # The counting point: where A placed it, in A's colour, within a second.
        for key, count in (("point", 1), ("next point", 2)):
            seen, delay, points = out[key]
            self.assertTrue(seen, key + logs)
            self.assertLessEqual(delay, 1.0, key)
            self.assertEqual(len(points), count, key)
            for point, placed in zip(points, POINTS):
                numpy.testing.assert_allclose(point[:3], placed, atol=1e-5, err_msg=key)
                self.assertEqual(point[3], COLOUR_ID, key)

        # The presenter's menu: B mirrors A's settings menu and lets it go with A.
        slot, shared, front = out["a leads"]
        self.assertEqual((slot, shared, front), (1, 2 * 256 + 2, 2), logs)
        self.assertEqual(out["b mirrors"], [True, 2, 2], logs)
        # Closed, A's settings give way to the volume menu it opened the project with.
        back, shared = out["a closes"]
        self.assertEqual((back, shared), (3, 2 * 256 + 3))
        self.assertEqual(out["b after close"], [True, 2, 3], logs)
        self.assertEqual(out["b after leaving"][0::2], [False, -1], logs)

        # The pictures on B's TV, pixel for pixel as the files hold them.
        for key, name in (("picture", "slide.png"), ("next picture", "second.png")):
            seen, delay, at_a, at_b = out[key]
            self.assertTrue(seen, "%s: A %s, B %s%s" % (key, at_a, at_b, logs))
            self.assertLessEqual(delay, 5.0, key)
            shown = numpy.load(os.path.join(homes[1], name + ".npy"))
            wanted = letterboxed(os.path.join(pictures, name))
            self.assertEqual(shown.shape[:2], wanted.shape[:2], name)
            numpy.testing.assert_array_equal(shown[:, :, :3], wanted, err_msg=name)

        self.assertEqual(out["stranger"], [3, 8, 8], out.get("stream refusals"))
        # Nobody but the two engines holds a slot.
        self.assertEqual(out["slots"], 0b110)
        print("meeting journey: %.1f s; B's picture of the project: rank correlation %.3f over %d "
              "pixels" % (time.time() - started, figure, pixels))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
