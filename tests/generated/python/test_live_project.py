"""Frames pushed into an open project from a Python host: the engine copies the voxels
during the call, converts them into the project on its workers, and the project opened
again holds them."""
import os
import time

import numpy
import tifffile

import dorvask
from bindingtest import BindingTest

# (z, y, x) of the converted stack; x times two bytes is a multiple of four, so the
# raster's rows need no padding.
SHAPE = (6, 16, 24)


def settle(builder):
    deadline = time.time() + 120
    while builder.IsBusy():
        if time.time() > deadline:
            raise AssertionError("the pushed frames were not converted within two minutes")
        time.sleep(0.01)


class LiveProjectTest(BindingTest):
    def setUp(self):
        super().setUp()
        files = []
        for z in range(SHAPE[0]):
            path = os.path.join(self.folder, "plane_z%02d.tif" % z)
            tifffile.imwrite(path, numpy.full(SHAPE[1:], 100 + z, numpy.uint16))
            files.append(path)
        project = self.convert_into(dorvask.OpenTIFFs(files, False), "live")
        self.path = project.GetPathToVegFile()
        project.Close()

    def read_back(self):
        project = dorvask.OpenProject(self.path)
        self.assertEqual(project.GetPyramidHeight(), 0)
        block = numpy.asarray(project.GetBlockSynchronous(0, 0, dorvask.MemoryReservation(), False))
        project.Close()
        return block[:SHAPE[0], :SHAPE[1], :SHAPE[2], 0]

    def test_pushed_frames_are_copied_converted_and_kept(self):
        project = dorvask.OpenProject(self.path)
        builder = dorvask.LiveProjectBuilder(project, None)
        rng = numpy.random.default_rng(5)
        frame = rng.integers(0, 60000, size=SHAPE, dtype=numpy.uint16)
        expected = frame.copy()
        size = (SHAPE[2], SHAPE[1], SHAPE[0])
        started = time.monotonic()
        self.assertTrue(builder.AddDataFrame(frame, size, 0, [0], dorvask.mat4()))
        # The engine holds its own copy: what the host does with its array now is its own.
        frame[...] = 7
        del frame
        settle(builder)
        # The frame's own conversion time, not a clock's reading.
        self.assertGreaterEqual(builder.GetLastFrameSeconds(), 0.0)
        self.assertLessEqual(builder.GetLastFrameSeconds(), time.monotonic() - started)

        # A smaller frame placed by its transformation: moved by (4, 2, 1) voxels.
        patch = numpy.full((2, 3, 5), 65000, numpy.uint16)
        placement = dorvask.mat4()
        for row, offset in enumerate((4, 2, 1)):
            placement.Set(3, row, float(offset))
        self.assertTrue(builder.AddDataFrame(patch.tobytes(), (5, 3, 2), 0, [0], placement))
        expected[1:3, 2:5, 4:9] = 65000
        settle(builder)
        del builder
        project.Close()
        numpy.testing.assert_array_equal(self.read_back(), expected)
        self.assertNotIn("E: ", self.log.text())

    def test_frames_the_engine_cannot_read_are_refused_with_their_reason(self):
        project = dorvask.OpenProject(self.path)
        builder = dorvask.LiveProjectBuilder(project, None)
        size = (SHAPE[2], SHAPE[1], SHAPE[0])
        short = numpy.zeros(SHAPE[0] * SHAPE[1] * SHAPE[2] - 1, numpy.uint16)
        self.assertFalse(builder.AddDataFrame(short, size, 0, [0], dorvask.mat4()))
        self.assertIn("take 4608 bytes, but 4606 were given", self.log.text())
        self.assertFalse(builder.AddDataFrame(b"", (0, 1, 1), 0, [0], dorvask.mat4()))
        self.assertIn("the frame holds no voxels", self.log.text())
        # Not a buffer, or not a contiguous one: refused by the binding.
        with self.assertRaises(TypeError):
            builder.AddDataFrame([1, 2, 3], (3, 1, 1), 0, [0], dorvask.mat4())
        with self.assertRaises(TypeError):
            builder.AddDataFrame(numpy.zeros((4, 4), numpy.uint16)[:, ::2], (2, 4, 1), 0, [0],
                                 dorvask.mat4())
        self.assertFalse(builder.IsBusy())
        del builder
        project.Close()
        numpy.testing.assert_array_equal(
            self.read_back(),
            numpy.broadcast_to((100 + numpy.arange(SHAPE[0]))[:, None, None], SHAPE))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
