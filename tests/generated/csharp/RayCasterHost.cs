// The ray caster from the C# host: a caster of its own fed with the profiles of a flat
// layer measures its thickness and keeps it as a site; the units in every spelling of
// micrometres and the derived quantities without NaN; and an open project's caster, cast
// through the volume renderer's pass by the frames, or refused a frame without volume.
using System;
using System.Collections.Generic;

static class RayCasterHost
{
    // Per ray and step: intensity 100 from step first to last, one sample each.
    static void Profiles(int rays, int steps, int first, int last, out FloatVectorVector sums,
                         out FloatVectorVector counts)
    {
        sums = new FloatVectorVector();
        counts = new FloatVectorVector();
        for (int r = 0; r < rays; ++r)
        {
            var sum = new FloatVector();
            var count = new FloatVector();
            for (int s = 0; s < steps; ++s)
            {
                sum.Add(s >= first && s <= last ? 100.0f : 0.0f);
                count.Add(1.0f);
            }
            sums.Add(sum);
            counts.Add(count);
        }
    }

    public static void Check(Action<bool, string> check)
    {
        using (var caster = new RayCaster())
        {
            var frame = new mat4();
            caster.SetFrame(frame);
            check(caster.GetRaysPerSide().x == 3.0f, "a new ray caster casts 3 rays per side");
            caster.SetRaysPerSideFromVoxelSize(new vec3(0.1f, 0.1f, 0.1f));
            check(caster.GetRaysPerSide().x == 16.0f, "the rays follow the voxel size");
            FloatVectorVector sums, counts;
            Profiles(16, 32, 8, 23, out sums, out counts);
            caster.ProcessRayProfiles(sums, counts, counts);
            check(caster.IsProfileValid() && caster.GetRayGrid().Count == 16,
                  "the host's profiles are taken");
            caster.DetectSurfaces();
            RayCasterMeasurement measurement = caster.GetMeasurement();
            // 15 steps of 2/32 between the centres of the first and last step of material.
            check(Math.Abs(measurement.averageThickness - 15 * 2 / 32.0f) < 1e-5f &&
                      Math.Abs(caster.GetAverageNormal().y + 1.0f) < 1e-5f &&
                      caster.GetRayResults().Count == 16,
                  "a flat layer is measured along its normal");
            caster.SetPendingSite(true);
            caster.StoreSiteResult();
            RayCasterSiteResultMap results = caster.GetSiteResults();
            check(results.Count == 1 && caster.GetSiteCount() == 1 && !caster.IsProfileValid(),
                  "the measurement is kept as a site");
            foreach (KeyValuePair<int, RayCasterSiteResult> site in results)
                check(Math.Abs(site.Value.averageThickness - 15 * 2 / 32.0f) < 1e-5f,
                      "the site keeps its thickness");
            caster.AddSite(frame);
            check(caster.GetSiteLabelCount() == 1 &&
                      caster.GetSiteLabelText(0).StartsWith("Average Thickness: 0.937500"),
                  "the site's label reaches the host");
            caster.ClearSites();
            check(caster.GetSiteResults().Count == 0, "the sites are cleared");
        }

        foreach (string spelling in new[] { "\u03bcm", "\u00b5m", "um" })
            check(libVeltrin.ParseRayCasterUnit(spelling) == RayCasterUnit.Micrometre,
                  "micrometres spelt " + spelling);
        check(libVeltrin.VoxelVolumeFactor(RayCasterUnit.Micrometre) == 1e-12 &&
                  libVeltrin.LengthFactor(RayCasterUnit.Centimetre) == 10000.0 &&
                  libVeltrin.AreaFactor(RayCasterUnit.Unknown) == 1.0,
              "the unit factors reach the host");
        var sample = new RayCasterSampleData();
        sample.unit = RayCasterUnit.Micrometre;
        sample.unitVoxels = 1000.0;
        sample.totalGray = 5000.0;
        sample.sampleWeight = 2.0;
        RayCasterQuantities q = libVeltrin.DeriveRayCasterQuantities(sample, 400, 10, 2500, 0.5, 3, 0.25);
        check(Math.Abs(q.basisWeight - 2.0) < 1e-9 && Math.Abs(q.capacity - 3 * 0.25 / 2.0) < 1e-9,
              "the derived quantities of a site");
        RayCasterQuantities empty =
            libVeltrin.DeriveRayCasterQuantities(new RayCasterSampleData(), 0, 0, 0, 0, 0, 0);
        check(empty.basisWeight == 0.0 && empty.density == 0.0 && empty.capacity == 0.0 &&
                  empty.layerMass == 0.0,
              "an empty sample derives zeros, not NaN");
    }

    // The project is open and streamed; update runs one frame of the engine.
    public static void CheckProject(VoxelProject project, Action update, Func<string> log,
                                    Action<bool, string> check)
    {
        RayCaster caster = project.GetRayCaster();
        check(caster != null, "the project's ray caster reaches the host");
        if (caster == null)
            return;
        OctreeDriver octree = project.GetOctree();
        // A frame without volume: the pass is refused with its reason.
        var none = new mat4();
        for (int c = 0; c < 4; ++c)
            none.Set(c, c, 0.0f);
        caster.SetFrame(none);
        octree.SetGetIntenVsDis(true);
        for (int frame = 0; frame < 20 && octree.GetGetIntenVsDis(); ++frame)
            update();
        check(!octree.GetGetIntenVsDis() && !caster.IsProfileValid() &&
                  log().Contains("encloses no volume"),
              "a frame without volume is refused with its reason");

        // A frame inside the stack, its rays down through the rows: the pass delivers one
        // profile per ray of the grid the voxel size asks for, widened by the median filter's
        // margin.
        var inside = new mat4();
        inside.Set(0, 0, 8.0f);
        inside.Set(1, 1, 5.0f);
        inside.Set(2, 2, 1.5f);
        caster.SetFrame(inside);
        octree.SetGetIntenVsDis(true);
        for (int frame = 0; frame < 100 && octree.GetGetIntenVsDis(); ++frame)
            update();
        vec2 rays = caster.GetRaysPerSide();
        check(!octree.GetGetIntenVsDis() && caster.IsProfileValid() &&
                  caster.GetRayProfiles().Count == (int)(rays.x * rays.y) && rays.x > 3.0f,
              "the project's cast delivers a profile per ray");
        // Analysed, the rays the median filter's margin added are cut off again: 0.8 rays
        // per voxel across the frame's 16 voxels.
        caster.DetectSurfaces();
        check(caster.GetRayResults().Count == 13 * 13, "the analysis gives back the frame's grid");
    }
}
