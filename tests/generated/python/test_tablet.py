"""The hand-held tablet's histogram tab in the running engine: its bars are the fractions of
the project's voxels in each intensity, as NumPy counts them, on the tab's log curve."""
import os
import unittest

import numpy

import dorvask
from bindingtest import EngineTest


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class TabletHistogramTest(EngineTest):
    def test_the_bars_are_numpys_histogram_of_the_project(self):
        rng = numpy.random.default_rng(7)
        # A skewed distribution: most voxels dark, a bright tail, a few saturated.
        volume = numpy.clip(rng.gamma(2.0, 25.0, (32, 32, 32)), 0, 255).astype(numpy.uint8)
        volume[:2] = 255
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        driver.BringForeground()
        app = driver.GetApp()
        core = app.GetCore()
        self.assertTrue(app.OpenProjectByPath(self.write_volume_project("noise", volume, dorvask.UINT8)))
        voxels = self.run_until_streamed(driver, core)

        tablet = core.GetTablet()
        tablet.SetOpen(True)
        tablet.SetTab("Histogram")
        voxels.CreateHistogram()
        bars = []
        for _ in range(200):
            driver.Update()
            bars = tablet.GetHistogram()
            if any(bar.x > 0 for bar in bars):
                break
        self.assertEqual(len(bars), 256)
        shown = numpy.array([bar.x for bar in bars], numpy.float64)
        counts = numpy.bincount(volume.ravel(), minlength=256).astype(numpy.float64)
        # The bars show the fractions on a log curve, so that the tail stays visible.
        expected = numpy.log2(100.0 * counts / counts.sum() + 1.0) / numpy.log2(101.0)
        numpy.testing.assert_allclose(shown, expected, atol=1e-5)
        # The other channels of a one-channel project stay empty.
        self.assertEqual(max(max(bar.y, bar.z, bar.w) for bar in bars), 0.0)
        del driver


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
