"""Mask statistics as a script runs them: a project and its mask file made from NumPy
arrays, the calculator over the whole tree and over a region, and its CSV read back with
the csv module and checked against NumPy over the same voxels."""
import csv
import os
import struct
import threading

import numpy

import dorvask
from bindingtest import BindingTest

BLOCK = 16
HEIGHT = 1
SIDE = BLOCK << HEIGHT


def leaves():
    """(path, corner) of every leaf of a one-level octree, x-bit + 2 y-bit + 4 z-bit."""
    for digit in range(8):
        yield 1 + digit, ((digit & 1) * BLOCK, ((digit >> 1) & 1) * BLOCK, ((digit >> 2) & 1) * BLOCK)


def add_blocks(project, volume, frame):
    """The leaves of `volume` (z, y, x[, channel]) and a root of its every second voxel."""
    root = numpy.ascontiguousarray(volume[::2, ::2, ::2])
    ok = project.AddBlock(dorvask.GetRasterFromNumpyArray(root), frame, 0,
                          dorvask.MemoryReservation(), False)
    for path, (x, y, z) in leaves():
        block = numpy.ascontiguousarray(volume[z:z + BLOCK, y:y + BLOCK, x:x + BLOCK])
        ok = project.AddBlock(dorvask.GetRasterFromNumpyArray(block), frame, path,
                              dorvask.MemoryReservation(), False) and ok
    return ok


class MaskStatisticsTest(BindingTest):
    def make_project(self, images, labels, channels, name="p"):
        """Project `name` of `images` (frames of z, y, x, channel) with the mask file of
        `labels` (frames of z, y, x) beside it, returned open."""
        frames = len(images)
        dtype = {numpy.uint8: dorvask.UINT8, numpy.uint16: dorvask.UINT16,
                 numpy.float32: dorvask.FLOAT}[images[0].dtype.type]
        project = dorvask.CreateProject(self.folder, name, False)
        project.Init(dtype, channels, dorvask.ivec3(BLOCK, BLOCK, BLOCK), frames, HEIGHT)
        for frame, image in enumerate(images):
            self.assertTrue(add_blocks(project, image, frame))
        project.FinilizeConversion()
        masks = dorvask.CreateProject(os.path.join(self.folder, name), name, True)
        masks.Init(dorvask.UINT16, dorvask.SingleChannel, dorvask.ivec3(BLOCK, BLOCK, BLOCK),
                   frames, HEIGHT)
        for frame, label in enumerate(labels):
            self.assertTrue(add_blocks(masks, label, frame))
        masks.FinilizeConversion()
        masks.Close()
        return project

    def expected(self, image, label, origin, size, voxel_size):
        """label -> [volume, centroid x, y, z, then min, max, sum, mean, std per channel]
        over the box, by NumPy."""
        (x0, y0, z0), (sx, sy, sz) = origin, size
        image = image[z0:z0 + sz, y0:y0 + sy, x0:x0 + sx].astype(numpy.float64)
        label = label[z0:z0 + sz, y0:y0 + sy, x0:x0 + sx]
        zz, yy, xx = numpy.indices(label.shape, dtype=numpy.float64)
        center = (numpy.array([sx, sy, sz], numpy.float64) - 1.0) * 0.5
        out = {}
        for value in numpy.unique(label):
            inside = label == value
            row = [inside.sum() * numpy.prod(voxel_size)]
            for axis, coordinate in enumerate((xx, yy, zz)):
                row.append((coordinate[inside].mean() - center[axis]) * voxel_size[axis])
            for channel in range(image.shape[3]):
                values = image[..., channel][inside]
                std = values.std(ddof=1) if values.size > 1 else 0.0
                row += [values.min(), values.max(), values.sum(), values.mean(), std]
            out[int(value)] = row
        return out

    def read_csv(self, path):
        # Written as UTF-8, which the csv module reads as such (micro and cube signs).
        with open(path, newline="", encoding="utf-8") as stream:
            rows = list(csv.reader(stream))
        return rows[0], rows[1:]

    def assert_rows(self, rows, expected, frame_column):
        self.assertEqual(sorted(expected), [int(row[frame_column]) for row in rows])
        for row in rows:
            numbers = [float(field) for field in row[frame_column + 1:]]
            wanted = expected[int(row[frame_column])]
            self.assertEqual(len(numbers), len(wanted))
            for got, want in zip(numbers, wanted):
                # Six significant digits are written.
                self.assertAlmostEqual(got, want, delta=1e-5 * max(1.0, abs(want)), msg=row)

    def volume(self, seed, frames, channels, dtype):
        rng = numpy.random.default_rng(seed)
        images, labels = [], []
        for _ in range(frames):
            image = rng.integers(0, 60000 if dtype == numpy.uint16 else 250,
                                 size=(SIDE, SIDE, SIDE, channels)).astype(dtype)
            # Boxes of labels 1..40 over a background of 0, later boxes over earlier ones.
            label = numpy.zeros((SIDE, SIDE, SIDE), numpy.uint16)
            for value in range(1, 41):
                lo = rng.integers(0, SIDE - 3, size=3)
                hi = lo + rng.integers(1, 9, size=3)
                label[lo[2]:hi[2], lo[1]:hi[1], lo[0]:hi[0]] = value
            images.append(image)
            labels.append(label)
        return images, labels

    def test_whole_tree_and_region_against_numpy(self):
        cases = [
            ("two frames, two 16-bit channels, whole", 2, 2, numpy.uint16, None),
            ("one frame, one 8-bit channel, region", 1, 1, numpy.uint8, ((3, 7, 5), (21, 17, 24))),
        ]
        for seed, (name, frames, channels, dtype, region) in enumerate(cases):
            with self.subTest(name):
                images, labels = self.volume(seed, frames, channels, dtype)
                project = self.make_project(images, labels, channels, "p%d" % seed)
                voxel_size = (0.5, 0.25, 2.0)
                project.SetVoxelSize(*voxel_size)
                db = project.GetDBAccessor()
                db.SetStringValue("voxelUnit", "\u03bcm")  # Greek mu, written as the micro sign
                if region:
                    origin, size = region
                    corner = [o - SIDE / 2 for o in origin]
                    db.PutRaw("default::roiMeta::3", struct.pack(
                        "<i6f", 3, *corner, *[c + s for c, s in zip(corner, size)]))
                else:
                    origin, size = (0, 0, 0), (SIDE, SIDE, SIDE)
                calculator = dorvask.MaskStatsCalculator(project)
                self.assertTrue(calculator.Calculate("default", region is None, 3))
                self.assertEqual(calculator.GetMaskStatisticsStatus(),
                                 dorvask.MaskStatsStatus_Finished)
                self.assertEqual(calculator.GetTotalVoxelCount(), size[0] * size[1] * size[2])
                path = os.path.join(self.folder, "stats%d.csv" % seed)
                self.assertTrue(calculator.ExportResultsToCSV(path))
                header, rows = self.read_csv(path)

                units = ["Mask", " Volume(\u00b5m\u00b3)", " Centroid X(\u00b5m)",
                         " Centroid Y(\u00b5m)", " Centroid Z(\u00b5m)"]
                if frames > 1:
                    units = ["Timepoint"] + [" " + units[0]] + units[1:]
                self.assertEqual(header[:len(units)], units)
                if channels == 1:
                    self.assertEqual(header[len(units):], [
                        "Min Intensity", "Max Intensity", "Sum Intensity", "Mean Intensity",
                        "Standard Deviation Intensity"])
                else:
                    self.assertEqual(header[len(units):len(units) + 5], [
                        "Min Ch. 1 Intensity", "Max Ch. 1 Intensity", "Sum Ch. 1 Intensity",
                        "Mean Ch. 1 Intensity", "Standard Deviation Ch. 1 Intensity"])
                    self.assertEqual(header[-1], "Standard Deviation Ch. %d Intensity" % channels)
                for frame in range(frames):
                    in_frame = [row for row in rows if frames == 1 or int(row[0]) == frame]
                    self.assert_rows(in_frame, self.expected(
                        images[frame], labels[frame], origin, size, voxel_size),
                        1 if frames > 1 else 0)
                project.Close()

    def test_a_box_between_voxels_counts_the_voxels_whose_centres_it_holds(self):
        images, labels = self.volume(11, 1, 1, numpy.uint8)
        project = self.make_project(images, labels, 1, "between")
        db = project.GetDBAccessor()
        centres = numpy.arange(SIDE, dtype=numpy.float64) + 0.5 - SIDE / 2
        # Corners relative to the volume's centre, none on a voxel's edge: below the
        # centre, across it and above it.
        boxes = [((-11.3, -14.6, -9.5), (-2.2, -0.7, -4.51)),
                 ((-7.7, -3.4, -12.2), (6.6, 9.3, 3.05)),
                 ((0.4, 2.6, 1.49), (13.8, 15.2, 7.5))]
        for number, (low, high) in enumerate(boxes):
            with self.subTest(low=low, high=high):
                db.PutRaw("default::roiMeta::%d" % (20 + number),
                          struct.pack("<i6f", 20 + number, *low, *high))
                origin, size = [], []
                for lo, hi in zip(low, high):
                    inside = numpy.nonzero((centres >= numpy.float32(lo)) &
                                           (centres <= numpy.float32(hi)))[0]
                    origin.append(int(inside[0]))
                    size.append(len(inside))
                calculator = dorvask.MaskStatsCalculator(project)
                self.assertTrue(calculator.Calculate("default", False, 20 + number))
                self.assertEqual(calculator.GetTotalVoxelCount(), numpy.prod(size))
                path = os.path.join(self.folder, "between%d.csv" % number)
                self.assertTrue(calculator.ExportResultsToCSV(path))
                _, rows = self.read_csv(path)
                self.assert_rows(rows, self.expected(images[0], labels[0], origin, size,
                                                     (1.0, 1.0, 1.0)), 0)
        del db
        project.Close()

    def test_a_project_without_mask_data_says_so(self):
        images, labels = self.volume(12, 1, 1, numpy.uint8)
        project = self.make_project(images, labels, 1, "bare")
        masks = [os.path.join(folder, name) for folder, _, names in os.walk(self.folder)
                 for name in names if name.endswith(".vek")]
        self.assertTrue(masks)
        for mask in masks:
            os.remove(mask)
        calculator = dorvask.MaskStatsCalculator(project)
        self.assertFalse(calculator.Calculate("default", True))
        self.assertIn("nothing was measured", self.log.text())
        path = os.path.join(self.folder, "bare.csv")
        self.assertFalse(calculator.ExportResultsToCSV(path))
        self.assertIn("there are no results to export", self.log.text())
        self.assertFalse(os.path.exists(path))
        project.Close()

    def test_stop_from_another_thread(self):
        images, labels = self.volume(5, 1, 1, numpy.uint8)
        project = self.make_project(images, labels, 1)
        calculator = dorvask.MaskStatsCalculator(project)

        def stop_once_started():
            while calculator.GetNumVoxelsProcessed() == 0 and not done.is_set():
                pass
            calculator.Stop()

        done = threading.Event()
        stopper = threading.Thread(target=stop_once_started)
        stopper.start()
        result = calculator.Calculate("default", True)
        done.set()
        stopper.join()
        self.assertEqual(calculator.GetMaskStatisticsStatus(), dorvask.MaskStatsStatus_Stopped)
        # A stop that came after the last row leaves a finished run.
        self.assertFalse(result and calculator.GetNumVoxelsProcessed() != 0)
        self.assertFalse(calculator.Calculate("default", True))
        project.Close()

    def test_record_fields_and_bad_requests(self):
        record = dorvask.MaskStat()
        record.timepoint = 2
        record.maskId = 65535
        record.voxelCount = 2 ** 40
        record.meanB = 1.5
        record.voxelPositionsFromCenterSum = dorvask.dvec3(1.0, -2.0, 0.25)
        record.exclude = True
        self.assertEqual((record.timepoint, record.maskId, record.voxelCount, record.meanB),
                         (2, 65535, 2 ** 40, 1.5))
        self.assertEqual(tuple(record.voxelPositionsFromCenterSum), (1.0, -2.0, 0.25))
        self.assertTrue(record.exclude)

        images, labels = self.volume(9, 1, 1, numpy.uint8)
        project = self.make_project(images, labels, 1)
        calculator = dorvask.MaskStatsCalculator(project)
        self.assertFalse(calculator.Calculate("default", False, 77))
        self.assertIn("there is no region of interest 77", self.log.text())
        self.assertTrue(calculator.Calculate("default", True))
        unwritable = os.path.join(self.folder, "no", "such", "folder", "stats.csv")
        self.assertFalse(calculator.ExportResultsToCSV(unwritable))
        self.assertFalse(os.path.exists(os.path.dirname(unwritable)))
        project.Close()


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
