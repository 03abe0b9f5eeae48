// Automatic counting and block selection from the C# host: the climbers' merge on its own
// and the octree's block numbering; an open project's block selector and a count run at
// once, which ends with its bar closed and can be dropped.
using System;
using System.Collections.Generic;
using System.Linq;

static class AutoCountingHost
{
    public static void Check(Action<bool, string> check)
    {
        using (var climber = new PeakClimber(new vec3(1.0f, 1.0f, 1.0f), new vec3(3.0f, 3.0f, 3.0f)))
        {
            check(Math.Abs(climber.MergeRadius() - 3.0f) < 1e-6f, "the merge radius is the kernel's");
            var points = new Vec3Vector();
            for (int i = 0; i < 5; ++i)
                points.Add(new vec3(10.0f, 20.0f, 30.0f));
            points.Add(new vec3(40.0f, 0.0f, 0.0f));
            points.Add(new vec3(43.0f, 0.0f, 0.0f));
            List<vec3> merged = climber.MergePoints(points).OrderBy(p => p.x).ToList();
            check(merged.Count == 2 && merged[0].x == 10.0f && merged[0].y == 20.0f &&
                      merged[0].z == 30.0f && Math.Abs(merged[1].x - 41.5f) < 1e-4f,
                  "identical and overlapping end points become one cell each");
            check(Math.Abs(climber.GetProgress() - 1.0f) < 1e-5f, "a merge ends the climb");
            ivec3 spacing = PeakClimber.Spacing(new vec3(10.0f, 10.0f, 10.0f), new vec3(4.0f, 4.0f, 4.0f));
            check(spacing.x == 2 && spacing.y == 2 && spacing.z == 2, "the seed spacing");
        }
        ivec3 coordinates = BlockSelector.BlockCoordinates(2, 8, 1);
        check(BlockSelector.BlockIndex(new ivec3(1, 0, 0), 8, 1) == 1 && coordinates.x == 1 &&
                  coordinates.y == 0 && coordinates.z == 0,
              "the selector numbers the octree's blocks");
    }

    // The project is open and streamed; update runs one frame of the engine.
    public static void CheckProject(VoxelProject project, Action update, Action<bool, string> check)
    {
        BlockSelector selector = project.GetBlockSelector();
        check(selector != null, "the project's block selector reaches the host");
        if (selector != null)
        {
            check(selector.GetLevel() == project.GetProjectFile().GetPyramidHeight(),
                  "the selector starts at the finest level");
            selector.SetLevel(0);
            check(selector.GetSelectedBlocks().Count == 0 && !selector.HasSelection(),
                  "nothing is selected at first");
            selector.SelectAll();
            check(selector.GetSelectedBlocks().SequenceEqual(new ulong[] { 0 }),
                  "all of level 0 is the root");
            selector.SelectNone();
            selector.SetMenuRefreshFlags(0x0100);
            BoolPair flags = selector.GetMenuRefreshFlags();
            check(!flags.first && flags.second, "the menus' refresh flags");
        }

        // A count at once of the streamed blocks: it ends, its bar closed, and is dropped.
        project.TiledConvolution(false);
        AutoCounter counter = project.GetAutoCounter();
        check(counter != null, "the project's auto counter reaches the host");
        for (int frame = 0; frame < 100 && counter != null && counter.GetProgress() < 1.0f; ++frame)
            update();
        check(counter != null && counter.GetProgress() == 1.0f && project.AreClimbersDone(),
              "a count at once ends");
        project.ResetAutoCounter();
        check(project.GetAutoCounter() == null, "a finished count is dropped");
    }
}
