"""Labels as hosts reach them: a manager over a project's store, its records checked byte
by byte against struct.pack, a label-text CSV written by Python's csv module, and the
placed labels of a reopened store."""
import csv
import os
import struct

import dorvask
from bindingtest import BindingTest


class LabelsTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.load_default_settings()
        self.db = self.open_store((0.5, 0.5, 2.0))

    def test_imported_texts_and_placed_labels_survive_reopening(self):
        path = os.path.join(self.folder, "labels.csv")
        with open(path, "w", newline="", encoding="utf-8") as f:
            csv.writer(f).writerows([["Nucleus", " Golgi "], ["Nucleus"], ["Zelle\u00e4"]])
        self.assertTrue(dorvask.LabelManager.ImportLabelsCSV(self.db, path))
        self.assertFalse(dorvask.LabelManager.ImportLabelsCSV(self.db, path + ".absent"))

        labels = dorvask.LabelManager()
        labels.InjectDB(self.db)
        # A manager without a project offers no texts to place, but keeps the records.
        self.assertEqual(labels.GetAvailableLabelsSize(), 0)
        labels.LoadLabels(dorvask.StringVector(["Nucleus", "Golgi", "Zelle\u00e4"]))
        self.assertEqual(list(labels.GetAvailableLabels()), ["Nucleus", "Golgi", "Zelle\u00e4"])
        labels.SetCurrentLabelIndex(0)
        labels.PlaceLabel((1, 2, 3), 0.25)
        labels.SwitchToPreviousLabel()
        self.assertEqual(labels.GetCurrentLabelIndex(), 2)
        labels.PlaceLabel((-1, 0, 4), 1.0)

        self.assertEqual(
            self.db.GetRawValue("default::labelInstancesScaled::"
                                "Nucleus2.000000_4.000000_1.500000_scale:0.250000"),
            struct.pack("<3fi7sf", 2.0, 4.0, 1.5, 7, b"Nucleus", 0.25))

        again = dorvask.LabelManager()
        again.InjectDB(self.db)
        placed = {p.text: p for p in again.GetPlacedLabels()}
        self.assertEqual(sorted(placed), ["Nucleus", "Zelle\u00e4"])
        self.assertEqual(tuple(placed["Nucleus"].position), (1.0, 2.0, 3.0))
        self.assertEqual(placed["Nucleus"].scale, 0.25)

        nearest = again.GetNearestLabel((-1.0, 0.01, 4.0), None)
        self.assertEqual(nearest.text, "Zelle\u00e4")
        old = dorvask.vec3(*tuple(nearest.position))
        again.MoveLabel(nearest.position, (-2, 0, 4))
        again.SaveMovedLabel(nearest, old)
        again.DeleteLabel(placed["Nucleus"])
        final = dorvask.LabelManager()
        final.InjectDB(self.db)
        self.assertEqual([(p.text, tuple(p.position)) for p in final.GetPlacedLabels()],
                         [("Zelle\u00e4", (-2.0, 0.0, 4.0))])
        final.ClearLabels()
        final.InjectDB(self.db)
        self.assertEqual(len(final.GetPlacedLabels()), 0)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
