"""The engine started, run and stopped from Python: on the calling thread and on the
driver's own thread, with its window state, input and shut-down. Each test runs in a
home folder of its own with the build's resource archive in its working folder."""
import os
import shutil
import tempfile
import unittest

import dorvask
from bindingtest import BindingTest


def find_archive():
    """The build's data.qe: in the build folder, above the working folder of the tests."""
    folder = os.getcwd()
    while True:
        candidate = os.path.join(folder, "data.qe")
        if os.path.isfile(candidate):
            return candidate
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class EngineShellTest(BindingTest):
    def setUp(self):
        super().setUp()
        archive = find_archive()
        self.assertIsNotNone(archive, "the build's data.qe")
        self.saved = {name: os.environ.get(name) for name in ("HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME")}
        os.environ["HOME"] = self.folder
        for name in ("XDG_STATE_HOME", "XDG_CONFIG_HOME"):
            os.environ.pop(name, None)
        self.work = os.path.join(self.folder, "work")
        os.makedirs(self.work)
        os.symlink(archive, os.path.join(self.work, "data.qe"))
        self.previous = os.getcwd()
        os.chdir(self.work)

    def tearDown(self):
        os.chdir(self.previous)
        for name, value in self.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        super().tearDown()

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
    unittest.main()
