"""A converted project opened from Python as the engine's volume project: made, initialised,
opened, handed to Core, streamed and queried through the base class Core hands out."""
import os
import time
import unittest

import dorvask
from bindingtest import EngineTest


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class VolumeProjectTest(EngineTest):
    def test_a_converted_project_opens_streams_and_is_handed_to_core(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        core = driver.GetApp().GetCore()

        provider = dorvask.OpenEmptyReader((24, 20, 8), 2, dorvask.UINT8, dorvask.TwoChannels)
        project = self.open_converted_project(core, provider, "empty")  # Core owns it
        self.assertEqual(project.GetType(), dorvask.BaseProject.Type_Voxel)
        self.assertEqual(project.GetChannelCount(), 2)
        self.assertEqual(project.GetFrameCount(), 2)
        self.assertEqual(project.GetColorIdForChannel(0), dorvask.VoxelProject.Red)
        self.assertEqual(dorvask.VoxelProject.GetColorNameStr(project.GetColorIdForChannel(1)), "green")

        project.LoadFirstFrame()
        deadline = time.time() + 60
        while project.IsBusy() and time.time() < deadline:
            project.Update(0.0)
            time.sleep(0.001)
        self.assertFalse(project.IsBusy())
        # The mask-dilation switches reach the host.
        project.AllowMaskDilation(True)
        project.DilateMasks(True)
        project.DilateMasks(False)

        # Surface extraction from the host: no visible mask starts nothing; by intensity,
        # the first call asks the octree driver for the list of values.
        project.CreateMesh()
        self.assertFalse(project.GetMeshManager() is None)
        octree = project.GetOctree()
        project.CreateMeshByIntensity()
        self.assertTrue(octree.GetCreateHistogram())
        self.assertEqual(octree.GetHistogramMode(), 3)

        held = core.GetProject().ToVoxelProject()
        self.assertIsNotNone(held)
        self.assertEqual(held.GetProjectName(), "empty")
        project.SetFrameHzIndex(-1)
        self.assertEqual(held.GetFrameHzValue(), 60.0)

        core.CloseProjects()
        driver.Close()
        del driver


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
