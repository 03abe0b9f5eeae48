"""The podium, the studio camera and the confetti as a host reaches them in the engine:
the podium hidden in Recorder mode until shown, its mode switch and buttons, the drone's
transform (finite straight above its focus) and the confetti's celebration ring."""
import math
import os
import unittest

import dorvask
from bindingtest import StartedEngineTest


def finite(m):
    return all(math.isfinite(m[c][r]) for c in range(4) for r in range(4))


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class StudioShowTest(StartedEngineTest):
    def test_the_confetti_ring_has_two_bursts_on_each_border_cell(self):
        confetti = self.core.GetConfettiManager()
        confetti.Celebrate()
        self.assertEqual(confetti.GetBurstCount(), 48)
        xs = sorted({round(confetti.GetBurstOrigin(i).x, 4) for i in range(48)})
        self.assertEqual(confetti.GetBurstDirection(5).z, 1.0)
        self.assertEqual(xs, [-2.0, -1.3333, -0.6667, 0.0, 0.6667, 1.3333, 2.0])
        for _ in range(400):
            confetti.Update(0.1)
        self.assertEqual(confetti.GetBurstCount(), 0, "every burst falls below the floor")

    def test_the_drone_stays_finite_straight_above_its_focus(self):
        drone = self.core.GetDroneCamera()
        self.assertFalse(drone.GetIsDroneEnabled())
        drone.SetFocusPoint(dorvask.vec3(0.0, 0.0, 1.5))
        drone.SetDronePosition(dorvask.vec3(1.0, 0.0, 1.5))
        t = drone.GetTransform()
        self.assertAlmostEqual(t[2].x, -1.0, places=5)  # looks at the focus
        drone.SetDronePosition(dorvask.vec3(0.0, 0.0, 3.0))
        t = drone.GetTransform()
        self.assertTrue(finite(t))
        self.assertAlmostEqual(t[3].z, 3.0, places=5)
        self.assertEqual(tuple(drone.GetAreMenusDirty()), (True, True))

    def test_the_podium_switches_modes_and_its_buttons_act(self):
        podium = self.core.GetPodium()
        self.assertFalse(podium.GetIsEnabled())
        self.assertEqual(podium.GetMode(), dorvask.Podium.Recorder)
        self.assertEqual(len(podium.GetButtonIds()), 20)
        capture = self.core.GetPreview()
        switch = podium.GetButton("stateSwitch")
        self.assertEqual(switch.GetLabel(), "Current Mode: Recorder")
        switch.Press()
        self.assertEqual(podium.GetMode(), dorvask.Podium.Viewer)
        switch.Press()
        self.assertEqual(podium.GetMode(), dorvask.Podium.Recorder)
        self.assertEqual(int(self.core.GetPreview().this), int(capture.this))
        self.assertIsNone(podium.GetButton("nothing"))
        podium.SetIsEnabled(True)
        podium.Update(0.02)
        self.assertTrue(podium.GetIsEnabled())


if __name__ == "__main__":
    import bindingtest
    bindingtest.main()
