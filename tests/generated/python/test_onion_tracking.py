"""Onion tracking as hosts reach it: a manager over a project's store with its records
checked byte by byte, the shared payload and its hash beside hashlib over bytes written
with struct, and the CSV file read back by Python's csv and written by it."""
import csv
import hashlib
import os
import struct

import dorvask
from bindingtest import BindingTest


class OnionTrackingTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.load_default_settings()
        self.db = self.open_store((0.5, 0.5, 2.0))
        self.onion = dorvask.OnionTrackingManager()
        self.onion.InjectDB(self.db)
        self.frame = dorvask.CoordinateFrame((0.5, 0.5, 2.0), (100, 100, 20))

    def test_records_payload_and_hash(self):
        self.onion.CreatePointSeries(2, (1, 2, 4), dorvask.GetOnionColorValue(3))
        self.onion.CreatePointSeries(0, (-1, 0.5, 8), (12, 34, 56))
        self.assertEqual(self.db.GetRawValue("default::multiTracking::1"),
                         struct.pack("<3ii", 0, 240, 15, 1) + struct.pack("<i3f", 2, 2, 4, 2))
        payload = struct.pack("<i", 2)
        payload += struct.pack("<i3ii", 1, 0, 240, 15, 1) + struct.pack("<i3f", 2, 1, 2, 4)
        payload += struct.pack("<i3ii", 2, 12, 34, 56, 1) + struct.pack("<i3f", 0, -1, 0.5, 8)
        self.assertEqual(dorvask.OnionTrackingManager.EncodePayload(self.onion.GetSeries()),
                         payload)
        self.assertEqual(self.onion.GetMultiTrackingHash(), hashlib.sha256(payload).hexdigest())
        self.assertEqual(dorvask.OnionTrackingManager.HashOf(payload),
                         hashlib.sha256(payload).hexdigest())

        handle = self.onion.GetCurrentGrabHandle()
        self.assertIsInstance(handle, dorvask.InteractiveObject)
        self.assertEqual(self.onion.GetSeriesID(handle), 2)
        self.assertEqual(self.onion.GetNextID(), 3)
        again = dorvask.OnionTrackingManager()
        again.InjectDB(self.db)
        series = again.GetSeries()
        self.assertEqual(sorted(series.keys()), [1, 2])
        self.assertEqual(tuple(series[2].m_framePositions[0]), (-1.0, 0.5, 8.0))
        self.assertTrue(again.RemovePointFromSeries(0, series[2].m_grabHandle))
        self.assertFalse(again.DoesMapContainID(2))
        self.assertEqual(self.db.GetRawValue("default::multiTracking::2"), b"")

    def test_csv_read_and_written_by_python(self):
        self.onion.CreatePointSeries(1, (1, 2, 4), dorvask.GetOnionColorValue(0))
        self.onion.CreatePointSeries(0, (0.5, 0, 2), (17, 34, 51))
        path = os.path.join(self.folder, "o.csv")
        self.assertTrue(dorvask.OnionTrackingManager.ExportOnionSeriesCSV(self.db, path,
                                                                          self.frame))
        with open(path, newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows, [["SERIES", "COLOR", "FRAME", "X", "Y", "Z"],
                                ["1", "Red", "1", "1.000000", "2.000000", "4.000000"],
                                ["2", "#112233", "0", "0.500000", "0.000000", "2.000000"]])
        with open(path, "w", newline="") as f:
            writer = csv.writer(f)
            writer.writerow(["SERIES", "COLOR", "FRAME", "X", "Y", "Z"])
            writer.writerow([7, "Cyan", 3, 1, 1, 2])
            writer.writerow([7, "Red", 4, 2, 2, 4])
        self.assertTrue(dorvask.OnionTrackingManager.ImportOnionSeriesCSV(self.db, path,
                                                                          self.frame))
        self.onion.InjectDB(self.db)
        series = self.onion.GetSeries()
        self.assertEqual(list(series.keys()), [7])
        self.assertEqual(tuple(series[7].m_color), tuple(dorvask.GetOnionColorValue(4)))
        self.assertEqual(tuple(series[7].m_framePositions[4]), (2.0, 2.0, 4.0))
        with open(path, "w") as f:
            f.write("1,Red,3,1,2,3,\n")
        self.assertFalse(self.onion.IngestCSV(path, self.frame))
        self.assertIn("Invalid number of fields in line 1", self.log.text())
        self.assertEqual(len(self.onion.GetSeries()), 1)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
