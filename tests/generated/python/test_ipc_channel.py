"""A script of the same user drives the running engine over its command channel: the
engine starts in a home and a runtime folder of the test's own, and a second Python process
speaks to it through the module's NNGDialer (and nngcat), each under `timeout`."""
import json
import os
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import dorvask
from bindingtest import EngineTest
from narrationrig import head_record_message

# The script's side: connects, sends each request of argv[1] (code and text, the text's
# zero included) and prints a mark after each request's end.
CLIENT = r"""
import json, sys, time
import dorvask
dialer = dorvask.NNGDialer()
for _ in range(200):
    if dialer.Connect():
        break
    time.sleep(0.05)
for code, text in json.loads(sys.argv[1]):
    if code is None:
        status = dialer.SendMessageNNG(text.encode("latin-1"))
    else:
        status = dialer.SendMessageNNG(code, text)
    print("<<end %d>>" % status, flush=True)
"""


def run_beside_frames(test, driver, argv, check=True):
    """Runs the command line under `timeout` while the engine runs its frames; its output,
    once it ended (with status 0 when checked)."""
    process = subprocess.Popen(["timeout", "120"] + argv, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 130
    while process.poll() is None and time.monotonic() < deadline:
        driver.Update()
        time.sleep(0.002)
    output = process.communicate()[0].decode("utf-8", "replace")
    if check:
        test.assertEqual(process.returncode, 0, output)
    return output


def replies(output):
    """The reply lines of each request, in order."""
    requests, lines = [], []
    for line in output.splitlines():
        if line.startswith("<<end "):
            requests.append(lines)
            lines = []
        elif not line.startswith("Attempting to connect"):
            lines.append(line)
    return requests


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class IPCChannelTest(EngineTest):
    def setUp(self):
        super().setUp()
        self.runtime = tempfile.mkdtemp(prefix="veltrin-runtime-")
        os.chmod(self.runtime, 0o700)
        self.previous_runtime = os.environ.get("XDG_RUNTIME_DIR")
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        self.driver = dorvask.ExecutionDriver()
        self.assertEqual(self.driver.Initialize(False), 0)
        self.core = self.driver.GetApp().GetCore()

    def tearDown(self):
        self.driver.Close()
        del self.driver
        if self.previous_runtime is None:
            os.environ.pop("XDG_RUNTIME_DIR", None)
        else:
            os.environ["XDG_RUNTIME_DIR"] = self.previous_runtime
        subprocess.run(["rm", "-rf", self.runtime])
        super().tearDown()

    def run_script(self, requests, command=None):
        """Runs the client (or the given command line) while the engine runs its frames."""
        argv = command or [sys.executable, "-c", CLIENT, json.dumps(requests)]
        return run_beside_frames(self, self.driver, argv)

    def write_series(self, folder, dtype, count=16):
        import numpy
        import tifffile

        os.makedirs(folder)
        rng = numpy.random.default_rng(3)
        for z in range(count):
            plane = rng.integers(0, 3000, size=(40, 48)).astype(dtype)
            tifffile.imwrite(os.path.join(folder, "img_%03d.tif" % z), plane)
        return os.path.join(folder, "img_000.tif")

    def test_a_script_creates_opens_and_styles_projects(self):
        import numpy

        socket_path = os.path.join(self.runtime, "Veltrin")
        self.assertTrue(stat.S_ISSOCK(os.lstat(socket_path).st_mode))
        self.assertEqual(stat.S_IMODE(os.lstat(socket_path).st_mode), 0o600)

        out = os.path.join(self.folder, "out")
        os.makedirs(os.path.join(out, "keep"))
        with open(os.path.join(out, "keep", "notes.txt"), "w") as f:
            f.write("mine")
        series16 = self.write_series(os.path.join(self.folder, "s16"), numpy.uint16)
        fields = lambda ref, name, flag, size: "\t".join([ref, out, name, flag, size]) + "\0"
        created = replies(self.run_script([
            [1, fields(series16, "brain", "8", "0.5,0.5,2,9")],
            [1, fields(series16, "cells", "", "")],
            [1, fields(series16, "..", "8", "")],
            [1, fields(series16, "a/b", "8", "")],
            [1, fields(series16, "keep", "8", "")],
        ]))
        self.assertEqual(len(created), 5)
        brain = [l for l in created[0] if not l.startswith("Creating project: ")]
        self.assertEqual(brain, [
            "Found 16 file(s) from which to create the project.",
            "Marked for downsampling to 8-bit.",
            "Finished creating project.",
            "Added project \"brain\" to library.",
            "Voxel size set to (0.5, 0.5, 2).",
        ])
        self.assertIn("Finished creating project.", created[1])
        self.assertNotIn("Marked for downsampling to 8-bit.", created[1])
        self.assertEqual(created[2], ["The project name \"..\" must be one plain folder name."])
        self.assertEqual(created[3], ["The project name \"a/b\" must be one plain folder name."])
        self.assertEqual(len(created[4]), 1)
        self.assertIn("is not a project of that name", created[4][0])
        with open(os.path.join(out, "keep", "notes.txt")) as f:
            self.assertEqual(f.read(), "mine")

        library = self.core.GetVolumeLibrary()
        entry = library.GetEntry("brain")
        self.assertEqual(entry.path, os.path.join(out, "brain", "brain.veg"))
        self.assertEqual(entry.dataType, "16-Bit")
        self.assertEqual(library.GetEntry("cells").dataType, "16-Bit")
        project = dorvask.OpenProject(entry.path)
        self.assertEqual(project.GetDataType(), dorvask.UINT8)
        size = project.GetVoxelSize()
        self.assertEqual((size.x, size.y, size.z), (0.5, 0.5, 2.0))
        project.Close()

        settings = os.path.join(self.folder, "look.settings")
        steps = replies(self.run_script([
            [0, "nothing\0"],
            [0, "brain\0"],
            [0, "brain\0"],
            [3, settings + "\0"],
            [2, settings + "\0"],
            [13, "12 2\0"],
            [13, "0 1\0"],
            [13, "12 1\0"],
            [11, ""],
            [0, "brain\tcells\0"],
            [None, "\x04\0\0\0"],
            [8, "two\nlines\0"],
            [7, "0\0"],
            [7, "-3\0"],
            [99, "x\0"],
            [11, ""],
        ]))
        self.assertEqual(steps, [
            ["No project named nothing was found."],
            ["Opened project brain."],
            ["Project is already open."],
            ["Exported shader settings to \"%s\"." % settings],
            ["Loaded shader settings from \"%s\"." % settings],
            ["Project does not contain specified channel."],
            ["Channel diameter must be between 1 and 200."],
            ["veFind finished."],
            ["Closed opened projects."],
            ["Opened project brain and project cells."],
            ["Refreshed project and presentation list."],
            ["Message displayed."],
            ["Shooting confetti."],
            ["Invalid argument for shooting confetti."],
            [],
            ["Closed opened projects."],
        ])
        with open(settings, "rb") as f:
            data = f.read()
        self.assertEqual(int.from_bytes(data[:4], "little"), len(data) - 4)
        self.assertTrue(data.endswith(b"\n"))
        json.loads(data[4:].decode())
        self.assertAlmostEqual(dorvask.ConfigManager.GetFloatVariable("veFindCellSize"), 12.0)
        # Opening the projects kept what the library says of their series.
        self.assertEqual(library.GetEntry("brain").dataType, "16-Bit")
        self.assertEqual(library.GetEntry("cells").dataType, "16-Bit")

        log = self.log.text()
        self.assertIn("Running command 1 of the command channel.", log)
        self.assertIn("Running command 13 of the command channel.", log)

        # Hosts run the same commands without the socket.
        self.assertIsNone(dorvask.CreateIPCCommand(14, self.core))
        command = dorvask.CreateIPCCommand(7, self.core)
        command.Execute(b"1000\0")
        lines, deadline = [], time.monotonic() + 30
        while not command.IsFinished() and time.monotonic() < deadline:
            self.driver.Update()
            while command.HasResponse():
                lines.append(command.PopResponse())
        self.assertEqual(lines, ["Shooting confetti."])

        # nngcat speaks the same protocol.
        request = os.path.join(self.folder, "refresh.bin")
        with open(request, "wb") as f:
            f.write((4).to_bytes(4, "little"))
        output = self.run_script(None, ["nngcat", "--pair0", "--dial", "ipc://" + socket_path,
                                        "--file", request, "--quoted", "--recv-timeout", "2"])
        self.assertIn("Refreshed project and presentation list.", output)
        self.assertIn('"\\t\\x00"', output)

    def test_a_script_plays_stops_and_records_presentations(self):
        def string(text):
            data = text.encode("utf-8")
            return struct.pack("<i", len(data)) + data

        # One narration of one second that places the viewer and the head and shows a skybox:
        # enough to play and to record (frames before the head is placed are not recorded).
        viewer = struct.pack("<i3f", 233, 0.0, -2.0, 1.6) + head_record_message((0.0, -2.0, 1.6))
        records = struct.pack("<di", 0.0, len(viewer)) + viewer
        for n, t in enumerate((0.0, 1.0)):
            message = struct.pack("<ii", 225, n)
            records += struct.pack("<di", t, len(message)) + message
        tour = struct.pack("<HI", 2, 0) + string("Tour") + string("Ann") + string("") + string("")
        tour += struct.pack("<iQii", 0, 0, 0, 0) + struct.pack("<i", 1) + string("n0")
        tour += struct.pack("<iQ", 1, len(records)) + records + struct.pack("<Q", 0)
        folder = os.path.join(self.folder, ".local", "share", "Veltrin", "presentation")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Tour.vep"), "wb") as f:
            f.write(tour)
        # Taken in as at a first start: the library lists its folder when it has no index.
        os.remove(os.path.join(os.path.dirname(folder), "presentationLibrary.json"))
        self.core.GetPresentationLibrary().ReloadLibrary()
        self.driver.BringForeground()  # the draw cycle serves the capture
        dorvask.ConfigManager.SetIntVariable("videoCaptureResolution", 720)
        dorvask.ConfigManager.SetStringVariable("videoCaptureMode", "Normal")

        steps = replies(self.run_script([
            [4, ""],
            [5, "Nope\0"],
            [5, "Tour\0"],
            [5, " \0"],
            [5, " \0"],
            [12, "Tour\0"],
        ]))
        self.assertEqual(steps, [
            ["Refreshed project and presentation list."],
            ["No presentation named Nope was found."],
            ["Started playing presentation Tour"],
            ["The current presentation is stopped."],
            [],
            ["Finished recording presentation: Tour."],
        ])
        keyframes = self.core.GetKeyFrameManager()
        deadline = time.monotonic() + 60
        while keyframes.GetIsCapturing() and time.monotonic() < deadline:
            self.driver.Update()
        for _ in range(3):
            self.driver.Update()
        movie = os.path.join(self.folder, "Videos", "Veltrin", "Tour.mp4")
        self.assertTrue(os.path.exists(movie), os.listdir(self.folder))
        probe = json.loads(subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,width,height:format=duration",
             "-of", "json", movie], capture_output=True, text=True, check=True).stdout)
        video = [st for st in probe["streams"] if st["codec_type"] == "video"][0]
        self.assertEqual((video["width"], video["height"]), (1280, 720))
        self.assertGreater(float(probe["format"]["duration"]), 0.5)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
