"""A user's way from a fresh project to the movie they keep (sandboxed home, software GL,
the sound rig of the narration tests): they record a narration with their voice while
turning the volume and changing its look, play it back, and export it as a movie.
The oracles are outside the engine: the stored narration read with struct and sox, the
movie with ffprobe and ffmpeg, its frames with NumPy."""
import json
import math
import os
import time
import unittest

import numpy

import dorvask
from narrationrig import (AUDIO_MEANS, NarrationFields, SoundRigEngineTest, recorded_codes, rms,
                          tool)

# The rod's turn about the viewing axis while the narration records, in degrees.
TURN = 60.0
# The movie's picture: 16:9 at the export's resolution.
WIDTH, HEIGHT = 320, 180


def rod_volume():
    """A bright rod along x in a dark 32 x 8 x 8 volume (z, y, x order)."""
    volume = numpy.zeros((8, 8, 32), numpy.uint8)
    volume[2:6, 2:6, 2:30] = 255
    return volume


def turned(rotation, degrees):
    """`rotation` (a mat4) turned about the world's y axis, which the desktop viewer looks
    along."""
    a = math.radians(degrees)
    turn = numpy.array([[math.cos(a), 0, math.sin(a), 0], [0, 1, 0, 0],
                        [-math.sin(a), 0, math.cos(a), 0], [0, 0, 0, 1]])
    start = numpy.array([[rotation.Get(c, r) for c in range(4)] for r in range(4)])
    m = turn @ start
    return dorvask.mat4(*[dorvask.vec4(*m[:, c]) for c in range(4)])


def rod_pixels(frame, background):
    """The rows and columns of the rod's pixels, whatever its look: those unlike the scene's
    picture without the volume and grey (the narrator's head marker is coloured), near the
    picture's middle (the desktop's small markers lie elsewhere)."""
    unlike = numpy.abs(frame - background).max(axis=2) > 30
    grey = numpy.ptp(frame, axis=2) < 30
    rows, columns = numpy.nonzero(unlike & grey)
    near = numpy.hypot(rows - HEIGHT / 2, columns - WIDTH / 2) < 0.4 * HEIGHT
    return rows[near], columns[near]


def rod_angle(frame, background):
    """The angle of the rod's long axis in the picture, degrees counter-clockwise from the
    picture's x axis (rows run downwards), from the second moments of its pixels."""
    rows, columns = rod_pixels(frame, background)
    x = columns - columns.mean()
    y = -(rows - rows.mean())
    return math.degrees(0.5 * math.atan2(2 * (x * y).mean(), (x * x).mean() - (y * y).mean()))


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class PresentJourneyTest(SoundRigEngineTest):
    def run_until(self, done, seconds):
        deadline = time.time() + seconds
        while not done():
            self.assertLess(time.time(), deadline, "the engine did not get there in time")
            self.driver.Update()

    def start_engine(self):
        settings = dorvask.ConfigManager
        names = ("videoCaptureMode", "videoCaptureResolution", "showBoundingBox")
        self.driver = dorvask.ExecutionDriver()
        self.assertEqual(self.driver.Initialize(False), 0)
        self.addCleanup(self.driver.Close)
        # After Initialize, which reads the settings file; put back when the test ends.
        saved = (settings.GetStringVariable(names[0]), settings.GetIntVariable(names[1]),
                 settings.GetBoolVariable(names[2]))
        self.addCleanup(settings.SetStringVariable, names[0], saved[0])
        self.addCleanup(settings.SetIntVariable, names[1], saved[1])
        self.addCleanup(settings.SetBoolVariable, names[2], saved[2])
        settings.SetStringVariable(names[0], "Normal")
        settings.SetIntVariable(names[1], HEIGHT)
        # The box outline fades after every placement: the pictures hold the volume alone,
        # without the meeting room.
        settings.SetBoolVariable(names[2], False)
        self.driver.BringForeground()  # the window's draw cycle records and captures
        app = self.driver.GetApp()
        app.GetCore().GetRoom().SetRoomVisibleState(False)
        return app, app.GetCore()

    def test_record_play_back_and_export_a_narration(self):
        app, core = self.start_engine()
        # The scene without the volume, as the movie's camera sees it.
        for _ in range(3):
            self.driver.Update()
        empty = app.OffScreenRender((WIDTH, HEIGHT), False, 75.0)
        # Rows bottom first, as GL reads them; the movie's run top down.
        background = numpy.asarray(empty).reshape(HEIGHT, WIDTH, -1)[::-1, :, :3].astype(numpy.int32)
        self.assertTrue(app.OpenProjectByPath(
            self.write_volume_project("rod", rod_volume(), dorvask.UINT8)))
        self.run_until(lambda: core.GetProject() is not None, 30)
        voxels = core.GetProject().ToVoxelProject()
        self.run_until(lambda: not voxels.IsBusy() and
                       voxels.GetOctree().GetCountOfMissingBlock() == 0, 60)

        # Record: the voice from the microphone while the rod turns, then is drawn by its
        # transfer function instead of as a volume.
        player = core.GetNarrationPlayer()
        player.RecordWithCountdown("tour")
        self.run_until(lambda: player.GetState() == dorvask.NarrationPlayer.Recording, 20)
        placement = voxels.GetTransformation()
        upright = placement.GetRotation()
        steps = 12
        for step in range(1, steps + 1):
            self.run_until(lambda: player.GetElapsedSeconds() >= 0.3 + 0.1 * step, 30)
            placement.SetRotation(turned(upright, TURN * step / steps))
            voxels.SetIsTransformationDirty(True)
        self.run_until(lambda: player.GetElapsedSeconds() >= 1.8, 30)
        schemes = voxels.GetRenderSchemes()
        names = [schemes.GetRender(i).GetName() for i in range(schemes.GetRenderCount())]
        schemes.ActivateRender(names.index("Transfer Function"), True)
        voxels.ShareProjectSettings()
        self.run_until(lambda: player.GetElapsedSeconds() >= 2.5, 30)
        recorded = core.GetWorldState().GetFieldBytes()
        self.assertTrue(player.StopRecording())
        player.SaveRecording()
        self.assertEqual(list(player.GetRecordingNames()), ["tour"])

        # What the user keeps: the turns and the look are in the records, the voice in a
        # 12 kHz wave with the microphone's level.
        with open(self.program_data("narration", "tour.ven"), "rb") as f:
            fields = NarrationFields(f.read())
        codes = recorded_codes(fields.recording)
        self.assertGreater(codes.count(201), steps // 2)  # the project's placement, turned
        self.assertIn(208, codes)  # the render
        voice = os.path.join(self.folder, "voice.wav")
        with open(voice, "wb") as f:
            f.write(fields.audio)
        raw = tool(["sox", voice, "-t", "raw", "-e", "signed", "-b", "16", "-"],
                   capture_output=True).stdout
        spoken = numpy.frombuffer(raw, "<i2")
        # (The rig's microphone has no clock of its own: its length follows the frames run.)
        self.assertGreater(spoken.size, 12000)
        speaking = lambda s: s[numpy.abs(s.astype(numpy.int32)) > 200]
        self.assertAlmostEqual(rms(speaking(spoken)) / rms(speaking(numpy.fromfile(self.speech, "<i2"))),
                               1.0, delta=0.05)

        # Played back, the scene ends as the recording did, field by field (but for the
        # voice's level of the moment, no state of the scene).
        self.assertTrue(player.Play("tour"))
        self.run_until(lambda: player.GetState() == dorvask.NarrationPlayer.Idle, 60)
        self.assertEqual(player.GetLastPlaybackFault(), "")
        played = core.GetWorldState().GetFieldBytes()
        means = range(AUDIO_MEANS, AUDIO_MEANS + 32 * 4)
        self.assertEqual([i for i in range(len(recorded))
                          if recorded[i] != played[i] and i not in means], [])

        # Exported: a movie with the voice whose frames turn as the rod did.
        videos = os.path.join(self.folder, "Videos", "Veltrin")
        self.assertTrue(player.Play("tour"))
        self.assertTrue(player.RecordVideo())
        keyframes = core.GetKeyFrameManager()
        self.run_until(lambda: player.GetState() == dorvask.NarrationPlayer.Idle, 120)
        self.run_until(lambda: not keyframes.GetIsCapturing(), 30)
        for _ in range(3):
            self.driver.Update()
        movie = os.path.join(videos, "tour.mp4")
        self.assertTrue(os.path.exists(movie), os.listdir(self.folder))
        probe = json.loads(tool(
            ["ffprobe", "-v", "error", "-count_frames", "-show_entries",
             "stream=codec_type,codec_name,nb_read_frames,sample_rate,channels,width,height",
             "-of", "json", movie], capture_output=True, text=True).stdout)["streams"]
        kinds = {s["codec_type"]: s for s in probe}
        self.assertEqual(sorted(kinds), ["audio", "video"])
        video, sound = kinds["video"], kinds["audio"]
        self.assertEqual((video["width"], video["height"]), (WIDTH, HEIGHT))
        self.assertGreater(int(video["nb_read_frames"]), 30)
        self.assertEqual((sound["codec_name"], sound["channels"]), ("aac", 1))
        heard = numpy.frombuffer(tool(["ffmpeg", "-v", "error", "-i", movie, "-f", "s16le",
                                       "-ac", "1", "-"], capture_output=True).stdout, "<i2")
        self.assertGreater(rms(speaking(heard)), 0.5 * rms(speaking(spoken)))

        frames = numpy.frombuffer(tool(["ffmpeg", "-v", "error", "-i", movie, "-f", "rawvideo",
                                        "-pix_fmt", "rgb24", "-"], capture_output=True).stdout,
                                  numpy.uint8).reshape(-1, HEIGHT, WIDTH, 3).astype(numpy.int32)
        first, last = frames[0], frames[-1]
        for frame in (first, last):
            self.assertGreater(len(rod_pixels(frame, background)[0]), 100)
        # The rod lay level and ends turned by the recorded turn (a turn about the viewing
        # axis turns its picture by as much) ...
        self.assertLess(abs(rod_angle(first, background)), 5.0)
        self.assertAlmostEqual(abs(rod_angle(last, background) - rod_angle(first, background)),
                               TURN, delta=6.0)
        # ... white at first, as the recording began, and darker once drawn by its transfer
        # function.
        def brightness(frame):
            rows, columns = rod_pixels(frame, background)
            return frame[rows, columns].mean()

        self.assertGreater(brightness(first), 235)
        self.assertLess(brightness(last), brightness(first) - 25)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
