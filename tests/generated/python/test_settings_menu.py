"""The settings menu from Python through a running engine: a tab's reset question, answered
"Cancel" and then "Reset", and the settings file read back afterwards."""
import os
import unittest
import xml.etree.ElementTree as ElementTree

import dorvask
from bindingtest import EngineTest

VIDEO_KEYS = ("captureBitRateMbps", "cameraSmoothing", "useHighDataQuality", "renderScaleBar",
              "captureFrameRate", "videoCaptureMode", "videoCaptureResolution")


def action(name, argument=""):
    event = dorvask.GUIAction()
    event.action = name
    event.argument = argument
    event.ongoing = False
    return event


def stored(path):
    """The values of config.xml by name, as text."""
    return {node.get("name"): node.get("value") for node in ElementTree.parse(path).getroot()}


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class SettingsMenuTest(EngineTest):
    def test_video_reset_restores_its_seven_keys_in_the_settings_file(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        menus = driver.GetApp().GetCore().GetMenuStateMachine()
        settings = menus.PushConfigMenuState()
        self.assertEqual(settings.GetMenuID(), dorvask.IState.Config)
        settings.OnEvent(action("button_captureTab"))
        self.assertEqual(settings.GetCurrentTab(), dorvask.ConfigMenuState.Video)

        config = os.path.join(self.folder, ".local/state/Veltrin/config.xml")
        defaults = stored(config)
        dorvask.ConfigManager.SetFloatVariable("captureBitRateMbps", 12.5)
        dorvask.ConfigManager.SetFloatVariable("cameraSmoothing", 0.25)
        dorvask.ConfigManager.SetBoolVariable("useHighDataQuality", False)
        dorvask.ConfigManager.SetBoolVariable("renderScaleBar", False)
        dorvask.ConfigManager.SetIntVariable("captureFrameRate", 45)
        dorvask.ConfigManager.SetStringVariable("videoCaptureMode", "Mono 360")
        dorvask.ConfigManager.SetIntVariable("videoCaptureResolution", 2560)
        dorvask.ConfigManager.SetFloatVariable("blockStop", 0.7)
        changed = stored(config)
        for key in VIDEO_KEYS:
            self.assertNotEqual(changed[key], defaults[key], key)

        settings.OnEvent(action("video_resetDefaults"))
        self.assertTrue(menus.GetVirtualDisplay().IsViewVisible(7))
        menus.OnGUIAction(action("promptOption1"))
        driver.Update()
        self.assertEqual(stored(config), changed, "Cancel changes nothing")

        settings.OnEvent(action("video_resetDefaults"))
        menus.OnGUIAction(action("promptOption2"))
        driver.Update()
        after = stored(config)
        for key in VIDEO_KEYS:
            self.assertEqual(after[key], defaults[key], key)
        self.assertEqual(after["blockStop"], changed["blockStop"], "other tabs' keys stay")
        self.assertEqual(dorvask.ConfigManager.GetStringVariable("videoCaptureMode"), "Normal")
        self.assertTrue(menus.GetVirtualDisplay().IsViewVisible(7), "the notice is shown")
        driver.Close()
        del driver


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
