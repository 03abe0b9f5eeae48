"""The presentation manager of a running engine (sandboxed home, software GL) as a host reaches
it: presentation files written with struct into the library's folder play item by item, the
timeline seeks across narrations and stops past its end, and the slide preview steps through
the active slides."""
import json
import math
import os
import struct
import subprocess
import time
import unittest

import numpy

import dorvask
from bindingtest import EngineTest
from narrationrig import head_record_message


def string(text):
    data = text.encode("utf-8")
    return struct.pack("<i", len(data)) + data


def blob(data):
    return struct.pack("<Q", len(data)) + data


def skybox_records(seconds, steady_end=False):
    """The viewer's place and the narrator's head first (as a recording starts), then a
    skybox message every second and one at the end (with steady_end, the end's repeats the
    skybox before it)."""
    viewer = struct.pack("<i3f", 233, 0.0, -2.0, 1.6) + head_record_message((0.0, -2.0, 1.6))
    out = struct.pack("<di", 0.0, len(viewer)) + viewer
    times = [float(s) for s in range(int(seconds))] + [seconds]
    for n, t in enumerate(times):
        skybox = (n - 1 if steady_end and n == len(times) - 1 else n) % 4
        message = struct.pack("<ii", 225, skybox)
        out += struct.pack("<di", t, len(message)) + message
    return out


def version_two(title, durations, steady_end=False):
    """A version-2 presentation: header, no tags or preview, projects or files, then the
    narrations (name, whole seconds, recording, thumbnail)."""
    data = struct.pack("<HI", 2, 0) + string(title) + string("Ann") + string("") + string("")
    data += struct.pack("<i", 0) + blob(b"") + struct.pack("<ii", 0, 0)
    data += struct.pack("<i", len(durations))
    for n, seconds in enumerate(durations):
        data += string("n%d" % n) + struct.pack("<i", int(seconds))
        data += blob(skybox_records(seconds, steady_end)) + blob(b"")
    return data


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class PresentationsTest(EngineTest):
    def program_data(self, *parts):
        return os.path.join(self.folder, ".local", "share", "Veltrin", *parts)

    def put(self, name, data):
        path = self.program_data("presentation", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def start(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        self.driver = driver
        return driver.GetApp().GetCore()

    def run_until(self, condition, seconds):
        end = time.monotonic() + seconds
        while not condition():
            self.assertLess(time.monotonic(), end, "timed out")
            self.driver.Update()

    def tearDown(self):
        if getattr(self, "driver", None) is not None:
            self.driver.Close()
            self.driver = None
        super().tearDown()

    def test_a_version_two_presentation_plays_its_narrations_in_order(self):
        self.put("Tour.vep", version_two("Tour", [1.0, 1.0, 1.0]))
        core = self.start()
        manager = core.GetPresentationManager()
        player = core.GetNarrationPlayer()
        self.assertTrue(manager.PlayPresentation("Tour"))
        self.assertEqual(manager.GetState(), dorvask.PresentationManager.Playing)
        self.assertEqual(manager.GetCurrentPresentationNumberOfItems(), 3)
        for index in (1, 2):
            self.run_until(lambda: manager.GetPresentationIndex() == index, 30)
            self.assertEqual(player.GetPlayingNarrationName(), "n%d" % index)
        # "Next" on the last narration ends the presentation at the following frame.
        manager.PlayNextPresentationItem()
        self.run_until(lambda: manager.GetState() == dorvask.PresentationManager.Idle, 10)
        self.assertEqual(manager.GetCurrentPresentationNumberOfItems(), 0)

    def test_a_presentation_that_cannot_be_played_says_why(self):
        core = self.start()
        manager = core.GetPresentationManager()
        missing = os.path.join(self.folder, "gone.vep")
        empty = os.path.join(self.folder, "empty.vep")
        with open(empty, "wb") as f:
            f.write(b"\0" * 16)
        for call, reason in ((lambda: manager.PlayPresentationFile(missing), "there is no such file"),
                             (lambda: manager.PlayPresentationFile(empty), "it holds no narration"),
                             (lambda: manager.PlayPresentation("Nowhere"),
                              'No presentation named "Nowhere"')):
            before = len(self.log.text())
            self.assertFalse(call())
            self.assertIn(reason, self.log.text()[before:])
        # A playable file given by its absolute path plays.
        playable = os.path.join(self.folder, "Walk.vep")
        with open(playable, "wb") as f:
            f.write(version_two("Walk", [1.0]))
        self.assertTrue(manager.PlayPresentationFile(playable))
        self.assertEqual(manager.GetState(), dorvask.PresentationManager.Playing)

    def test_the_timeline_spans_the_narrations(self):
        self.put("Long.vep", version_two("Long", [10.4, 20.0]))
        core = self.start()
        manager = core.GetPresentationManager()
        self.assertTrue(manager.PlayPresentation("Long"))
        durations = list(manager.GetCurrentPresentationNarrationDurations())
        self.assertEqual(len(durations), 2)
        self.assertAlmostEqual(durations[0], 10.4, places=5)
        self.assertAlmostEqual(manager.GetCurrentPlayingPresentationDuration(), 30.4, places=4)
        self.assertTrue(manager.GetIsSeekEnabled())
        # Format 2 cannot seek into a narration; past the end the presentation stops.
        self.assertFalse(manager.Seek(15.0))
        self.assertTrue(manager.Seek(31.0))
        self.assertEqual(manager.GetState(), dorvask.PresentationManager.Idle)
        self.assertAlmostEqual(manager.GetPresentationDuration("Long"), 30.4, places=4)
        self.assertEqual(list(manager.CheckProjects("Long.vep")), [])

    def test_a_presentation_becomes_a_numbered_full_hd_movie(self):
        # The scene holds still for the last second: the comparison picture is the last one
        # drawn before the player stops, which on a loaded machine can come a frame before
        # a change the end would bring.
        self.put("Tour.vep", version_two("Tour", [2.0], steady_end=True))
        videos = os.path.join(self.folder, "Videos", "Veltrin")
        os.makedirs(videos)
        for name in ("Tour.mp4", "Tour2.mp4"):
            open(os.path.join(videos, name), "wb").close()
        core = self.start()
        self.driver.BringForeground()  # the draw cycle serves the capture
        dorvask.ConfigManager.SetIntVariable("videoCaptureResolution", 1080)
        dorvask.ConfigManager.SetStringVariable("videoCaptureMode", "Normal")
        manager = core.GetPresentationManager()
        keyframes = core.GetKeyFrameManager()
        app = self.driver.GetApp()
        self.assertTrue(manager.PlayPresentation("Tour"))
        manager.RecordVideo("Tour")
        # The movie's pictures are the scene as the narration shows it; once it ends the
        # viewer is put back where it stood, so the comparison picture is drawn while it plays.
        width, height = 1920, 1080
        shown = []

        def played():
            if manager.GetState() == dorvask.PresentationManager.Idle:
                return True
            shown[:] = [numpy.array(numpy.asarray(app.OffScreenRender((width, height), False, 75.0)))]
            return False

        self.run_until(played, 240)
        self.run_until(lambda: not keyframes.GetIsCapturing(), 60)
        for _ in range(3):
            self.driver.Update()
        movie = os.path.join(videos, "Tour3.mp4")
        self.assertTrue(os.path.exists(movie))
        probe = json.loads(subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,width,height",
             "-of", "json", movie], capture_output=True, text=True, check=True).stdout)["streams"]
        video = [s for s in probe if s["codec_type"] == "video"][0]
        self.assertEqual((video["width"], video["height"]), (width, height))
        # Its last picture is the scene the engine drew in the presentation's last frame.
        frames = subprocess.run(["ffmpeg", "-v", "error", "-sseof", "-0.5", "-i", movie, "-f",
                                 "rawvideo", "-pix_fmt", "rgb24", "-"],
                                capture_output=True, check=True).stdout
        last = numpy.frombuffer(frames, numpy.uint8)[-width * height * 3:].reshape(height, width, 3)
        drawn = shown[0].reshape(height, width, -1)[..., :3][::-1]
        error = numpy.mean((drawn.astype(numpy.float64) - last) ** 2)
        psnr = 99.0 if error == 0 else 10 * math.log10(255.0 ** 2 / error)
        self.assertGreaterEqual(psnr, 35.0)

    def test_the_slide_preview_steps_past_the_last_slide(self):
        core = self.start()
        preview = core.GetPreview()
        self.assertIsNotNone(preview)
        self.assertTrue(preview.IsReady())
        # Without active slides the index runs over the one position past them.
        preview.Next()
        preview.Previous()
        self.assertEqual(list(preview.GetPanelSizes()), [])


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
