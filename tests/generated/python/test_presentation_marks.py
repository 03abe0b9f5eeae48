"""Arrows, boxes, cut-plane colours and the head slab as hosts reach them: managers over a
project's store with the decoration records checked byte by byte against struct, picking,
deletion and clearing, the colours of the cut-plane slots and the slab's switches."""
import struct

import dorvask
from bindingtest import BindingTest

WHITE = (255, 255, 255, 255)


class PresentationMarksTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.load_default_settings()
        self.db = self.open_store((2.0, 2.0, 4.0))

    def test_arrows_and_boxes_are_stored_picked_and_deleted(self):
        decorations = dorvask.DecoratorToolManager()
        decorations.InjectDB(self.db)
        decorations.PushArrow((2, 2, 4, 1), (4, 4, 8, 1), 0.05, (10, 20, 30, 255))
        decorations.PushBox((4, -2, 8, 0), (-2, 6, 0, 7), 0.02, (1, 2, 3, 4))
        f32 = lambda x: struct.unpack("<f", struct.pack("<f", x))[0]
        self.assertEqual(
            self.db.GetRawValue("default::arrowDecorations::0"),
            struct.pack("<4f4f2f4i4i3fi", 1, 1, 1, 1, 2, 2, 2, 1, 0, 1, 10, 20, 30, 255, *WHITE,
                        f32(3 ** 0.5), f32(0.001), f32(0.05), 0))
        self.assertEqual(
            self.db.GetRawValue("default::boxDecorations::0"),
            struct.pack("<4f4f4i4ifi", -1, -1, 0, 1, 2, 3, 2, 1, 1, 2, 3, 4, *WHITE, f32(0.02), 0))
        self.assertEqual(self.db.GetRawValue("default::m_next_arrow_id"), struct.pack("<i", 1))

        arrows = decorations.GetArrowContainer()
        self.assertIsInstance(arrows, dorvask.ArrowList)
        self.assertEqual(tuple(arrows[0].b), (4.0, 4.0, 8.0, 1.0))
        self.assertAlmostEqual(arrows[0].length, 24 ** 0.5, places=5)
        boxes = decorations.GetBoxContainer()
        self.assertIsInstance(boxes, dorvask.BoxList)
        self.assertEqual(tuple(boxes[0].min), (-2.0, -2.0, 0.0, 1.0))

        # A point on the shaft selects the arrow, one beside it does not.
        decorations.SelectArrow((3, 3.1, 6, 1))
        self.assertFalse(decorations.GetArrowContainer()[0].isSelected)
        decorations.SelectArrow((3, 3, 6, 1))
        self.assertTrue(decorations.GetArrowContainer()[0].isSelected)
        decorations.DeleteSelectedArrows()
        self.assertEqual(len(decorations.GetArrowContainer()), 0)
        self.assertEqual(self.db.GetRawValue("default::arrowDecorations::0"), b"")
        self.assertEqual(decorations.GetNextArrowId(), 1)

        decorations.SelectBox((4, 6, 8, 1))  # a corner counts
        decorations.Update(None, 0.016)  # hosts draw nothing; the selection ends
        self.assertFalse(decorations.GetBoxContainer()[0].isSelected)
        decorations.ClearBoxes()
        self.assertEqual(decorations.GetNextBoxId(), 0)

        reopened = dorvask.DecoratorToolManager()
        reopened.InjectDB(self.db)
        self.assertEqual(len(reopened.GetArrowContainer()), 0)
        self.assertEqual(len(reopened.GetBoxContainer()), 0)
        self.assertTrue(reopened.GetIsShowingDecorations())

    def test_cut_plane_colours_and_the_slab(self):
        self.db.PutRaw("default::cutPlanesColorList",
                       struct.pack("<i", 2) + struct.pack("<8f", 1, 2, 3, 4, 5, 6, 7, 8))
        colours = dorvask.CutPlaneManager()
        self.assertEqual(tuple(colours.GetColor(9)), (127.0, 0.0, 255.0, 255.0))
        colours.InjectDB(self.db)
        self.assertEqual(tuple(colours.GetColor(1)), (5.0, 6.0, 7.0, 8.0))
        # The slots the short list lacks keep their defaults.
        self.assertEqual(tuple(colours.GetColor(2)), (255.0, 153.0, 51.0, 255.0))
        colours.MoveColorToBack(0)
        self.assertEqual(tuple(colours.GetColor(9)), (1.0, 2.0, 3.0, 4.0))
        self.assertEqual(tuple(colours.GetAreMenusDirty()), (True, True))
        colours.SetAreMenusDirty((False, True))
        self.assertEqual(tuple(colours.GetAreMenusDirty()), (False, True))

        slab = dorvask.HeadSlabManager()
        self.assertFalse(slab.GetIsEnabled())
        slab.SetIsEnabled(True)
        slab.SetIsRightHand(True)
        self.assertTrue(slab.GetIsEnabled() and slab.GetIsRightHand())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
