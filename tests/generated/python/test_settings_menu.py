"""The settings menu from Python through a running engine: a tab's reset question, answered
"Cancel" and then "Reset", and the settings file read back afterwards."""
import os
import unittest
import xml.etree.ElementTree as ElementTree

import dorvask
from bindingtest import EngineTest

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

# Each tab's reset: its tab button, its reset action and the settings it restores.
RESETS = (
    ("button_generalTab", "general_resetDefaults",
     ("surfaceCutOffset", "componentColoring", "scaleBar", "distanceFade",
      "RenderToolsForScreenshot", "demoMode", "showBoundingBox", "showCitation", "watertight",
      "useColorBlindMode", "pdbChainColoring", "enablePDBInteraction",
      "cutplaneMaskInteraction", "radiusMultiplier", "menuBrightness", "headClippingRadius")),
    ("button_octreeTab", "octree_resetDefaults",
     ("blockStop", "maxLevel", "showSubBoundBoxs", "forceIsotropicity", "skyboxID", "FXAA",
      "MSAA", "useAutoRoomBrightness", "skyboxBrightness", "roomBrightness",
      "voxelDistortionCoeff", "interpolateVoxels", "renderMeshBackFaces",
      "meshTexLuminanceOn", "shinySurfaces")),
    ("button_captureTab", "video_resetDefaults",
     ("captureBitRateMbps", "cameraSmoothing", "useHighDataQuality", "renderScaleBar",
      "captureFrameRate", "videoCaptureMode", "videoCaptureResolution")),
    ("button_controllerTab", "controller_resetDefaults",
     ("controllerSmoothing", "isPrimaryWristHand", "showButtonLabels", "primarySwipeToRotate",
      "secondarySwipeToRotate", "primaryTeleport", "secondaryTeleport", "primaryFreeFly",
      "secondaryFreeFly", "primaryRadialMenuTouchpadMode", "secondaryRadialMenuTouchpadMode")),
)


def shipped_defaults():
    """The shipped defaults file by name: (type, value) with the value in its own type."""
    root = ElementTree.parse(os.path.join(REPOSITORY, "data", "DefaultVarConfig.xml")).getroot()
    read = {"bool": lambda text: text == "True", "int": int, "float": float, "string": str}
    return {node.get("name"): (node.tag, read[node.tag](node.get("value")))
            for node in root if node.tag in read}


def engine_value(kind, name):
    return {"bool": dorvask.ConfigManager.GetBoolVariable,
            "int": dorvask.ConfigManager.GetIntVariable,
            "float": dorvask.ConfigManager.GetFloatVariable,
            "string": dorvask.ConfigManager.GetStringVariable}[kind](name)


def set_other_than(kind, name, default):
    """Sets the setting to a value its default is not; the value set."""
    if kind == "bool":
        value = not default
        dorvask.ConfigManager.SetBoolVariable(name, value)
    elif kind == "int":
        value = {"skyboxID": 5, "maxLevel": 4, "captureFrameRate": 45,
                 "videoCaptureResolution": 2560}.get(name, default + 1)
        dorvask.ConfigManager.SetIntVariable(name, value)
    elif kind == "float":
        value = default + 0.5
        dorvask.ConfigManager.SetFloatVariable(name, value)
    else:
        value = "Mono 360" if default != "Mono 360" else "Anaglyph"
        dorvask.ConfigManager.SetStringVariable(name, value)
    return value


def stored_as(kind, text):
    """A value of config.xml read in its type (the file writes bools as True or False)."""
    if kind == "bool":
        return text in ("True", "true", "1")
    return {"int": int, "float": float, "string": str}[kind](text)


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

    def test_every_tabs_reset_brings_each_of_its_settings_back_to_the_shipped_default(self):
        defaults = shipped_defaults()
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        try:
            menus = driver.GetApp().GetCore().GetMenuStateMachine()
            settings = menus.PushConfigMenuState()
            config = os.path.join(self.folder, ".local/state/Veltrin/config.xml")
            untouched = {}
            for tab, reset, names in RESETS:
                settings.OnEvent(action(tab))
                for name in names:
                    self.assertIn(name, defaults, "%s has a shipped default" % name)
                    kind, default = defaults[name]
                    changed = set_other_than(kind, name, default)
                    self.assertNotEqual(engine_value(kind, name), default, name)
                    self.assertEqual(engine_value(kind, name), changed)
                # A setting of the next tab, changed too: this tab's reset leaves it.
                others = [n for _, _, more in RESETS for n in more if n not in names]
                other = others[0]
                other_kind, other_default = defaults[other]
                untouched[other] = set_other_than(other_kind, other, other_default)

                settings.OnEvent(action(reset))
                menus.OnGUIAction(action("promptOption2"))
                driver.Update()
                stored = {node.get("name"): node.get("value")
                          for node in ElementTree.parse(config).getroot()}
                for name in names:
                    kind, default = defaults[name]
                    value = engine_value(kind, name)
                    if kind == "float":
                        self.assertAlmostEqual(value, default, places=5, msg=name)
                        self.assertAlmostEqual(stored_as(kind, stored[name]), default,
                                               places=5, msg=name)
                    else:
                        self.assertEqual(value, default, name)
                        self.assertEqual(stored_as(kind, stored[name]), default, name)
                self.assertEqual(engine_value(other_kind, other), untouched[other], other)
                # The notice goes before the next tab's question.
                for _ in range(3):
                    menus.OnTick(0.6)
        finally:
            driver.Close()
            del driver


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
