"""The ray caster as hosts reach it: a caster of their own fed with the profiles of a
flat layer measures its thickness; the units in every spelling of micrometres and the
derived quantities without NaN; the site records of a pending cast."""
import math

import dorvask
from bindingtest import BindingTest


def profiles(rays, steps, first, last):
    """Per ray and step: intensity 100 from step first to last, one sample each."""
    sums = dorvask.FloatVectorVector()
    counts = dorvask.FloatVectorVector()
    for _ in range(rays):
        sums.append(dorvask.FloatVector([100.0 if first <= s <= last else 0.0
                                         for s in range(steps)]))
        counts.append(dorvask.FloatVector([1.0] * steps))
    return sums, counts


class RayCasterTest(BindingTest):
    def test_a_flat_layer_is_measured_and_kept_as_a_site(self):
        caster = dorvask.RayCaster()
        frame = dorvask.mat4()
        caster.SetFrame(frame)
        self.assertEqual(caster.GetRaysPerSide().x, 3.0)
        caster.SetRaysPerSideFromVoxelSize(dorvask.vec3(0.1, 0.1, 0.1))
        self.assertEqual(caster.GetRaysPerSide().x, 16.0)
        sums, counts = profiles(16, 32, 8, 23)
        caster.ProcessRayProfiles(sums, counts, counts)
        self.assertTrue(caster.IsProfileValid())
        self.assertEqual(len(caster.GetRayGrid()), 16)
        caster.DetectSurfaces()
        measurement = caster.GetMeasurement()
        # 15 steps of 2/32 between the centres of the first and last step of material.
        self.assertAlmostEqual(measurement.averageThickness, 15 * 2 / 32, places=5)
        self.assertAlmostEqual(caster.GetAverageNormal().y, -1.0, places=5)
        self.assertEqual(len(caster.GetRayResults()), 16)
        caster.SetPendingSite(True)
        caster.StoreSiteResult()
        results = caster.GetSiteResults()
        self.assertEqual(len(results), 1)
        self.assertAlmostEqual(results[0].averageThickness, 15 * 2 / 32, places=5)
        self.assertEqual(caster.GetSiteCount(), 1)
        self.assertFalse(caster.IsProfileValid())
        caster.AddSite(frame)
        self.assertEqual(caster.GetSiteLabelCount(), 1)
        self.assertTrue(caster.GetSiteLabelText(0).startswith("Average Thickness: 0.937500"))
        caster.ClearSites()
        self.assertEqual(len(caster.GetSiteResults()), 0)

    def test_units_and_quantities(self):
        for spelling in ("\u03bcm", "\u00b5m", "um"):
            self.assertEqual(dorvask.ParseRayCasterUnit(spelling), dorvask.RayCasterUnit_Micrometre)
        micrometre = dorvask.RayCasterUnit_Micrometre
        self.assertEqual(dorvask.VoxelVolumeFactor(micrometre), 1e-12)
        self.assertEqual(dorvask.LengthFactor(dorvask.RayCasterUnit_Centimetre), 10000.0)
        self.assertEqual(dorvask.AreaFactor(dorvask.RayCasterUnit_Unknown), 1.0)
        sample = dorvask.RayCasterSampleData()
        sample.unit = micrometre
        sample.unitVoxels = 1000.0
        sample.totalGray = 5000.0
        sample.sampleWeight = 2.0
        q = dorvask.DeriveRayCasterQuantities(sample, 400, 10, 2500, 0.5, 3, 0.25)
        self.assertAlmostEqual(q.basisWeight, 2.0)
        self.assertAlmostEqual(q.capacity, 3 * 0.25 / 2.0)
        empty = dorvask.DeriveRayCasterQuantities(dorvask.RayCasterSampleData(), 0, 0, 0, 0, 0, 0)
        for value in (empty.basisWeight, empty.density, empty.capacity, empty.layerMass):
            self.assertFalse(math.isnan(value))
            self.assertEqual(value, 0.0)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
