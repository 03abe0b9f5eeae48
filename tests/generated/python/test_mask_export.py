"""Masks and image data taken out of a project by a host: TIFF stacks read back by
tifffile, the copy of a mask file, mask boxes; and the proof-reading log read back by
the csv module."""
import csv
import os
import re
import time

import numpy
import tifffile

import dorvask
from bindingtest import BindingTest

BLOCK = (12, 8, 4)  # x, y, z: one block, height 0
UNPADDED = (11, 7, 3)


def wait_for(path, seconds=60):
    """Export files appear whole (written beside, then renamed)."""
    end = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > end:
            raise AssertionError("no file " + path)
        time.sleep(0.01)


class MaskExportTest(BindingTest):
    def write_project(self, frames):
        """A two-channel 16-bit project with a mask file: voxels and labels as numpy
        arrays of (frame, z, y, x[, channel])."""
        rng = numpy.random.default_rng(7)
        shape = (BLOCK[2], BLOCK[1], BLOCK[0])
        self.voxels = rng.integers(0, 60000, size=(frames,) + shape + (2,), dtype=numpy.uint16)
        self.labels = rng.integers(0, 9, size=(frames,) + shape, dtype=numpy.uint16)
        project = dorvask.CreateProject(self.folder, "cells", False)
        project.Init(dorvask.UINT16, dorvask.TwoChannels, BLOCK, frames, 0)
        project.SetUnpaddedImageDimensions(UNPADDED)
        for f in range(frames):
            self.assertTrue(project.AddBlock(dorvask.GetRasterFromNumpyArray(self.voxels[f]), f, 0,
                                             dorvask.MemoryReservation(), False))
        project.Wait()
        project.FinilizeConversion()
        container = project.GetPathToVegFile()
        project.Close()
        folder = os.path.dirname(container)
        mask = dorvask.CreateProject(folder, "cells", True)
        mask.Init(dorvask.UINT16, dorvask.SingleChannel, BLOCK, frames, 0)
        for f in range(frames):
            self.assertTrue(mask.AddBlock(dorvask.GetRasterFromNumpyArray(self.labels[f]), f, 0,
                                          dorvask.MemoryReservation(), False))
        mask.FinilizeConversion()
        self.mask_path = str(mask.GetPathToVegFile())
        mask.Close()
        return dorvask.OpenProject(container)

    def out(self, *parts):
        return os.path.join(self.folder, "out", *parts)

    def test_single_frame_export_has_one_page_per_file_and_numbered_planes(self):
        project = self.write_project(1)
        extractor = dorvask.MaskOctreeRasterExtractor(None)
        extractor.ExportTiffFile(project, self.out(), dorvask.IntVector([1]))
        last = self.out("Image", "cells_C-1_Z-00002.tiff")
        wait_for(last)
        names = sorted(os.listdir(self.out("Mask")))
        self.assertEqual(names, ["cells_C-0_Z-%05d.tiff" % k for k in range(3)])
        self.assertEqual(sorted(os.listdir(self.out("Image"))),
                         ["cells_C-1_Z-%05d.tiff" % k for k in range(3)])
        w, h = UNPADDED[0], UNPADDED[1]
        for k in range(3):
            with tifffile.TiffFile(self.out("Mask", names[k])) as tiff:
                self.assertEqual(len(tiff.pages), 1)
                page = tiff.pages[0]
                self.assertEqual(page.dtype, numpy.uint16)
                self.assertEqual(int(page.sampleformat), 1)  # unsigned integer
                self.assertEqual(int(page.compression), 1)  # none
                numpy.testing.assert_array_equal(page.asarray(), self.labels[0, k, :h, :w])
            image = tifffile.imread(self.out("Image", "cells_C-1_Z-%05d.tiff" % k))
            numpy.testing.assert_array_equal(image, self.voxels[0, k, :h, :w, 1])

    def test_frames_are_files_and_every_channel_goes_in_channel_order(self):
        project = self.write_project(2)
        extractor = dorvask.MaskOctreeRasterExtractor(None)
        extractor.ExportTiffFile(project, self.out(), dorvask.IntVector([1, 0]), True,
                                 dorvask.ivec3(1, 2, 1), dorvask.ivec3(6, 5, 2))
        wait_for(self.out("Image", "cells_C-1_Z-00001.tiff"))
        for f in range(2):
            with tifffile.TiffFile(self.out("Mask", "cells_C-0_Z-%05d.tiff" % f)) as tiff:
                self.assertEqual(len(tiff.pages), 2)  # the box's z slices
                for z, page in enumerate(tiff.pages):
                    numpy.testing.assert_array_equal(page.asarray(),
                                                     self.labels[f, 1 + z, 2:7, 1:7])
            with tifffile.TiffFile(self.out("Image", "cells_C-1_Z-%05d.tiff" % f)) as tiff:
                self.assertEqual(len(tiff.pages), 2)
                self.assertEqual(tiff.pages[0].samplesperpixel, 2)
                for z, page in enumerate(tiff.pages):
                    numpy.testing.assert_array_equal(page.asarray(),
                                                     self.voxels[f, 1 + z, 2:7, 1:7, :])

    def test_mask_boxes_and_the_copy_of_the_mask_file(self):
        project = self.write_project(1)
        extractor = dorvask.MaskOctreeRasterExtractor(None)
        box = extractor.GetCustomBlock(project, 0, 0, dorvask.vec3(2, 1, 1), dorvask.vec3(5, 4, 2))
        numpy.testing.assert_array_equal(numpy.asarray(box)[..., 0], self.labels[0, 1:3, 1:5, 2:7])
        copy = os.path.join(self.folder, "copy.vek")
        extractor.DuplicateVekFile(self.mask_path, copy)
        wait_for(copy)
        with open(copy, "rb") as a, open(self.mask_path, "rb") as b:
            self.assertEqual(a.read(), b.read())


class MaskProofLogTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.saved = {k: os.environ.get(k) for k in ("HOME", "XDG_CONFIG_HOME")}
        os.environ["HOME"] = self.folder
        os.environ.pop("XDG_CONFIG_HOME", None)

    def tearDown(self):
        for key, value in self.saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        super().tearDown()

    def test_session_log_is_csv(self):
        logger = dorvask.MaskProofLogger()
        self.assertFalse(logger.LogMerge(1, 2))
        self.assertIn("Could not log MERGE; no session is currently running.", self.log.text())
        self.assertTrue(logger.BeginSession("MaskProofing_cells", 10))
        self.assertTrue(logger.IsSessionRunning())
        self.assertTrue(logger.LogDelete(5))
        self.assertTrue(logger.LogDelete(7))
        self.assertTrue(logger.LogMerge(9, 3))
        self.assertEqual(logger.GetDeleteCount(), 2)
        self.assertTrue(logger.EndSession(7))
        self.assertEqual(logger.GetSessionSeconds(), 0.0)
        path = str(dorvask.FileSystem.GetAbsolutePath("MaskProofing_cells.csv", dorvask.Documents))
        self.assertTrue(path.startswith(self.folder))
        with open(path, newline="") as f:
            rows = list(csv.reader(f))
        stamp = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$")
        self.assertTrue(all(stamp.match(row[0]) for row in rows))
        self.assertEqual([row[1:] for row in rows],
                         [["BEGIN", "10"], ["DELETE", "5"], ["DELETE", "7"], ["MERGE", "9", "3"],
                          ["END", "7"], ["TOTAL MERGE", "1"], ["TOTAL DELETE", "2"],
                          ["TOTAL ADD", "0"]])


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
