"""The VR back ends from Python: the desktop views and their controllers, announced to a
listener written in Python, and the headset back ends, whose runtimes this platform lacks."""

import dorvask
from bindingtest import BindingTest


class Listener(dorvask.IControllerListener):
    def __init__(self):
        super().__init__()
        self.calls = []
        self.hands = []

    def OnButtonPress(self, controller, other, button):
        self.calls.append(("press", button))

    def OnButtonUnpress(self, controller, other, button):
        self.calls.append(("unpress", button))

    def OnButtonTouch(self, controller, other, button):
        self.calls.append(("touch", button))

    def OnButtonUntouch(self, controller, other, button):
        self.calls.append(("untouch", button))

    def OnControllersChanged(self, devices, first, second):
        self.calls.append(("changed", len(devices)))
        self.hands = [first, second]


class DesktopViewsTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.load_default_settings()

    def test_the_plain_view_announces_its_desktop_controllers_once(self):
        vr = dorvask.NullVR()
        self.assertTrue(vr.Init(0, 0))
        self.assertEqual(vr.GetEyeCount(), 1)
        self.assertEqual(vr.GetDeviceType(), dorvask.NoHeadset)
        self.assertAlmostEqual(vr.GetIPD(), 0.064, places=6)
        listener = Listener()
        vr.PollEvents(listener)
        vr.PollEvents(listener)
        self.assertEqual(listener.calls, [("changed", 0)])
        right, left = listener.hands
        self.assertEqual(right.GetName(), "right_controller")
        self.assertEqual(left.GetName(), "left_controller")
        self.assertEqual(list(right.GetButtonStates()), [0, 0, 0, 0, 0])
        self.assertEqual(len(right.GetAxes()), 2)
        self.assertEqual(right.GetDeviceClass(), dorvask.IController.HandController)
        del vr
        self.assertIn("Exiting NullVR", self.log.text())

    def test_the_anaglyph_is_two_eyes_and_its_render_info_holds_four_tangents(self):
        vr = dorvask.AnaglyphVR(None)
        self.assertEqual(vr.GetEyeCount(), 2)
        self.assertAlmostEqual(vr.GetIPD(), 0.032, places=6)
        info = dorvask.EyeRenderInfo()
        info.SetTangent(2, 0.5)
        self.assertAlmostEqual(info.GetTangent(2), 0.5)
        self.assertEqual(info.GetTangent(7), 0.0)


class HeadsetsTest(BindingTest):
    def test_neither_headset_runtime_is_available_here(self):
        vive = dorvask.ViveVR()
        self.assertFalse(vive.Init(0, 0))
        self.assertFalse(vive.IsHeadsetPresent())
        self.assertIn("the OpenVR runtime is not available on this system", self.log.text())
        oculus = dorvask.OculusVR()
        self.assertFalse(oculus.IsHeadsetPresent())
        self.assertFalse(oculus.Init(800, 600))
        self.assertIn("the Oculus runtime is not available on this system", self.log.text())

    def test_the_windows_mixed_reality_controllers_are_known_by_model(self):
        self.assertTrue(dorvask.IsWindowsMixedRealityController("WindowsMR: 0x045E/0x066A/0/2"))
        self.assertFalse(dorvask.IsWindowsMixedRealityController("Vive. Controller MV"))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
