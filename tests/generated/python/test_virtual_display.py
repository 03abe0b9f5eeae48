"""The floating panels from Python: which views show, their event masks, the side tool
menus closing over a fifth of a second, and rays that cannot hit."""
import math
import unittest

import dorvask
from bindingtest import BindingTest


class VirtualDisplayTest(BindingTest):
    def test_views_masks_and_tool_menu_closing(self):
        display = dorvask.VirtualDisplay()
        self.assertEqual([display.IsViewVisible(v) for v in range(15)],
                         [True] * 7 + [False] * 8)
        self.assertEqual([dorvask.VirtualDisplay.GetMask(v) for v in range(11)],
                         [0x1, 0x2, 0x100, 0x200, 0x8, 0x10, 0x800, 0x80, 0x400, 0x20, 0])
        display.SetViewLocked(4, True)
        self.assertTrue(display.IsViewLocked(4))
        self.assertFalse(display.IsViewLocked(99))
        display.TransitionRightToolMenu(0, 1)
        for _ in range(4):
            self.assertTrue(display.IsViewVisible(4))
            display.Update(0.05)
        self.assertFalse(display.IsViewVisible(4))
        self.assertAlmostEqual(display.GetToolMenuProgress(True), 0.0)

    def test_rays_that_cannot_hit_miss(self):
        display = dorvask.VirtualDisplay()
        nan = float("nan")
        for origin, direction in (((0, 0, 1), (nan, 0, -1)), ((0, 0, 1), (0, 0, 0)),
                                  ((math.inf, 0, 1), (0, 0, -1))):
            hit = display.GetIntersection(dorvask.vec3(*origin), dorvask.vec3(*direction), 0,
                                          True)
            self.assertEqual(hit.distance, -3.4028234663852886e38)
            self.assertEqual(hit.view, 9)
            self.assertEqual(hit.id, 0)


if __name__ == "__main__":
    unittest.main()
