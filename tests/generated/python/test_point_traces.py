"""Point traces as hosts reach them: a manager over a project's store with its records
checked byte by byte, positions between frames beside numpy.interp, and the trace files
read back by Python's csv and json and written by them."""
import csv
import json
import os
import struct

import numpy as np

import dorvask
from bindingtest import BindingTest


class PointTracesTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.load_default_settings()
        self.db = self.open_store((0.5, 0.5, 2.0))
        self.traces = dorvask.PointTraceManager()
        self.traces.InjectDB(self.db)
        self.frame = dorvask.CoordinateFrame((0.5, 0.5, 2.0), (100, 100, 20))

    def test_record_bytes_and_positions_beside_numpy(self):
        self.traces.InsertPoint(5, 10, (1, 2, 4))
        self.traces.InsertPoint(5, 20, (3, -2, 8))
        self.assertEqual(self.db.GetRawValue("default::tracking::Blue"),
                         struct.pack("<i4si", 4, b"Blue", 2) +
                         struct.pack("<I3f", 10, 2, 4, 2) + struct.pack("<I3f", 20, 6, -4, 4))
        frames = np.array([10, 20], dtype=np.float64)
        xs = np.array([[1, 2, 4], [3, -2, 8]], dtype=np.float64)
        for query in (0, 10, 13, 17, 20, 30):
            recorded, position = self.traces.GetPositionAtFrame(5, query)
            self.assertEqual(recorded, query <= 10 or query >= 20)
            expected = [np.interp(query, frames, xs[:, axis]) for axis in range(3)]
            np.testing.assert_allclose(tuple(position), expected, rtol=1e-6, atol=1e-6)
        self.assertEqual(dorvask.PointTraceManager.GetIDNameByColor("Eraser"), 7)
        self.assertEqual(dorvask.PointTraceManager.GetIDNameByColor("red"), -1)
        nearest = self.traces.GetNearestPoint((3, -2, 7))
        self.assertEqual((nearest.frame, nearest.index), (20, 5))
        again = dorvask.PointTraceManager()
        again.InjectDB(self.db)
        points = again.GetTraces()[5].pointMap
        self.assertEqual(sorted(points.keys()), [10, 20])
        self.assertEqual(tuple(points[20]), (3.0, -2.0, 8.0))

    def test_files_read_and_written_by_python(self):
        self.traces.InsertPoint(0, 1, (1, 2, 4))
        self.traces.InsertPoint(6, 3, (-1, 0.5, 2))
        path = os.path.join(self.folder, "t.csv")
        self.assertTrue(dorvask.PointTraceManager.ExportTraceCSV(self.db, path, self.frame))
        with open(path, newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["series", "frame", "x", "y", "z"])
        self.assertEqual(rows[1:], [["Red", "1", "1.000000", "2.000000", "4.000000"],
                                    ["Violet", "3", "-1.000000", "0.500000", "2.000000"]])
        path = os.path.join(self.folder, "t.json")
        self.assertTrue(self.traces.DumpJSON(path, self.frame))
        with open(path) as f:
            document = json.load(f)
        self.assertEqual(sorted(document["traceList"]),
                         ["Blue", "Cyan", "Green", "Orange", "Red", "Violet", "Yellow"])
        self.assertEqual(document["traceList"]["Red"], [{"frame": 1, "x": 1, "y": 2, "z": 4}])

        # Files Python writes come back in the same frame; a damaged one changes nothing.
        document["traceList"]["Green"] = [{"frame": 7, "x": 0.5, "y": 1, "z": 2}]
        with open(path, "w") as f:
            json.dump(document, f)
        self.assertTrue(dorvask.PointTraceManager.ImportTraceJSON(self.db, path, self.frame))
        self.traces.InjectDB(self.db)
        self.assertEqual(tuple(self.traces.GetTraces()[3].pointMap[7]), (0.5, 1.0, 2.0))
        with open(path, "w") as f:
            f.write("{not json")
        self.assertFalse(self.traces.IngestJSON(path, self.frame))
        self.assertIn("Error parsing json file", self.log.text())

        path = os.path.join(self.folder, "in.csv")
        with open(path, "w", newline="") as f:
            writer = csv.writer(f)
            writer.writerow(["series", "frame", "x", "y", "z"])
            writer.writerow(["Cyan", 2, 1, 1, 2])
            writer.writerow(["Eraser", 2, 1, 1, 2])
        self.assertTrue(self.traces.IngestCSV(path, self.frame))
        self.traces.InjectDB(self.db)
        self.assertEqual(tuple(self.traces.GetTraces()[4].pointMap[2]), (1.0, 1.0, 2.0))
        self.assertEqual(len(self.traces.GetTraces()[3].pointMap), 0)
        self.assertIn("names no trace", self.log.text())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
