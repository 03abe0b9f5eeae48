"""Masks and statistics as hosts reach them: the renderer's edit state, the stroke
record and the octree driver's statistics requests (no GL context needed)."""

import dorvask
from bindingtest import BindingTest


class MaskEditStateTest(BindingTest):
    def test_brush_probe_and_volume_size(self):
        dvr = dorvask.DenseVoxelRenderer()
        dvr.SetMaskVolumeSize(dorvask.ivec3(5, 8, 9))
        size = dvr.GetMaskVolumeSize()
        self.assertEqual((size.x, size.y, size.z), (8, 8, 12))
        dvr.SetBrush(dorvask.vec3(1, 2, 3), 4.0, False, 1)
        self.assertTrue(dvr.GetIsMaskEditPending())
        dvr.RequestProbe(dorvask.vec3(0, 0, 0), 2.0, 2)
        self.assertTrue(dvr.GetIsProbeRequested())
        dvr.RequestClearMaskID(7)
        self.assertEqual(dvr.GetMaskIDToClear(), 7)
        dvr.SetIdPairMode(False)
        self.assertEqual(dvr.GetMaskIDToClear(), 0)
        stroke = dorvask.MaskStroke()
        stroke.flags = 0x40000 + 12
        stroke.radius = 2.5
        dvr.QueueStroke(stroke)
        self.assertTrue(dvr.HasQueuedStrokes())
        dvr.ClearStrokeQueue()
        self.assertFalse(dvr.HasQueuedStrokes())


class StatisticsRequestTest(BindingTest):
    def test_requests_keep_their_rules(self):
        driver = dorvask.OctreeDriver()
        driver.SetAutoWindowSaturatedPercentage(dorvask.vec2(0.7, 0.5))
        p = driver.GetAutoWindowSaturatedPercentage()
        self.assertAlmostEqual(p.x, 0.5)
        self.assertAlmostEqual(p.y, 0.5)
        driver.SetCreateHistogram(True, 1)
        driver.SetCreateHistogram(True, 3)
        self.assertEqual(driver.GetHistogramMode(), 1)
        driver.SetCalculateColoc(True)
        self.assertTrue(driver.GetCalculateColoc())
        self.assertEqual(driver.GetMaskedVolumeByID(42), 0.0)
        self.assertEqual(list(driver.GetMaskedTags()), [])
        self.assertFalse(driver.GetIsHistogramReady())
        self.assertEqual(driver.GetMaskID(), 1)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
