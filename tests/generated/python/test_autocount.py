"""Automatic counting and block selection as hosts reach them: a project's block selector
and auto counter through the volume project, and the climbers' merge on its own."""
import os
import unittest

import dorvask
from bindingtest import BindingTest, EngineTest


class MergeTest(BindingTest):
    def test_identical_and_overlapping_end_points_become_one_cell_each(self):
        climber = dorvask.PeakClimber((1.0, 1.0, 1.0), (3.0, 3.0, 3.0))
        self.assertAlmostEqual(climber.MergeRadius(), 3.0)
        points = [(10.0, 20.0, 30.0)] * 5 + [(40.0, 0.0, 0.0), (43.0, 0.0, 0.0)]
        merged = sorted(tuple(p) for p in climber.MergePoints(dorvask.Vec3Vector([dorvask.vec3(*p) for p in points])))
        self.assertEqual(len(merged), 2)
        self.assertEqual(merged[0], (10.0, 20.0, 30.0))
        self.assertAlmostEqual(merged[1][0], 41.5, places=4)
        self.assertAlmostEqual(climber.GetProgress(), 1.0, places=5)
        self.assertEqual(tuple(dorvask.PeakClimber.Spacing((10.0, 10.0, 10.0), (4.0, 4.0, 4.0))),
                         (2, 2, 2))


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class ProjectCountingTest(EngineTest):
    def test_the_selector_and_a_count_of_a_project_without_blocks_on_the_gpu(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        core = driver.GetApp().GetCore()
        provider = dorvask.OpenEmptyReader((24, 20, 8), 1, dorvask.UINT8, dorvask.SingleChannel)
        project = self.open_converted_project(core, provider, "cells")

        selector = project.GetBlockSelector()
        self.assertEqual(selector.GetLevel(), project.GetProjectFile().GetPyramidHeight())
        selector.SetLevel(0)
        self.assertEqual(list(selector.GetSelectedBlocks()), [])
        selector.SelectAll()
        self.assertEqual(list(selector.GetSelectedBlocks()), [0])
        self.assertEqual(dorvask.BlockSelector.BlockIndex((1, 0, 0), 8, 1), 1)
        self.assertEqual(tuple(dorvask.BlockSelector.BlockCoordinates(2, 8, 1)), (1, 0, 0))
        selector.SetMenuRefreshFlags(0x0100)
        self.assertEqual(tuple(selector.GetMenuRefreshFlags()), (False, True))

        # Nothing is streamed yet: the count ends at once with nothing found.
        self.assertTrue(project.AreClimbersDone())
        project.TiledConvolution(False)
        counter = project.GetAutoCounter()
        self.assertIsNotNone(counter)
        self.assertEqual(counter.GetProgress(), 1.0)
        self.assertTrue(project.AreClimbersDone())
        project.ResetAutoCounter()
        self.assertIsNone(project.GetAutoCounter())

        core.CloseProjects()
        driver.Close()
        del driver


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
