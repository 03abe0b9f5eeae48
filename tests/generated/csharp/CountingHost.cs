// Counting points from the C# host: the palette, a manager over a store of its own, its
// records, a CSV export read back by the host and imported again, the proofreading grid
// of a small count, and mesh-review markers with their undo.
using System;
using System.IO;
using System.Linq;

static class CountingHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        check(libVeltrin.GetAnnotationColorName(7) == "Eraser" &&
                  libVeltrin.GetAnnotationColorIndex("Violet") == 6 &&
                  libVeltrin.GetOnionColorByName("Unknown") == 8,
              "the annotation palette answers the host");

        DBAccessor db = DBAccessor.Open(Path.Combine(folder, "counting"), true);
        var counting = new CountingPointManager();
        counting.InjectDB(db);
        counting.InsertPoint(new vec3(1.0f, 2.0f, 3.0f), 3);
        counting.InsertPoint(new vec3(-4.0f, 0.5f, 0.0f), 5);
        ColorPointVector points = counting.GetCountPointList();
        check(points.Count == 2 && points[1].color == 5 && points[1].uniqueID == 1 &&
                  counting.GetCountMap()[3] == 1 && counting.GetTotalCount() == 2,
              "counting points reach the host");
        string csv = Path.Combine(folder, "counts.csv");
        var frame = new CoordinateFrame(new vec3(1.0f, 1.0f, 1.0f), new vec3(64.0f, 64.0f, 64.0f));
        check(counting.DumpCSV(csv, frame) &&
                  File.ReadAllLines(csv).SequenceEqual(new[] {
                      "color,x,y,z", "Green,1.000000,2.000000,3.000000", "Blue,-4.000000,0.500000,0.000000" }),
              "the counting CSV is the host's to read");
        File.AppendAllText(csv, "Red,1,oops,3\nOrange,7,7,7\n");
        check(counting.IngestCSV(csv, frame), "the host's CSV is imported");
        var again = new CountingPointManager();
        again.InjectDB(db);
        check(again.GetTotalCount() == 3 && again.GetCountPointList()[2].color == 1,
              "a line that cannot be read is left out and the rest is stored");

        var proofreader = new CountProofreader();
        proofreader.SetBox(new vec3(0.0f, 0.0f, 0.0f), new vec3(1.0f, 1.0f, 1.0f));
        var cloud = new Vec3Vector();
        for (int i = 0; i < 150; ++i)
            cloud.Add(new vec3((i % 10) / 10.0f, (i % 7) / 7.0f, (i % 3) / 3.0f));
        proofreader.BuildRegions(cloud);
        check(proofreader.GetTotalRegions() == 8 && proofreader.GetRegionCounts().Values.Sum() == 150,
              "the proofreading grid reaches the host");
        proofreader.Dispose();

        var review = new MeshReviewPointManager();
        var cell = new MeshTag();
        cell.name = "cell";
        review.AddPoint(new vec3(1.0f, 2.0f, 3.0f), 2, cell);
        review.EndStroke(cell);
        check(review.GetPoints(cell).Count == 1 && review.GetColorByID(7).x == 250 &&
                  review.DumpJSONText().Contains("\"label\" : \"cell\""),
              "mesh-review markers reach the host");
        review.Undo(cell);
        check(review.GetPoints(cell).Count == 0, "a stroke is undone");
        review.Dispose();
        again.Dispose();
        counting.Dispose();
        db.Close();
    }
}
