"""A movie written from the host through the capture's video receiver, read back by ffprobe."""
import json
import os
import subprocess

import numpy

import dorvask
from bindingtest import BindingTest

SETTINGS = ("videoCaptureMode", "captureFrameRate", "captureBitRateMbps")


class CaptureTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.load_default_settings()
        manager = dorvask.ConfigManager
        self.saved = (manager.GetStringVariable(SETTINGS[0]), manager.GetIntVariable(SETTINGS[1]),
                      manager.GetFloatVariable(SETTINGS[2]))

    def tearDown(self):
        manager = dorvask.ConfigManager
        manager.SetStringVariable(SETTINGS[0], self.saved[0])
        manager.SetIntVariable(SETTINGS[1], self.saved[1])
        manager.SetFloatVariable(SETTINGS[2], self.saved[2])
        super().tearDown()

    def settings(self, mode, fps, mbps):
        dorvask.ConfigManager.SetStringVariable("videoCaptureMode", mode)
        dorvask.ConfigManager.SetIntVariable("captureFrameRate", fps)
        dorvask.ConfigManager.SetFloatVariable("captureBitRateMbps", mbps)

    def test_a_host_movie_has_its_frames_and_size(self):
        self.settings("Normal", 24, 4.0)
        base = os.path.join(self.folder, "host", "movie")
        movie = dorvask.KeyFrameCaptureReceiver(base, (321, 180), 500, None)
        self.assertTrue(movie.IsValid(), movie.GetError())
        self.assertEqual(tuple(movie.GetSize()), (320, 180))
        pixels = numpy.zeros((1, 180, 320, 3), numpy.uint8)
        while not movie.IsDone():
            pixels[..., 0] = (movie.GetEncodedFrameCount() * 20) % 256
            movie.PushFrame(dorvask.GetRasterFromNumpyArray(pixels))
        self.assertEqual(movie.GetEncodedFrameCount(), 13)
        path = movie.GetOutputPath()
        del movie
        probe = json.loads(subprocess.run(
            ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=codec_name,width,height,nb_read_frames", "-of", "json", path],
            check=True, capture_output=True, text=True).stdout)["streams"][0]
        self.assertEqual((probe["codec_name"], probe["width"], probe["height"], probe["nb_read_frames"]),
                         ("h264", 320, 180, "13"))

    def test_refused_settings_say_why(self):
        self.settings("Sideways", 30, 5.0)
        movie = dorvask.KeyFrameCaptureReceiver(os.path.join(self.folder, "no"), (640, 360), 1000, None)
        self.assertFalse(movie.IsValid())
        self.assertIn("Sideways", movie.GetError())
        self.assertTrue(movie.IsDone())
        self.assertFalse(os.path.exists(os.path.join(self.folder, "no.mp4")))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
