"""The sound from Python: the devices of the scene Core makes, its refusals and readings,
and the records a host builds (capture blocks, decoded frames). OpenAL plays on its null
back end here, which lists one device and captures nothing."""
import os
import unittest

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


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
