// Measurements from the C# host: a manager over a store of its own, its lists, a CSV
// export read back by the host and imported again, picking and the scale bar handle.
using System;
using System.IO;
using System.Linq;

static class MeasuringHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        DBAccessor db = DBAccessor.Open(Path.Combine(folder, "measuring"), true);
        var measuring = new MeasuringToolManager();
        measuring.InjectDB(db);
        var points = new Vec3Vector();
        points.Add(new vec3(0.0f, 0.0f, 0.0f));
        points.Add(new vec3(3.0f, 4.0f, 0.0f));
        measuring.AddDistanceMeasurement(points, new FloatVector());
        measuring.AddAngleMeasurement(new vec3(1.0f, 0.0f, 0.0f), new vec3(0.0f, 0.0f, 0.0f),
                                      new vec3(2.0f, 0.0f, 0.0f));
        AnchorVectorVector chains = measuring.GetDistanceMeasurements();
        check(chains.Count == 1 && Math.Abs(chains[0][1].cumulativeLength - 5.0f) < 1e-5f &&
                  measuring.GetAngleMeasurements()[0].angle == 0.0f,
              "measurements reach the host, collinear legs as 0 degrees");
        string csv = Path.Combine(folder, "measurements.csv");
        var frame = new CoordinateFrame(new vec3(1.0f, 1.0f, 1.0f), new vec3(64.0f, 64.0f, 64.0f));
        check(measuring.DumpCSV(csv, frame) &&
                  File.ReadAllLines(csv).SequenceEqual(new[] {
                      "x1,y1,z1,...,xn,yn,zn", "0.000000,0.000000,0.000000,3.000000,4.000000,0.000000," }),
              "the measurement CSV is the host's to read");
        File.AppendAllText(csv, "1,oops,3,4,5,6\n1,1,1,2,2,2\n");
        // An empty line is no measurement: the stored one and the readable line.
        check(measuring.IngestCSV(csv, frame) && measuring.GetDistanceMeasurements().Count == 2,
              "a line that cannot be read is left out and the rest is stored");
        MeasurementHover hover = measuring.FindHover(new vec3(2.0f, 2.005f, 2.0f), true);
        check(hover.kind == 1 && hover.measurement == 1 && hover.anchor == 1, "picking reaches the host");
        InteractiveCuboidDualTransformation bar = measuring.GetScaleBar();
        check(bar != null && bar.IsScalable(), "the scale bar is a box handle");
        measuring.Dispose();
    }
}
