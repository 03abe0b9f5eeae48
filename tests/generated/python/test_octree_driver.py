"""The octree driver from Python: a project streamed into GPU blocks at a fixed level,
and the cache reduced to a set of block IDs the host gives. The engine's window provides
the GL context the block textures live in."""
import os
import unittest

import numpy

import dorvask
from bindingtest import EngineTest


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class OctreeDriverTest(EngineTest):
    def write_project(self):
        """A project of 16-cubed 16-bit blocks and a pyramid of height 1 (a root and
        eight leaves), written block by block as a conversion does."""
        project = dorvask.CreateProject(self.folder, "blocks", False)
        project.Init(dorvask.UINT16, dorvask.SingleChannel, (16, 16, 16), 1, 1)
        rng = numpy.random.default_rng(5)
        for node in range(9):
            block = rng.integers(0, 4000, size=(16, 16, 16), dtype=numpy.uint16)
            self.assertTrue(project.AddBlock(dorvask.GetRasterFromNumpyArray(block), 0, node,
                                             dorvask.MemoryReservation(), False))
        project.Wait()
        project.FinilizeConversion()
        return project

    def stream(self, octree, wanted):
        for _ in range(5000):
            octree.Update()
            if octree.GetCountOfMissingBlock() == 0 and octree.GetResidentBlockCount() == wanted:
                return True
        return False

    def test_the_cache_is_reduced_to_the_ids_the_host_keeps(self):
        engine = dorvask.ExecutionDriver()
        self.assertEqual(engine.Initialize(False), 0)
        self.addCleanup(engine.Close)
        project = self.write_project()
        height = project.GetPyramidHeight()
        self.assertEqual(height, 1)
        placement = dorvask.UserCoordinateFrameTransformation()
        placement.SetBoundingBox(dorvask.vec3(-16, -16, -16), dorvask.vec3(16, 16, 16))
        renderer = dorvask.DenseVoxelRenderer()
        octree = dorvask.OctreeDriver()
        octree.Init(project, placement, None, renderer, None, False)
        # The GPU blocks go while the engine's context still exists, whatever happens.
        self.addCleanup(project.Close)
        self.addCleanup(octree.Init, dorvask.Project(), placement, None, None, None, False)
        # Every block of the finest level, whatever the view.
        octree.SetResolutionMode(1)
        self.assertEqual(octree.GetFixedLevel(), height)
        first = (8 ** height - 1) // 7
        leaves = [first + i for i in range(8 ** height)]
        self.assertTrue(self.stream(octree, len(leaves)))

        octree.ReduceCacheByIDs({leaves[0], leaves[3], 10 ** 12})  # a Python set
        self.assertEqual(octree.GetResidentBlockCount(), 2)
        keep = dorvask.UInt64Set()
        keep.add(leaves[3])
        octree.ReduceCacheByIDs(keep)
        self.assertEqual(octree.GetResidentBlockCount(), 1)
        octree.ReduceCacheByIDs(set())
        self.assertEqual(octree.GetResidentBlockCount(), 0)
        with self.assertRaises(TypeError):
            octree.ReduceCacheByIDs(None)
        with self.assertRaises((TypeError, OverflowError)):
            octree.ReduceCacheByIDs({-1})
        # The next updates bring the level back.
        self.assertTrue(self.stream(octree, len(leaves)))



if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
