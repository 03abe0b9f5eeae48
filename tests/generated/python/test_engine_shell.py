"""The engine started, run and stopped from Python: on the calling thread and on the
driver's own thread, with its window state, input and shut-down. Each test runs in a
home folder of its own with the build's resource archive in its working folder."""
import os
import shutil
import tempfile
import unittest

import dorvask
from bindingtest import EngineTest


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class EngineShellTest(EngineTest):
    def test_initialize_runs_frames_and_follows_the_window_state(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        log = self.log.text()
        self.assertIn("Working directory: " + self.work, log)
        self.assertIn("OpenGL ", log)
        self.assertIn(" GLSL: ", log)
        self.assertTrue(os.path.isfile(os.path.join(self.folder, ".local/state/Veltrin/config.xml")))

        core = driver.GetApp().GetCore()
        self.assertIsNotNone(core.GetMonitorLaser())
        self.assertIsNotNone(core.GetVolumeLibrary())

        driver.BringForeground()
        driver.Update()
        self.assertTrue(driver.IsRunningForeground())
        driver.BringBackground()
        driver.Update()
        self.assertTrue(driver.IsRunningBringBackground())

        # "O" released toggles the demo mode.
        before = dorvask.ConfigManager.GetBoolVariable("demoMode")
        key = dorvask.OnKeyEventRecord()
        key.code = dorvask.InputCode_O
        key.action = 2
        driver.GetApp().OnKeyPressed(key)
        self.assertEqual(dorvask.ConfigManager.GetBoolVariable("demoMode"), not before)

        driver.Close()
        self.assertTrue(driver.IsGoingToExit())
        del driver

    def test_run_async_runs_one_frame_per_request(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.RunAsync(False, False, False), 0)
        self.assertEqual(driver.GetMode(), dorvask.ExecutionDriver.Async)
        driver.BringForeground()
        driver.RequestUpdate()
        driver.Wait()
        self.assertTrue(driver.IsRunningForeground())
        driver.BringBackground()
        driver.RequestUpdate()
        driver.Wait()
        self.assertTrue(driver.IsRunningBringBackground())
        driver.Terminate()
        self.assertEqual(driver.GetMode(), dorvask.ExecutionDriver.NotInitialized)
        del driver

    def test_exported_utilities(self):
        self.assertEqual(dorvask.GetBuildNumber(), -1)
        self.assertEqual(dorvask.argbInt2rgbaHexStr(-2130771952), "ff001080")


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
