// Skeleton files from the C# host: SWC files imported into a project through its handle
// (a missing one refused while the project keeps its skeleton), exported again as SWC
// rows, tables and a HOC morphology that NEURON's nrniv loads with every section, and the
// skeleton manager's own file operations.
using System;
using System.Diagnostics;
using System.IO;
using System.Linq;

static class SkeletonFilesHost
{
    static Project MakeProject(string folder)
    {
        Project made = libVeltrin.CreateProject(folder, "cells", false);
        made.Init(DataType.UINT8, Channels.SingleChannel, new ivec3(32, 32, 32), 1, 0);
        made.AddBlock(Raster.ConstructEmpty(Raster.DataType.R8, new ivec3(32, 32, 32)), 0, 0,
                      new MemoryReservation(), false);
        made.Wait();
        made.FinilizeConversion();
        string path = made.GetPathToVegFile();
        made.Close();
        made.Dispose();
        return libVeltrin.OpenProject(path);
    }

    // The number of sections NEURON finds in the file, -1 when it does not load it.
    static int NeuronSections(string hoc)
    {
        string driver = hoc + ".driver.hoc";
        File.WriteAllText(driver, "load_file(\"" + hoc + "\")\nn = 0\nforall n += 1\n" +
                                  "printf(\"SECTIONS %d\\n\", n)\nquit()\n");
        var start = new ProcessStartInfo("/usr/bin/nrniv", "-nobanner " + driver)
        {
            RedirectStandardOutput = true,
            RedirectStandardError = true,
            UseShellExecute = false,
        };
        using (Process neuron = Process.Start(start))
        {
            string output = neuron.StandardOutput.ReadToEnd() + neuron.StandardError.ReadToEnd();
            if (!neuron.WaitForExit(120000) || neuron.ExitCode != 0 || output.Contains("error"))
                return -1;
            string line = output.Split('\n').FirstOrDefault(l => l.StartsWith("SECTIONS "));
            return line == null ? -1 : int.Parse(line.Substring(9));
        }
    }

    public static void Check(string folder, Action<bool, string> check)
    {
        string root = Path.Combine(folder, "skeletonfiles");
        Directory.CreateDirectory(root);
        Project project = MakeProject(root);
        string cell = Path.Combine(root, "cell.swc");
        // A Y: the trunk 1-2 and two branches from 2.
        File.WriteAllText(cell, "# a Y\n1 1 0 0 0 1 -1\n2 3 3 4 0 0.5 1\n3 3 3 4 3 0.5 2\n4 4 3 7 0 0.5 2\n");
        var paths = new StringVector();
        paths.Add(cell);
        check(project.ImportSkeletonSWC("default", paths), "an SWC file is imported into the project");

        string swc = Path.Combine(root, "out.swc");
        check(project.ExportSkeletonSWC("default", swc) &&
                  File.ReadAllLines(Path.Combine(root, "out00000.swc")).SkipWhile(l => l.StartsWith("#") || l == "")
                      .SequenceEqual(new[] { "1 1 0 0 0 1 -1", "2 3 3 4 0 0.5 1", "3 3 3 4 3 0.5 2", "4 4 3 7 0 0.5 2" }),
              "the skeleton is exported as SWC rows");
        check(project.ExportAdjacencyListCSV("default", Path.Combine(root, "y.csv")) &&
                  File.ReadAllText(Path.Combine(root, "y_adjacency.csv")) ==
                      "Node ID, Adjacent Node IDs\n2, 3\n3, 2, 4, 5\n4, 3\n5, 3\n",
              "the neighbour table of the skeleton");
        string hoc = Path.Combine(root, "y.hoc");
        check(project.ExportSkeletonHOC("default", hoc) && File.ReadAllText(hoc).Contains("create sections[4]"),
              "the skeleton is exported as HOC");
        if (File.Exists("/usr/bin/nrniv"))
            check(NeuronSections(hoc) == 4, "NEURON loads the HOC export with its four sections, the soma one of them");

        // A missing file among the paths: refused, the stored skeleton stays.
        paths.Add(Path.Combine(root, "missing.swc"));
        check(!project.ImportSkeletonSWC("default", paths), "an import with a missing file is refused");
        var skeleton = new SWCManager();
        skeleton.InjectDB(project.GetDBAccessor());
        check(skeleton.GetVertex(4).radius == 0.5f, "the project keeps its skeleton");

        // The manager's own operations with the project's frame.
        CoordinateFrame frame = libVeltrin.GetSkeletonCoordinateFrame(project);
        var hocs = new StringVector();
        hocs.Add(hoc);
        check(skeleton.IngestHOCs(hocs, "cells", frame) && skeleton.GetVertex(3).radius == 1.0f &&
                  skeleton.DumpCSV(Path.Combine(root, "again.csv"), frame) &&
                  File.ReadAllLines(Path.Combine(root, "again (0).csv")).Length == 5,
              "the HOC file comes back as the same four points");
        string json = Path.Combine(root, "n.json");
        File.WriteAllText(json, "{\"neurons\": [{\"soma\": {\"x\": 5900, \"y\": 4000, \"z\": 6800}}]}");
        check(skeleton.ImportDragAndDroppedDizodEziruJSON(json) && skeleton.GetVertex(0).radius == 22.0f,
              "DizodEziru neurons replace the skeleton in memory");
        skeleton.Dispose();
        project.Close();
        project.Dispose();
    }
}
