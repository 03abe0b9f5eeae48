"""The VR device selector from Python through a running engine: the desktop without a
headset runtime, the device choice with its prompts, the start screen's actions and the
window's fullscreen state."""
import os
import unittest

import dorvask
from bindingtest import EngineTest


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class VRSelectorTest(EngineTest):
    def test_desktop_choice_and_start_screen(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        selector = driver.GetApp().GetCore().GetVRSelector()
        self.assertEqual(selector.GetCurrentState(), dorvask.VRSelector.Off)
        self.assertFalse(selector.ShouldUseVirtualDisplay())

        # No headset runtime here: the choice falls back to the desktop with the reason.
        self.assertTrue(selector.TrySetState(dorvask.VRSelector.Selecting))
        self.assertEqual(selector.GetMessage(), "Select VR device:")
        self.assertFalse(selector.TrySetState(dorvask.VRSelector.Vive))
        self.assertEqual(selector.GetCurrentState(), dorvask.VRSelector.Selecting)
        self.assertEqual(selector.GetMessage(), "No HMD detected")
        self.assertFalse(selector.TrySetState(dorvask.VRSelector.Oculus))
        self.assertEqual(selector.GetMessage(), "No oculus detected")
        self.assertFalse(selector.TrySetState(7))
        self.assertTrue(selector.TrySetState(dorvask.VRSelector.Anaglyph))

        # The screen's actions as the host raises them.
        action = dorvask.GUIAction()
        action.action = "vr_enable"
        selector.OnEvent(action)
        self.assertEqual(selector.GetCurrentState(), dorvask.VRSelector.Off)
        action.action = "vr_tutorial"
        selector.OnEvent(action)
        self.assertEqual(selector.GetMessage(), "No tutorial available")

        selector.SetIsHidden(True)
        self.assertTrue(selector.GetIsHidden())
        selector.SetIsHidden(False)
        self.assertFalse(selector.GetFullscreen())
        driver.Update()


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
