"""Counting points as hosts reach them: the colour palette, a manager over a project's
store with its records checked byte by byte, counting files read back by Python's csv and
json and written by them, and the proofreading grid and statistics held to NumPy's
histogramdd and std and to scipy's Student's t."""
import csv
import json
import os
import struct

import numpy as np
from scipy import stats

import dorvask
from bindingtest import BindingTest



def csv_rows(path):
    """The point rows of a counting CSV: its statistics block (from "/###" to "###") and
    header skipped."""
    with open(path, newline="") as f:
        lines = f.read().split("\n")
    if lines[0] == "/###":
        lines = lines[lines.index("###") + 1:]
    assert lines[0] == "color,x,y,z"
    return list(csv.reader(line for line in lines[1:] if line))


def json_document(path):
    """The counting JSON without its statistics comment: everything up to and including
    the line "**/" when the file begins with "/**"."""
    with open(path) as f:
        text = f.read()
    if text.startswith("/**"):
        text = text.split("\n**/\n", 1)[1]
    return json.loads(text)


def session_bytes(regions_proofed, total, additions, deletions, original, final, floats):
    """A stored proofreading session written by hand: 8 int32, 15 float32, empty lists and
    maps."""
    head = struct.pack("<8i", regions_proofed, total, additions, deletions, 0, 1, original, final)
    return head + struct.pack("<15f", *floats) + struct.pack("<4i", 0, 0, 0, 0)


class CountingTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.load_default_settings()
        self.db = self.open_store((0.5, 0.5, 2.0))
        self.counting = dorvask.CountingPointManager()
        self.counting.InjectDB(self.db)
        # Centred physical coordinates of a volume of 100 x 100 x 20 voxels.
        self.frame = dorvask.CoordinateFrame((0.5, 0.5, 2.0), (100, 100, 20))

    def test_palette(self):
        self.assertEqual(dorvask.GetAnnotationColorName(7), "Eraser")
        self.assertEqual(dorvask.GetAnnotationColorName(8), "Error")
        self.assertEqual(dorvask.GetAnnotationColorIndex("red"), -1)
        self.assertEqual(tuple(dorvask.GetAnnotationPointColor(6)), (139, 0, 139))
        self.assertEqual(dorvask.GetOnionColorByValue((255, 127, 0)), 1)
        self.assertEqual(dorvask.GetOnionColorName(9), "")
        self.assertEqual(dorvask.CountingPointManager.GetColorNameByID(3), "Green")

    def test_records_byte_by_byte_and_a_reopened_store(self):
        self.counting.InsertPoint((1.0, -1.5, 4.0), 3)
        self.counting.InsertPoint((0.25, 0.5, -2.0), 6)
        self.assertEqual(self.db.GetRawValue("default::countingPoints::0"),
                         struct.pack("<3f2i", 2.0, -3.0, 2.0, 3, 0))
        self.assertEqual(self.db.GetRawValue("default::countingPoints::1"),
                         struct.pack("<3f2i", 0.5, 1.0, -1.0, 6, 1))
        self.assertEqual(self.db.GetRawValue("default::countUniqueID"), struct.pack("<i", 2))
        again = dorvask.CountingPointManager()
        again.InjectDB(self.db)
        points = again.GetCountPointList()
        self.assertIsInstance(points[0], dorvask.ColorPoint)
        self.assertEqual([(tuple(p.position), p.color, p.uniqueID) for p in points],
                         [((1.0, -1.5, 4.0), 3, 0), ((0.25, 0.5, -2.0), 6, 1)])
        self.assertEqual(dict(again.GetCountMap()), {0: 0, 1: 0, 2: 0, 3: 1, 4: 0, 5: 0, 6: 1})
        self.assertEqual(again.GetNearestPoint((1, -1, 4)).uniqueID, 0)
        self.assertTrue(dorvask.ColorPointCompare(points[0], points[1]))

    def test_files_are_read_back_by_csv_and_json(self):
        placed = [((1.0, -1.5, 4.0), 3), ((0.25, 0.5, -2.0), 0), ((-10.0, 12.5, 6.0), 7)]
        for position, color in placed:
            self.counting.InsertPoint(position, color)
        names = ["Green", "Red", "Eraser"]
        for with_session in (False, True):
            if with_session:
                floats = (108.0, 12.5, 11.1, 4.0, 1.5, 0.5) + (1, 1, 1) + (-1, -1, -1) + (1, 1, 1)
                self.db.PutRaw("default::proofSession", session_bytes(3, 27, 2, 1, 100, 101, floats))
            path = os.path.join(self.folder, "counts.csv")
            self.assertTrue(self.counting.DumpCSV(path, self.frame))
            rows = csv_rows(path)
            self.assertEqual([r[0] for r in rows], names)
            for row, (position, _) in zip(rows, placed):
                self.assertEqual(tuple(float(v) for v in row[1:]), position)
            path = os.path.join(self.folder, "counts.json")
            self.assertTrue(self.counting.DumpJSON(path, self.frame))
            with open(path) as f:
                self.assertEqual(f.read().startswith("/**"), with_session)
            document = json_document(path)
            self.assertEqual([p["color"] for p in document["countingPoints"]], names)
            self.assertEqual([(p["x"], p["y"], p["z"]) for p in document["countingPoints"]],
                             [position for position, _ in placed])
            counts = {entry["color"]: entry["count"] for entry in document["countingList"]}
            self.assertEqual(counts["Green"], 1)
            self.assertEqual(len(document["countingList"]), 8)  # 0 to 6 and the eraser

    def test_files_written_by_python_are_imported(self):
        # Voxel coordinates about the volume's centre in a frame counting in voxels.
        frame = dorvask.CoordinateFrame((0.5, 0.5, 2.0), (100, 100, 20))
        frame.SetUnits(dorvask.CoordinateFrame.Voxels)
        path = os.path.join(self.folder, "python.csv")
        with open(path, "w", newline="") as f:
            writer = csv.writer(f)
            writer.writerow(["color", "x", "y", "z"])
            writer.writerow(["Blue", 10, -20.5, 3])
            writer.writerow(["4", 1e1, 0, -9.75])
            writer.writerow(["Blue", "a", 0, 0])      # left out, with its reason
            writer.writerow(["Cyan", 1, 2])           # left out
            writer.writerow(["Cyan", 1000, 2, 3])     # outside the volume
        self.assertTrue(self.counting.IngestCSV(path, frame))
        self.assertIn("Line 4 of the counting CSV file was left out", self.log.text())
        loaded = dorvask.CountingPointManager()
        loaded.InjectDB(self.db)
        self.assertEqual([(tuple(p.position), p.color) for p in loaded.GetCountPointList()],
                         [((5.0, -10.25, 6.0), 5), ((5.0, 0.0, -19.5), 4)])
        self.assertEqual(self.db.GetRawValue("default::countUniqueID"), struct.pack("<i", 2))

        path = os.path.join(self.folder, "python.json")
        with open(path, "w") as f:
            json.dump({"countingPoints": [{"color": "Violet", "x": 2, "y": 4, "z": 1},
                                          {"color": 2, "x": -2, "y": 0, "z": 0},
                                          {"color": "Violet", "x": [1], "y": 0, "z": 0}]}, f)
        self.assertTrue(self.counting.IngestJSON(path, frame))
        loaded.InjectDB(self.db)
        self.assertEqual([(tuple(p.position), p.color) for p in loaded.GetCountPointList()],
                         [((1.0, 2.0, 2.0), 6), ((-1.0, 0.0, 0.0), 2)])
        with open(path, "w") as f:
            f.write("[1, 2, 3]")
        self.assertFalse(self.counting.IngestJSON(path, frame))
        loaded.InjectDB(self.db)
        self.assertEqual(loaded.GetTotalCount(), 2)

    def regions(self, points, box_min, box_max):
        proofreader = dorvask.CountProofreader()
        proofreader.SetBox(box_min, box_max)
        proofreader.BuildRegions(dorvask.Vec3Vector([dorvask.vec3(*map(float, p)) for p in points]))
        return proofreader

    def test_region_counts_are_histogramdd(self):
        rng = np.random.default_rng(5)
        for case in range(12):
            box_min = rng.uniform(-100, 100, 3).astype(np.float32)
            box_max = (box_min + rng.uniform(0.5, 200, 3)).astype(np.float32)
            n = int(rng.integers(101, 3000))
            if case % 3 == 2:   # clustered: most points in a tenth of the box
                centre = box_min + (box_max - box_min) * 0.3
                points = centre + rng.normal(0, 0.05, (n, 3)) * (box_max - box_min)
                points = np.clip(points, box_min, box_max)
            else:
                points = rng.uniform(box_min, box_max, (n, 3))
            points = points.astype(np.float32)
            proofreader = self.regions(points, tuple(box_min), tuple(box_max))
            grid = tuple(proofreader.GetRegionGrid())
            edges = [np.linspace(float(box_min[a]), float(box_max[a]), grid[a] + 1) for a in range(3)]
            histogram, _ = np.histogramdd(points.astype(np.float64), bins=edges)
            counts = dict(proofreader.GetRegionCounts())
            self.assertEqual(proofreader.GetTotalRegions(), grid[0] * grid[1] * grid[2])
            for (x, y, z), expected in np.ndenumerate(histogram):
                self.assertEqual(counts[x + grid[0] * (y + grid[1] * z)], int(expected), (case, x, y, z))
            self.assertLessEqual(histogram.max(), 100)

    def test_statistics_are_numpys_with_students_t(self):
        rng = np.random.default_rng(6)
        points = rng.uniform(0, 10, (12000, 3)).astype(np.float32)
        for visits in (5, 29, 30, 35):
            proofreader = self.regions(points, (0, 0, 0), (10, 10, 10))
            total = proofreader.GetTotalRegions()
            self.assertGreater(total, 40)
            proofreader.SetStride(1)
            proofreader.Start()
            start = proofreader.GetCurrentRegion()
            for i in range(visits):
                if i:
                    self.assertTrue(proofreader.NextRegion())
                proofreader.RecordAddition(i % 3 == 0)
                proofreader.Update(1.0, None)
            visited = list(proofreader.GetVisitedRegions())
            self.assertEqual(visited, list(range(start, start + visits)))
            counts = dict(proofreader.GetRegionCounts())
            values = np.array([counts[r] for r in visited], dtype=np.float64)
            mean, deviation, margin = proofreader.ComputeStatistics()
            t = stats.t.ppf(0.975, visits - 1) if visits < 30 else 1.96
            expected_margin = np.sqrt((total - visits) / (total - 1)) * values.std() / np.sqrt(visits) * t
            self.assertAlmostEqual(mean, values.mean(), places=4)
            self.assertAlmostEqual(deviation, values.std(ddof=0), places=4)
            self.assertAlmostEqual(margin / expected_margin, 1.0, places=5)
            self.assertAlmostEqual(dorvask.CountProofreader.ConfidenceFactor(visits), t, places=6)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
