// Tracking from the C# host: point traces over a store of their own with a position between
// frames and a CSV export read back by the host, and onion series with their shared hash and
// a CSV export imported again.
using System;
using System.IO;
using System.Linq;

static class TrackingHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        DBAccessor db = DBAccessor.Open(Path.Combine(folder, "tracking"), true);
        var frame = new CoordinateFrame(new vec3(1.0f, 1.0f, 1.0f), new vec3(64.0f, 64.0f, 64.0f));

        var traces = new PointTraceManager();
        traces.InjectDB(db);
        traces.InsertPoint(1, 10, new vec3(0.0f, 0.0f, 0.0f));
        traces.InsertPoint(1, 20, new vec3(10.0f, 0.0f, 0.0f));
        BoolVec3Pair between = traces.GetPositionAtFrame(1, 15);
        check(!between.first && Math.Abs(between.second.x - 5.0f) < 1e-6f,
              "a trace is interpolated between its recorded frames");
        string traceCsv = Path.Combine(folder, "traces.csv");
        check(PointTraceManager.ExportTraceCSV(db, traceCsv, frame) &&
                  File.ReadAllLines(traceCsv).SequenceEqual(new[] {
                      "series,frame,x,y,z", "Orange,10,0.000000,0.000000,0.000000",
                      "Orange,20,10.000000,0.000000,0.000000" }),
              "the trace CSV is the host's to read");

        var onion = new OnionTrackingManager();
        onion.InjectDB(db);
        onion.CreatePointSeries(0, new vec3(1.0f, 2.0f, 3.0f), new ivec3(17, 34, 51));
        check(onion.GetMultiTrackingHash().Length == 64 && onion.GetNextID() == 2,
              "an onion series is made and its payload hashed");
        string onionCsv = Path.Combine(folder, "onion.csv");
        check(onion.DumpCSV(onionCsv, frame) &&
                  File.ReadAllLines(onionCsv)[1] == "1,#112233,0,1.000000,2.000000,3.000000",
              "the onion CSV keeps a colour outside the palette");
        File.AppendAllText(onionCsv, "4,Cyan,2,0,0,0\n");
        check(OnionTrackingManager.ImportOnionSeriesCSV(db, onionCsv, frame, -1),
              "the onion CSV is imported again");
        onion.InjectDB(db);
        check(onion.DoesMapContainID(1) && onion.DoesMapContainID(4), "both series are stored");
        onion.Dispose();
        traces.Dispose();
    }
}
