"""The region-of-interest manager as hosts reach it: the box, stored regions kept in a
metadata store and read back, and the undo stack of mask id pairs (no project, no GL
context needed)."""
import os

import dorvask
from bindingtest import BindingTest


class RoiManagerTest(BindingTest):
    def test_box_is_ordered_and_measured(self):
        roi = dorvask.ROIManager(None, False)
        roi.SetRoiBB(dorvask.vec3(5, 1, 1), (1, 5, 7))
        self.assertEqual(tuple(roi.GetMin()), (1, 1, 1))
        self.assertEqual(tuple(roi.GetMax()), (5, 5, 7))
        self.assertEqual(tuple(roi.GetROIDimensions()), (4, 4, 6))
        self.assertTrue(roi.GetShowRoi())
        roi.SetShowRoi(False)
        self.assertTrue(roi.IsRoiValid())
        self.assertEqual(dorvask.ROIManager.ConvertROIDataSizeToString(1500), "1.50  KB")

    def test_stored_regions_come_back_from_the_store(self):
        db = dorvask.DBAccessor.Open(os.path.join(self.folder, "meta"), True)
        self.assertTrue(db.IsOpen())
        roi = dorvask.ROIManager(None, False)
        roi.InjectDB(db)
        roi.SaveRoiMeta()  # no box yet: nothing stored
        self.assertEqual(roi.GetROICount(), 0)
        roi.SetRoiBB((1, 2, 3), (4, 5, 6))
        roi.SaveRoiMeta()
        roi.SaveRoiMeta(True)
        roi.SaveRoiMeta()

        again = dorvask.ROIManager(None, False)
        again.InjectDB(db)
        regions = again.GetRoiList()
        self.assertIsInstance(regions, dorvask.RoiMetaList)
        self.assertEqual([r.id for r in regions], [1, 2, -1])
        self.assertEqual(tuple(regions[0].bb[0]), (1, 2, 3))
        self.assertEqual(tuple(regions[2].bb[1]), (4, 5, 6))
        again.EraseROI(2, False)
        self.assertEqual([r.id for r in again.GetRoiList()], [1, -1])
        self.assertFalse(db.Exists("default::roiMeta::2"))

    def test_undo_pairs(self):
        roi = dorvask.ROIManager(None, False)
        self.assertEqual(tuple(roi.PopUndoIdPair()), (0, 0))
        for pair in [(0, 5), (3, 3), (2, 7), (2, 7), (4, 9)]:
            roi.PushUndoIdPair(pair)
        self.assertEqual(tuple(roi.PopUndoIdPair()), (4, 9))
        self.assertEqual(tuple(roi.PopUndoIdPair()), (2, 7))
        self.assertEqual(tuple(roi.PopUndoIdPair()), (0, 0))
        roi.PushUndoIdPair(dorvask.uvec2(1, 2))
        roi.ClearUndoIdPairs()
        self.assertEqual(tuple(roi.PopUndoIdPair()), (0, 0))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
