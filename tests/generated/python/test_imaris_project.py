"""Imaris files written by h5py, opened as read-only projects: every block of every level
read back and compared with the file's own levels."""
import os
import time

import sys

import h5py
import numpy

import dorvask
from bindingtest import BindingTest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
from imaris_layout import channel_group, write_info  # noqa: E402


def write_imaris(path, levels, chunks):
    """levels[l][t][c]: a (z, y, x) array; each dataset padded to whole chunks."""
    with h5py.File(path, "w") as f:
        for l, frames in enumerate(levels):
            for t, channels in enumerate(frames):
                for c, data in enumerate(channels):
                    sz, sy, sx = data.shape
                    g = channel_group(f, l, t, c, (sx, sy, sz))
                    padded = [-(-n // k) * k for n, k in zip(data.shape, chunks)]
                    stored = numpy.full(padded, numpy.iinfo(data.dtype).max, data.dtype)
                    stored[:sz, :sy, :sx] = data
                    g.create_dataset("Data", data=stored, chunks=chunks, compression="gzip")
        sz, sy, sx = levels[0][0][0].shape
        write_info(f, (sx, sy, sz), (0, 0, 0), (0.5, 0.5, 2.0),
                   ["Channel %s" % "AB"[c] for c in range(len(levels[0][0]))])


def node(path):
    """Level and cell of a path of the block tree (x in the lowest bit of each digit)."""
    level = 0
    while path >= (8 ** (level + 1) - 1) // 7:
        level += 1
    index = path - (8 ** level - 1) // 7
    cell = [0, 0, 0]
    for bit in range(level):
        digit = (index >> (3 * bit)) & 7
        for axis in range(3):
            cell[axis] |= ((digit >> axis) & 1) << bit
    return level, cell


class ImarisProjectTest(BindingTest):
    def setUp(self):
        super().setUp()
        rng = numpy.random.default_rng(11)
        sizes = [(24, 260, 300), (12, 130, 150), (6, 65, 75)]
        self.levels = [[[rng.integers(0, 250, size=s, dtype=numpy.uint8) for c in range(2)]
                        for t in range(2)] for s in sizes]
        self.path = os.path.join(self.folder, "cells.ims")
        write_imaris(self.path, self.levels, (8, 64, 64))

    def expected(self, frame, path, block):
        level, cell = node(path)
        bx, by, bz = block
        result = numpy.zeros((bz, by, bx, 2), numpy.uint8)
        for c in range(2):
            data = self.levels[2 - level][frame][c]
            part = data[cell[2] * bz:(cell[2] + 1) * bz, cell[1] * by:(cell[1] + 1) * by,
                        cell[0] * bx:(cell[0] + 1) * bx]
            result[:part.shape[0], :part.shape[1], :part.shape[2], c] = part
        return result

    def test_every_block_of_every_level_is_the_files_own(self):
        self.assertTrue(dorvask.IsAProjectFile(self.path))
        project = dorvask.OpenProject(self.path)
        self.assertEqual(project.GetStatus(), dorvask.PS_OPEN)
        # Whole 64 x 64 x 8 chunks; two levels below the root.
        block = tuple(project.GetBlockSize())
        self.assertEqual(block, (128, 128, 8))
        self.assertEqual(project.GetPyramidHeight(), 2)
        self.assertEqual(project.GetFrameCount(), 2)
        self.assertEqual(project.GetChannelCount(), dorvask.TwoChannels)
        self.assertEqual(project.GetDataType(), dorvask.UINT8)
        self.assertEqual(tuple(project.GetUnpaddedImageDimensions()), (300, 260, 24))
        self.assertEqual(tuple(project.GetVoxelSize()), (0.5, 0.5, 2.0))
        self.assertEqual(project.GetVoxelUnit(), "\u03bcm")
        self.assertEqual(list(project.GetChannelNames()), ["Channel A", "Channel B"])
        self.assertEqual(project.GetProjectName(), "cells")
        for frame in range(2):
            for path in range(73):
                got = numpy.asarray(
                    project.GetBlockSynchronous(frame, path, dorvask.MemoryReservation(), False))
                numpy.testing.assert_array_equal(got, self.expected(frame, path, block),
                                                 "frame %d path %d" % (frame, path))
        # Through the cache: requested once, then polled.
        deadline = time.monotonic() + 60
        leaf = project.GetBlock(1, 72, True)
        while not leaf.Valid() and time.monotonic() < deadline:
            time.sleep(0.01)
            leaf = project.GetBlock(1, 72, False)
        numpy.testing.assert_array_equal(numpy.asarray(leaf), self.expected(1, 72, block))
        # The file is never written.
        self.assertFalse(project.AddBlock(dorvask.Raster(), 0, 0, dorvask.MemoryReservation(),
                                          False))
        self.assertIn("is an Imaris file, opened read-only", self.log.text())
        project.Close()

    def test_sixteen_bits_one_level(self):
        path = os.path.join(self.folder, "deep.ims")
        data = numpy.arange(20 * 30 * 40, dtype=numpy.uint16).reshape(20, 30, 40) * 7
        write_imaris(path, [[[data], [data[::-1].copy()]]], (4, 8, 8))
        project = dorvask.OpenProject(path)
        self.assertEqual(project.GetDataType(), dorvask.UINT16)
        self.assertEqual(project.GetPyramidHeight(), 0)
        for frame, expected in enumerate((data, data[::-1])):
            root = numpy.asarray(
                project.GetBlockSynchronous(frame, 0, dorvask.MemoryReservation(), False))
            numpy.testing.assert_array_equal(root[:20, :30, :40, 0], expected)
            self.assertFalse(root[20:].any() or root[:, 30:].any() or root[:, :, 40:].any())
        project.Close()

    def test_a_damaged_file_is_refused_with_its_name_and_reason(self):
        with open(self.path, "rb") as f:
            whole = f.read()
        cut = os.path.join(self.folder, "cut.ims")
        with open(cut, "wb") as f:
            f.write(whole[: len(whole) // 2])
        project = dorvask.OpenProject(cut)
        self.assertEqual(project.GetStatus(), dorvask.PS_CLOSED)
        self.assertIn("The Imaris file %s cannot be opened as a project" % cut, self.log.text())
        self.assertIn("truncated file", self.log.text())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
