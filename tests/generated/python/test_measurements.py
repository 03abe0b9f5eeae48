"""Measurements as hosts reach them: a manager over a project's store with its records
checked byte by byte, picking and deletion, the scale bar handle, and the measurement
files read back by Python's csv and json and written by them in two frames."""
import csv
import json
import math
import os
import struct

import dorvask
from bindingtest import BindingTest


def points(*coordinates):
    """A list of points as the manager takes it."""
    return dorvask.Vec3Vector([dorvask.vec3(*map(float, p)) for p in coordinates])


class MeasurementsTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.load_default_settings()
        self.db = self.open_store((0.5, 0.5, 2.0))
        self.measuring = dorvask.MeasuringToolManager()
        self.measuring.InjectDB(self.db)
        # A volume of 100 x 100 x 20 voxels in centred physical coordinates.
        self.frame = dorvask.CoordinateFrame((0.5, 0.5, 2.0), (100, 100, 20))

    def test_records_byte_by_byte_and_a_reopened_store(self):
        self.measuring.AddDistanceMeasurement(points((0, 0, 0), (3, 4, 0)), [0, 5])
        self.measuring.AddAngleMeasurement((1, 0, 0), (0, 0, 0), (-1, 0, 0))
        self.assertEqual(self.db.GetRawValue("default::distanceMeasurements::1::2"),
                         struct.pack("<5f", 6.0, 8.0, 0.0, 5.0, 5.0))
        self.assertEqual(self.db.GetRawValue("default::numberOfMeasurements"),
                         struct.pack("<i", 1))
        # Opposite legs are 180 degrees, not NaN.
        self.assertEqual(self.db.GetRawValue("default::angleMeasurements::1"),
                         struct.pack("<10f", 0, 0, 0, 2, 0, 0, -2, 0, 0, 180.0))
        again = dorvask.MeasuringToolManager()
        again.InjectDB(self.db)
        chains = again.GetDistanceMeasurements()
        self.assertEqual(len(chains), 1)
        self.assertIsInstance(chains[0][1], dorvask.Anchor)
        self.assertEqual(tuple(chains[0][1].position), (3.0, 4.0, 0.0))
        self.assertAlmostEqual(chains[0][1].cumulativeLength, 5.0, places=5)
        self.assertEqual(again.GetAngleMeasurements()[0].angle, 180.0)
        self.assertEqual(dorvask.MeasuringToolManager.ComputeAngle((1, 1, 1), (0, 0, 0), (2, 2, 2)),
                         0.0)

    def test_picking_and_deleting(self):
        self.measuring.AddDistanceMeasurement(points((0, 0, 0), (1, 0, 0)), [])
        self.measuring.AddDistanceMeasurement(points((5, 0, 0), (6, 0, 0)), [])
        hover = self.measuring.FindHover((5.004, 0, 0), False)
        self.assertEqual((hover.kind, hover.measurement, hover.anchor), (1, 1, 0))
        self.assertTrue(self.measuring.GetHoverActive())
        self.measuring.DeleteHoveredMeasurement(False)
        self.assertEqual(len(self.measuring.GetDistanceMeasurements()), 1)
        self.assertEqual(self.measuring.GetHover(False).kind, 0)
        self.assertEqual(self.db.GetRawValue("default::numberOfMeasurements"),
                         struct.pack("<i", 1))
        self.assertEqual(self.measuring.FindHover((3, 3, 3), True).kind, 0)

    def test_the_scale_bar_is_a_box_handle(self):
        bar = self.measuring.GetScaleBar()
        self.assertIsInstance(bar, dorvask.InteractiveCuboidDualTransformation)
        self.assertIsInstance(bar, dorvask.InteractiveBox)
        bar.m_secondScale = 2.0
        bar.m_secondPosition = dorvask.vec3(1, 2, 3)
        matrix = bar.GetSecondModelMatrix()
        self.assertEqual(matrix.Get(3, 0), 1.0)
        self.assertEqual(matrix.Get(0, 0), 2.0)
        # A store-only manager knows no project to snap against.
        self.measuring.ResetScaleBar()
        self.assertEqual(self.measuring.GetScaleBarText(), "")
        handle = dorvask.InteractivePointDualTransformation(7)
        self.assertEqual(handle.index, 7)
        self.assertAlmostEqual(handle.GetRadius(), 0.1, places=6)

    def test_files_read_and_written_by_python(self):
        self.measuring.AddDistanceMeasurement(points((1, 2, 4), (4, 6, 4), (4, 6, 0)), [])
        self.measuring.AddAngleMeasurement((1, 0, 0), (0, 0, 0), (0, 1, 0))
        corner = dorvask.CoordinateFrame((0.5, 0.5, 2.0), (100, 100, 20))
        corner.SetOrigin(dorvask.CoordinateFrame.BottomLeft)
        corner.SetUnits(dorvask.CoordinateFrame.Voxels)
        path = os.path.join(self.folder, "m.csv")
        self.assertTrue(self.measuring.DumpCSV(path, corner))
        with open(path, newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["x1", "y1", "z1", "...", "xn", "yn", "zn"])
        self.assertEqual([float(v) for v in rows[1][:6]], [52, 54, 12, 58, 62, 12])
        self.assertEqual(rows[1][-1], "")

        path = os.path.join(self.folder, "m.json")
        self.assertTrue(dorvask.MeasuringToolManager.ExportMeasurementJSON(self.db, path, corner))
        with open(path) as f:
            document = json.load(f)
        self.assertEqual(sorted(document), ["angles", "measurements"])
        self.assertAlmostEqual(document["measurements"][0]["length"], 10.0 + 2.0, places=4)
        self.assertAlmostEqual(document["angles"][0]["angle"], 90.0, places=4)

        # Files written by Python come back through the same frame.
        document["measurements"].append({"anchors": [{"x": 50, "y": 50, "z": 10},
                                                     {"x": 60, "y": 50, "z": 10}]})
        with open(path, "w") as f:
            json.dump(document, f)
        self.assertTrue(dorvask.MeasuringToolManager.ImportMeasurementJSON(self.db, path, corner))
        self.measuring.InjectDB(self.db)
        chains = self.measuring.GetDistanceMeasurements()
        self.assertEqual(len(chains), 2)
        self.assertEqual(tuple(chains[1][1].position), (5.0, 0.0, 0.0))
        self.assertAlmostEqual(chains[1][1].cumulativeLength, 5.0, places=5)
        with open(path, "w") as f:
            f.write("{not json")
        self.assertFalse(dorvask.MeasuringToolManager.ImportMeasurementJSON(self.db, path, corner))
        self.assertIn("Error parsing json file", self.log.text())

        path = os.path.join(self.folder, "in.csv")
        with open(path, "w", newline="") as f:
            writer = csv.writer(f)
            writer.writerow(["x1", "y1", "z1"])
            writer.writerow([0, 0, 0, 3, 4, 0])
            writer.writerow(["a", 1, 2, 3, 4, 5])
        self.assertTrue(self.measuring.IngestCSV(path, self.frame))
        chains = self.measuring.GetDistanceMeasurements()
        # The text after the last line break is no measurement.
        self.assertEqual([len(chain) for chain in chains], [2])
        self.assertTrue(math.isclose(chains[0][1].cumulativeLength, 5.0))
        self.assertIn("not a number", self.log.text())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
