"""The sound from Python: the devices of the scene Core makes, its refusals and readings,
and the records a host builds (capture blocks, decoded frames). OpenAL plays on its null
back end here, which lists one device and captures nothing."""
import os
import subprocess
import unittest

import numpy

import dorvask
from bindingtest import BindingTest, EngineTest


class AudioRecordTest(BindingTest):
    def test_a_capture_block_holds_1354_samples_and_its_time(self):
        # AudioScene::AudioBuffer, a class of the module in Python.
        block = dorvask.AudioBuffer()
        self.assertEqual(list(block.GetSamples()), [0] * 1354)
        block.SetSamples(list(range(-5, 1400)))
        samples = list(block.GetSamples())
        self.assertEqual(len(samples), 1354)
        self.assertEqual(samples[:3], [-5, -4, -3])
        self.assertEqual(samples[-1], 1348)
        block.SetSamples([7, 8])
        self.assertEqual(list(block.GetSamples())[:3], [7, 8, 0])
        block.timestamp = 2.5
        self.assertEqual(block.timestamp, 2.5)

    def test_a_decoded_frame_keeps_its_four_fields(self):
        empty = dorvask.AudioFrame()
        self.assertEqual((empty.size, empty.pts, empty.time, len(empty.buffer)), (0, 0, 0, 0))
        frame = dorvask.AudioFrame(dorvask.ByteVector([1, 2, 3, 4]), 4, 90000, 3003)
        self.assertEqual(list(frame.buffer), [1, 2, 3, 4])
        self.assertEqual((frame.size, frame.pts, frame.time), (4, 90000, 3003))


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class AudioSceneTest(EngineTest):
    def setUp(self):
        super().setUp()
        self.saved_conf = os.environ.get("ALSOFT_CONF")
        conf = os.path.join(self.folder, "alsoft.conf")
        with open(conf, "w") as f:
            f.write("[general]\ndrivers = null\n")
        os.environ["ALSOFT_CONF"] = conf

    def tearDown(self):
        if self.saved_conf is None:
            os.environ.pop("ALSOFT_CONF", None)
        else:
            os.environ["ALSOFT_CONF"] = self.saved_conf
        super().tearDown()

    def test_the_scene_of_core_lists_switches_and_refuses(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        scene = driver.GetApp().GetCore().GetAudioScene()
        selector = scene.GetDeviceSelector()
        self.assertEqual(list(selector.GetAvailableOutputDeviceNames()), ["No Output"])
        self.assertEqual(selector.GetCurrentOutputDeviceName(), "No Output")
        self.assertEqual(list(selector.GetAvailableInputDeviceNames()), [])
        self.assertFalse(selector.SetInputDevice("Headset Microphone"))
        self.assertIn("not switched", self.log.text())
        self.assertTrue(selector.SetOutputDevice("No Output"))
        self.assertTrue(selector.GetIsContextDirty())
        driver.Update()
        self.assertFalse(selector.GetIsContextDirty())

        self.assertEqual(scene.GetCaptureAmplitude(), 0)
        self.assertFalse(scene.GetIsVoiceDetected())
        scene.SetUserGain(3, 0.5)
        self.assertAlmostEqual(scene.GetUserGain(3), 0.5)
        for slot in (-1, 40):
            self.assertEqual(scene.GetUserAmplitude(slot), 0)
            scene.SetUserGain(slot, 0.5)
        self.assertIn("slot 40 refused", self.log.text())
        scene.QueueTone(1)
        scene.QueueCommandTone()
        driver.Update()
        driver.Close()
        del driver


class AudioFileBindingTest(BindingTest):
    """The audio files and the recorder from Python, measured with ffprobe and NumPy."""

    def probe(self, path, field):
        return subprocess.run(
            ["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
             "stream=" + field, "-of", "default=noprint_wrappers=1:nokey=1", path],
            capture_output=True, text=True, check=True).stdout.strip()

    def test_a_tone_is_trimmed_and_its_waveform_measured(self):
        tone = os.path.join(self.folder, "tone.wav")
        subprocess.run(["sox", "-n", "-r", "12000", "-b", "16", "-c", "1", tone,
                        "synth", "3", "sine", "440", "vol", "0.5"], check=True)
        out = os.path.join(self.folder, "cut.wav")
        self.assertTrue(dorvask.MP3Utils.TrimAudioFile(tone, 0.5, 2.0, out))
        self.assertAlmostEqual(float(self.probe(out, "duration")), 1.5, delta=0.01)
        self.assertEqual(dorvask.MP3Utils.TrimDescription(1.5, 4.0),
                         "atrim=start=1.50:end=4.00,afade=t=out:st=3.50:d=0.50")
        time, magnitudes = dorvask.MP3Utils.GetAudioMagnitudes(tone)
        self.assertEqual(len(magnitudes), 120)
        samples = numpy.fromfile(tone, dtype="<i2")[-36000:].astype(numpy.int64)
        expected = numpy.abs(samples).reshape(-1, 300).sum(axis=1) // 300
        self.assertEqual(list(magnitudes), list(expected))
        self.assertGreater(time, 2.5)
        self.assertFalse(dorvask.MP3Utils.FilterAudio(os.path.join(self.folder, "none.wav"),
                                                      "anull", out))

    def test_the_recorder_writes_the_samples_it_is_given(self):
        recorder = dorvask.AudioRecorder()
        base = os.path.join(self.folder, "note")
        self.assertTrue(recorder.StartRecording(base, 1))
        self.assertEqual(recorder.GetState(), 1)
        samples = [int(9000 * numpy.sin(i / 10.0)) for i in range(1354 * 3)]
        for at in range(0, len(samples), 1354):
            recorder.WriteSamples(samples[at:at + 1354])
        self.assertTrue(recorder.StopRecording())
        self.assertEqual(recorder.GetState(), 0)
        self.assertEqual(recorder.GetFileName(), base + ".wav")
        self.assertEqual(self.probe(base + ".wav", "sample_rate"), "12000")
        decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", base + ".wav", "-f", "s16le", "-"],
                                 capture_output=True, check=True).stdout
        self.assertEqual(list(numpy.frombuffer(decoded, dtype="<i2")), samples)
        recorder.SetRecordingsChanged((True, False))
        self.assertEqual(tuple(recorder.GetRecordingsChanged()), (True, False))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
