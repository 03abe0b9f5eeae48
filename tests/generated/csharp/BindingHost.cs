// A small host in C#, as the application is one: it loads libVeltrin through the
// generated classes, installs a log sink, opens a reader, converts it into a
// project and reads a block of that project back; it also checks how null
// arguments and the engine's exceptions reach it. Exit code 0 when every check
// held; otherwise the failed checks are printed.
//
//   BindingHost.exe [folder of the configuration defaults (the repository's data/)
//                    [the build's resource archive data.qe]]
using System;
using System.Collections.Generic;
using System.IO;
using System.Text;
using System.Threading;

class RecordingSink : LogSink
{
    private readonly List<string> m_texts = new List<string>();
    private readonly HashSet<int> m_threads = new HashSet<int>();

    public override void Write(string text)
    {
        lock (m_texts)
        {
            m_texts.Add(text);
            m_threads.Add(Thread.CurrentThread.ManagedThreadId);
        }
    }

    public List<string> Texts()
    {
        lock (m_texts)
        {
            return new List<string>(m_texts);
        }
    }

    public int ThreadCount()
    {
        lock (m_texts)
        {
            return m_threads.Count;
        }
    }
}

class CountingCallback : CSharpCallback
{
    public int Calls;
    public override void PerformVoidCallback()
    {
        Interlocked.Increment(ref Calls);
    }
}

class ThrowingCallback : CSharpCallback
{
    public int Calls;
    public override void PerformVoidCallback()
    {
        Calls++;
        throw new InvalidOperationException("host callback failed on purpose");
    }
}

static class BindingHost
{
    static int s_failures;

    static void Check(bool condition, string what)
    {
        if (!condition)
        {
            s_failures++;
            Console.WriteLine("FAILED: " + what);
        }
    }

    // Runs action and checks that it raises T with exactly the message expected
    // (for argument exceptions, the message before the parameter line).
    static void Expect<T>(Action action, string message, string what) where T : Exception
    {
        try
        {
            action();
            Check(false, what + ": no exception");
        }
        catch (T e)
        {
            string first = e.Message.Split('\n')[0].TrimEnd('\r');
            Check(message == null || first == message, what + ": message '" + first + "'");
        }
        catch (Exception e)
        {
            Check(false, what + ": " + e.GetType().Name + " " + e.Message);
        }
    }

    // A 24-bit BMP of grey values, rows stored bottom-up.
    static void WriteBmp(string path, int width, int height, Func<int, int, byte> grey)
    {
        int stride = (width * 3 + 3) & ~3;
        int pixels = stride * height;
        using (var writer = new BinaryWriter(File.Create(path)))
        {
            writer.Write((byte)'B');
            writer.Write((byte)'M');
            foreach (int field in new[] { 54 + pixels, 0, 54, 40, width, height })
            {
                writer.Write(field);
            }
            writer.Write((short)1);
            writer.Write((short)24);
            foreach (int field in new[] { 0, pixels, 2835, 2835, 0, 0 })
            {
                writer.Write(field);
            }
            for (int y = height - 1; y >= 0; --y)
            {
                for (int x = 0; x < width; ++x)
                {
                    byte v = grey(x, y);
                    writer.Write(new[] { v, v, v });
                }
                for (int pad = width * 3; pad < stride; ++pad)
                {
                    writer.Write((byte)0);
                }
            }
        }
    }

    static byte[] Voxels(Raster raster)
    {
        var bytes = new byte[raster.CopyVoxels(null, 0)];
        raster.CopyVoxels(bytes, (ulong)bytes.Length);
        return bytes;
    }

    static void CheckLogging(RecordingSink sink)
    {
        libVeltrin.Print(2, "host says 100%");
        List<string> texts = sink.Texts();
        Check(texts.Contains("E: host says 100%\n"),
              "Print reaches the sink as one line of prefix, plain text and line feed");
        Check(libVeltrin.LoggingFunc != null, "the raw sink is set while a sink is installed");
    }

    static void CheckArgumentErrors()
    {
        Expect<ArgumentNullException>(() => libVeltrin.OpenTIFF(null), "null string",
                                      "null string argument");
        Expect<ArgumentNullException>(() => new Raster().Crop(null, new ivec3(1, 1, 1)),
                                      "glm::ivec3 const & type is null", "null glm reference");
        Expect<ArgumentNullException>(() => libVeltrin.SLIC(new Raster(), new Raster(), null, 1, 1),
                                      "glm::vec3 const & type is null", "null glm::vec3");
        Expect<ArgumentNullException>(() => libVeltrin.PrintFunc("%d", null),
                                      "Attempt to dereference null va_list", "null va_list");
        Expect<ArgumentNullException>(() => libVeltrin.OpenDICOMs(null),
                                      "Attempt to dereference null std::vector< std::string >",
                                      "null list by value");
        Expect<ArgumentNullException>(() => libVeltrin.OpenEmptyReader().SetIncludedChannels(null),
                                      "std::vector< int > const & type is null",
                                      "null list by reference");
        Expect<ArgumentNullException>(() => ConfigManager.SetVariableChangedCallback(null),
                                      "std::function< void () > const & type is null",
                                      "null callback");
        Expect<ArgumentNullException>(() => new OctreeDriver().ReduceCacheByIDs(null),
                                      "std::set< uint64_t > const & type is null",
                                      "null set of block IDs");
        var keep = new UInt64Set { 1UL, 7UL, 1UL };
        Check(keep.Count == 2 && keep.Contains(7UL), "a set of block IDs");
        new OctreeDriver().ReduceCacheByIDs(keep);
        Expect<IOException>(() => FileSystem.MkDir("/nonexistent-veltrin/a/b"), null,
                            "an engine exception becomes a host exception");
        Expect<ArgumentOutOfRangeException>(() => { var unused = new StringVector()[3]; }, null,
                                            "container index out of range");
    }

    // An element handed to a tree belongs to the tree: disposing the host's object (or the
    // collector finalising it) must not destroy it under its parent, and the object stays
    // usable; an element removed from the tree belongs to the host again.
    static void CheckGuiTreeOwnership()
    {
        var root = new GuiElement();
        var child = new Slider("volume", "");
        child.SetName("volume");
        root.AddChild(child);
        var handle = new GuiElement();
        var multi = new MultiSlider("stops", "");
        multi.AddValue(handle, 0.5f);
        root.AddChild(multi);
        child.SetRange(0, 10);
        child.SetValue(4);
        child.Dispose();
        handle.Dispose();
        GuiElement found = root.FindChild("volume");
        Check(found != null && found.GetName() == "volume" && root.GetChildCount() == 2 &&
                  multi.GetChildCount() == 1,
              "children handed to a tree outlive the host's objects");
        GuiElement removed = root.RemoveChildByName("volume");
        Check(removed != null && root.GetChildCount() == 1, "a removed child comes back");
        removed.Dispose();
        root.Dispose();
    }

    // SWC text read and written by the host: 64-bit ids, the roots, a cut loop.
    static void CheckSkeletonText(string folder)
    {
        var parser = new Parser();
        var graph = new Graph();
        Check(parser.ReadSWC("#cell\n9007199254740993 1 0.5 1 2 3 -1\n2 3 1 1 1 0.25 9007199254740993\n",
                             graph) &&
                  graph.vertices.Count == 2 && graph.vertices[0].id == 9007199254740993L &&
                  graph.GetRootIDs()[0] == 9007199254740993L && graph.meta[0] == "cell",
              "SWC text reaches the host's graph");
        graph.edges.Add(new Edge(2, 9007199254740993L));
        var generator = new Generator();
        string path = Path.Combine(folder, "cell.swc");
        Check(!generator.WriteToFile(path, graph) && generator.GetErrorMessage() == "Loop detected!\n" &&
                  File.ReadAllText(path) == generator.Write(graph),
              "a loop is cut and reported, the file written whole");
        Check(!parser.ReadSWCFromFile(Path.Combine(folder, "none.swc"), graph) &&
                  parser.GetErrorMessage().Contains("Can not open file"),
              "a missing SWC file is reported");
    }

    // A structure file parsed and described by the host.
    static void CheckMolecules(string folder)
    {
        string path = Path.Combine(folder, "2def.pdb");
        File.WriteAllText(path,
                          "ATOM      1  N   ALA A   1       1.000   2.000   3.000  1.00  0.00           N\n" +
                          "ATOM      2  CA  ALA A   1       1.500   2.500   3.500  1.00  0.00           C\n");
        var parser = new PDBParser();
        PDBMolecule molecule = parser.Parse(path);
        Check(molecule != null && molecule.chains.Count == 1 && molecule.chains[0].atoms.Count == 2 &&
                  molecule.chains[0].atoms[1].GetName() == " CA " && molecule.chains[0].GetId() == "A " &&
                  molecule.chains[0].residues[0].GetName() == "ALA",
              "PDB text reaches the host's molecule");
        Check(!MolecularDownloader.IsValidIdentifier("../2def") && MolecularDownloader.IsValidIdentifier("2def"),
              "identifiers with separators are refused");
        var manager = new PDBManager(null);
        Check(!manager.HasPDBs() && PDBManager.DescribeAtom(molecule.chains[0].atoms[0]).StartsWith("Atom:  N  \nSerial: 1"),
              "a manager without structures describes atoms");
    }

    // A skeleton edited by the host in a metadata store of its own, and loaded again.
    static void CheckSkeletonManager(string folder)
    {
        ConfigManager.SetBoolVariable("demoMode", false);
        ConfigManager.SetBoolVariable("loopControl", false);
        ConfigManager.SetBoolVariable("componentColoring", false);
        var db = DBAccessor.Open(Path.Combine(folder, "skeleton"), true);
        var skeleton = new SWCManager();
        skeleton.InjectDB(db);
        long a = skeleton.InsertPoint(new vec3(1, 2, 3), 0.5f, 1);
        long b = skeleton.InsertPoint(new vec3(4, 2, 3), 0.25f, 3);
        Check(a == 0 && b == 1 && skeleton.InsertEdge(b, a) && !skeleton.InsertEdge(b, 7),
              "skeleton points and an edge are added");
        NearestPointResult near = skeleton.GetNearestPoint(new vec3(3.5f, 2, 3));
        Check(near.id == b && near.radius == 0.25f && near.position.x == 4.0f,
              "the nearest skeleton point");
        var again = new SWCManager();
        again.InjectDB(db);
        Check(again.GetVertex(a).radius == 0.5f && again.GetNearestPoint(new vec3(0, 0, 0)).id == a,
              "the skeleton loads from the store");
        again.DeletePoint(a);
        Check(again.GetVertex(a).radius == 0.000001f && db.Exists("default::swcVertices::1") &&
                  !db.Exists("default::swcVertices::0") && !db.Exists("default::edge::0-1"),
              "a deleted skeleton point leaves the store");
        var node = new SWCManager.ContractedNode();
        Check(node.parentNode == -1 && !node.isVisited && again.GetContractedNodeCount() == 0,
              "a proof-reading node");
        db.Close();

        // Assisted tracing: three helper points in a row, 10 apart, joined within 15.
        var tracer = new SWCManager();
        var nodes = new DoubleVectorVector();
        foreach (double x in new[] { 0.0, 10.0, 20.0 })
            nodes.Add(new DoubleVector(new[] { x, 0.0, 0.0 }));
        tracer.SetHelperNodes(nodes);
        Check(tracer.RecalculateHelperGraph() == 4 && tracer.GetHelperNodeCount() == 3,
              "the helper graph joins neighbours from both ends");
        Check(tracer.ComputeShortestPath(new IntVector(new[] { 0, 2 }), false) &&
                  !tracer.IsTempTraceEmpty(),
              "a shortest path through the helper graph");
        quat turn = libVeltrin.RotationBetweenVectors(new vec3(1, 0, 0), new vec3(0, 1, 0));
        Check(Math.Abs(turn.z - 0.7071068f) < 1e-6f && Math.Abs(turn.w - 0.7071068f) < 1e-6f,
              "the shortest-arc rotation");
    }

    // The engine started, shown and stopped by the host, in a home folder of its own with
    // the build's resource archive in its working folder.
    // Frames pushed into a project converted from `provider` (8-bit, one channel): the
    // bytes are copied during the call and the project opened again holds them. The
    // frames are converted on the engine's pool, whose workers would log into the sink:
    // Mono counts a native thread that once called managed code as its own and, at exit,
    // spins for minutes trying to suspend it while it waits in the pool. So the sink is
    // out while the pool works.
    static void CheckLiveProject(string folder, DataProvider provider, LogSink sink)
    {
        libVeltrin.InstallLogSink(null);
        Project created = libVeltrin.CreateProject(folder, "live", false);
        string path = created.GetPathToVegFile();
        var driver = new ConversionDriver();
        driver.SetInput(provider);
        driver.SetOutput(created);
        driver.Start();
        Check(!driver.HasFailed(), "the live project is converted");
        driver.Dispose();
        created.Close();
        created.Dispose();

        ivec3 size = provider.GetSize();
        Project project = libVeltrin.OpenProject(path);
        var builder = new LiveProjectBuilder(project, null);
        var voxels = new byte[size.x * size.y * size.z];
        for (int i = 0; i < voxels.Length; ++i)
            voxels[i] = (byte)(255 - i % 200);
        var channels = new IntVector();
        channels.Add(0);
        var scale = new mat4(2.0f);
        Check(scale.Get(1, 1) == 2.0f && scale.Get(3, 3) == 2.0f && scale.Get(0, 1) == 0.0f,
              "a matrix is made from its diagonal");
        var columns = new mat4(new vec4(1, 2, 3, 4), new vec4(5, 6, 7, 8), new vec4(9, 10, 11, 12),
                               new vec4(13, 14, 15, 16));
        Check(columns.Get(3, 1) == 14.0f, "a matrix is made from its columns");
        Check(builder.AddDataFrame(voxels, size, 0, channels, new mat4()), "a frame is pushed");
        Array.Clear(voxels, 0, voxels.Length); // the engine has its copy
        Check(!builder.AddDataFrame(new byte[voxels.Length - 1], size, 0, channels, new mat4()),
              "a frame shorter than its size is refused");
        Expect<ArgumentNullException>(() => builder.AddDataFrame(null, size, 0, channels, new mat4()),
                                      null, "a frame without bytes is refused");
        for (int wait = 0; wait < 12000 && builder.IsBusy(); ++wait)
            Thread.Sleep(10);
        Check(!builder.IsBusy(), "the pushed frame is converted");
        builder.Dispose();
        project.Close();
        project.Dispose();

        libVeltrin.InstallLogSink(sink);
        project = libVeltrin.OpenProject(path);
        ivec3 blockSize = project.GetBlockSize();
        byte[] stored = Voxels(project.GetBlockSynchronous(0, 0, new MemoryReservation(), false));
        int x = 7, y = 9, z = 3;
        Check(stored.Length > 0 &&
                  stored[x + blockSize.x * (y + blockSize.y * z)] ==
                      (byte)(255 - (x + size.x * (y + size.y * z)) % 200),
              "the project opened again holds the pushed voxels");
        project.Close();
        project.Dispose();
    }

    // The crash handler as a host installs it; the crash itself is left to the Python
    // host's test, which fails a child process on purpose.
    static void CheckCrashDump(string folder)
    {
        Check(CrashDump.BaseName(folder, "1234", "csharp", 2024, 3, 5, 14, 7) ==
                  folder + "/2024-03-05-(14-07)-1234-csharp",
              "crash names follow date, time, build and version");
        Check(CrashDump.MessageText("x").Contains("\n\nx\n\nPlease send us that file"),
              "the crash message names the files");
        var callback = new CountingCallback();
        using (var first = new CrashDump())
        {
            using (var second = new CrashDump(first))
            {
                second.SetPathForSavingCrashDumps(Path.Combine(folder, "CrashDumps"));
                second.SetBuildNumber("1234", "csharp");
                second.AddPostMortem(libVeltrin.MakeVoidFunction(callback));
            }
            // Installed until no copy is left; no crash, no post-mortem.
            first.AddPostMortem(new VoidFunction());
        }
        Check(callback.Calls == 0 && CrashDump.GetLastCrashName() == "",
              "a crash handler that saw no crash calls nothing");
    }

    static void CheckEngine(RecordingSink sink, string archive, string projectPath)
    {
        if (string.IsNullOrEmpty(Environment.GetEnvironmentVariable("DISPLAY")) || archive == null ||
            !File.Exists(archive))
        {
            Console.WriteLine("The engine's start is not checked: no display or no archive.");
            return;
        }
        string home = Path.Combine(Path.GetTempPath(), "veltrin-csharp-home-" + Guid.NewGuid());
        string work = Path.Combine(home, "work");
        Directory.CreateDirectory(work);
        File.Copy(archive, Path.Combine(work, "data.qe"));
        string previousHome = Environment.GetEnvironmentVariable("HOME");
        string previousFolder = Directory.GetCurrentDirectory();
        Environment.SetEnvironmentVariable("HOME", home);
        Directory.SetCurrentDirectory(work);
        try
        {
            var driver = new ExecutionDriver();
            Check(driver.Initialize(false) == 0, "the engine starts");
            string log = string.Join("", sink.Texts());
            Check(log.Contains("Working directory: ") && log.Contains(" GLSL: "),
                  "the start is logged with the OpenGL version");
            driver.BringForeground();
            driver.Update();
            Check(driver.IsRunningForeground(), "the window is shown");
            Core core = driver.GetApp().GetCore();
            Check(core.GetMonitorLaser() != null && core.GetVolumeLibrary() != null,
                  "the components exist");
            VoiceHost.CheckCore(core, home, Check);
            // A volume project handed to Core, which owns it from then on.
            var project = new VoxelProject(core, false);
            Check(project.GetFrameHzIndexEnd() == 9 && VoxelProject.GetColorNameStr(4) == "light blue",
                  "a volume project answers from its tables");
            core.SetProject(project);
            Check(core.GetProject().ToVoxelProject() != null, "Core holds the volume project");
            core.CloseProjects();

            // The converted stack opened by path, streamed by the frames and rendered off
            // screen.
            var app = driver.GetApp();
            Check(!app.OpenProjectByPath(Path.Combine(work, "missing.veg")), "a missing project is refused");
            Check(app.OpenProjectByPath(projectPath), "the project is opened by path");
            bool streamed = false;
            var started = DateTime.Now;
            while (!streamed && (DateTime.Now - started).TotalSeconds < 120)
            {
                driver.Update();
                BaseProject opened = core.GetProject();
                VoxelProject voxels = opened != null ? opened.ToVoxelProject() : null;
                streamed = voxels != null && !voxels.IsBusy() &&
                           voxels.GetOctree().GetCountOfMissingBlock() == 0;
            }
            Check(streamed, "the frames stream the project");
            Check(core.GetProject().GetProjectName() == "stack", "the project is named by its file stem");
            VoxelProject streamedProject = core.GetProject().ToVoxelProject();
            if (streamed && streamedProject != null)
            {
                RayCasterHost.CheckProject(streamedProject, () => driver.Update(),
                                           () => string.Join("", sink.Texts()), Check);
                AutoCountingHost.CheckProject(streamedProject, () => driver.Update(), Check);
            }
            Raster image = app.OffScreenRender(new ivec2(32, 24), false, 60.0f);
            Check(image.Valid() && image.GetSize().x == 32 && image.GetSize().y == 24 &&
                  Voxels(image).Length == 32 * 24 * 3, "the view is rendered off screen as RGB");
            Check(!app.OffScreenRender(new ivec2(0, 24), false, 60.0f).Valid(),
                  "an empty size is refused");
            core.CloseProjects();
            driver.GetApp().OnKeyPressed(new OnKeyEventRecord { code = (int)InputCode.InputCode_O, action = 2 });
            driver.Close();
            Check(driver.IsGoingToExit(), "the window state is exit");
            driver.Dispose();
        }
        finally
        {
            Directory.SetCurrentDirectory(previousFolder);
            Environment.SetEnvironmentVariable("HOME", previousHome);
            Directory.Delete(home, true);
        }
    }

    static void Main(string[] args)
    {
        string folder = Path.Combine(Path.GetTempPath(), "veltrin-csharp-" + Guid.NewGuid());
        Directory.CreateDirectory(folder);
        var sink = new RecordingSink();
        libVeltrin.InstallLogSink(sink);
        try
        {
            CheckLogging(sink);
            CheckArgumentErrors();
            CheckGuiTreeOwnership();
            CheckSkeletonText(folder);
            CheckMolecules(folder);
            CheckSkeletonManager(folder);
            CheckCrashDump(folder);
            CountingHost.Check(folder, Check);
            DataLibrariesHost.Check(folder, Check);
            MeasuringHost.Check(folder, Check);
            LabelHost.Check(folder, Check);
            TrackingHost.Check(folder, Check);
            SkeletonFilesHost.Check(folder, Check);
            MeshFilesHost.Check(folder, Check);
            ScatterPlotHost.Check(folder, Check);
            DecorationsHost.Check(folder, Check);
            RayCasterHost.Check(Check);
            AutoCountingHost.Check(Check);
            StateSyncHost.Check(folder, Check);
            AudioFilesHost.Check(folder, Check);
            MultiplayerHost.Check(Check);
            CardsHost.Check(folder, Check);
            LearningLibrariesHost.Check(folder, Check);
            StudioShowHost.Check(Check);

            // A reader over four BMP planes of 20 x 12 voxels.
            const int width = 20, height = 12, depth = 4;
            var files = new StringVector();
            for (int z = 0; z < depth; ++z)
            {
                string file = Path.Combine(folder, string.Format("plane_{0:D3}.bmp", z));
                WriteBmp(file, width, height, (x, y) => (byte)(x + 10 * y + 50 * z));
                files.Add(file);
            }
            DataProvider provider = libVeltrin.OpenBMPs(files);
            ivec3 size = provider.GetSize();
            Check(provider.Valid() && size.x == width && size.y == height && size.z == depth,
                  "the reader reports the stack's size");
            Check(provider.GetDataType() == DataType.UINT8, "the reader reports 8-bit voxels");
            byte[] plane = Voxels(provider.ReadBlock(new ivec3(0, 0, 2), new ivec3(width, height, 1), 0));
            Check(plane.Length == width * height && plane[3 + width * 5] == 3 + 50 + 100,
                  "a plane read through the reader");

            CheckLiveProject(folder, provider, sink);

            // Converted into a project, which is then opened and read.
            Project created = libVeltrin.CreateProject(folder, "stack", false);
            Check(created.GetStatus() == ProjectStatus.PS_CREATED, "the project is created");
            string vegPath = created.GetPathToVegFile();
            var driver = new ConversionDriver();
            driver.SetInput(provider);
            driver.SetOutput(created);
            driver.Start();
            Check(!driver.HasFailed() && driver.GetPercentage() == 100.0f, "the conversion succeeds");
            driver.Dispose();
            created.Close();
            created.Dispose();

            Project project = libVeltrin.OpenProject(vegPath);
            Check(project.GetStatus() != ProjectStatus.PS_CLOSED, "the project opens");
            ivec3 dimensions = project.GetUnpaddedImageDimensions();
            Check(dimensions.x == width && dimensions.y == height && dimensions.z == depth,
                  "the project keeps the image size");
            ivec3 blockSize = project.GetBlockSize();
            Raster block = project.GetBlockSynchronous(0, 0, new MemoryReservation(), false);
            Check(block.Valid() && project.GetPyramidHeight() == 0, "the root block is read");
            if (block.Valid() && project.GetPyramidHeight() == 0)
            {
                byte[] voxels = Voxels(block);
                int x = 7, y = 9, z = 3;
                int at = x + blockSize.x * (y + blockSize.y * z);
                Check(voxels[at] == (byte)(x + 10 * y + 50 * z), "a voxel of the block");
            }
            // Mask statistics of a project without a mask file: nothing to measure, and said so.
            var stats = new MaskStatsCalculator(project);
            Check(stats.GetMaskStatisticsStatus() == MaskStatsStatus.NotStarted,
                  "a new calculator has not started");
            stats.SetIsStereology(true);
            Check(!stats.Calculate("default", true, 0) &&
                  stats.GetMaskStatisticsStatus() == MaskStatsStatus.NotStarted,
                  "statistics without mask data are refused");
            Check(!stats.ExportResultsToCSV(Path.Combine(folder, "none.csv")) &&
                  !File.Exists(Path.Combine(folder, "none.csv")), "no records, no file");
            var record = new MaskStat();
            record.maskId = 65535;
            record.voxelCount = 12;
            record.varianceA = 2.5;
            record.voxelPositionsFromCenterSum = new dvec3(1, 2, 3);
            Check(record.maskId == 65535 && record.voxelCount == 12 && record.varianceA == 2.5 &&
                  record.voxelPositionsFromCenterSum.z == 3 && !record.exclude,
                  "a statistics record keeps its fields");
            stats.Dispose();
            // Mask boxes and exports of the same project: no mask file, so zero labels.
            var extractor = new MaskOctreeRasterExtractor(null);
            Raster labels = extractor.GetCustomBlock(project, 0, 0, new vec3(1, 2, 0), new vec3(4, 3, 2));
            Check(labels.Valid() && labels.GetDataType() == Raster.DataType.R16 &&
                  Array.TrueForAll(Voxels(labels), v => v == 0), "a mask box without masks is zero");
            var channels = new IntVector();
            channels.Add(0);
            extractor.ExportTiffFile(project, Path.Combine(folder, "export"), channels, false);
            string lastPlane = Path.Combine(folder, "export", "Image",
                                            string.Format("stack_C-1_Z-{0:D5}.tiff", depth - 1));
            for (int wait = 0; wait < 6000 && !File.Exists(lastPlane); ++wait)
                Thread.Sleep(10);
            Check(File.Exists(lastPlane) &&
                  Directory.GetFiles(Path.Combine(folder, "export", "Image")).Length == depth &&
                  !Directory.Exists(Path.Combine(folder, "export", "Mask")),
                  "an image export writes one file per plane");
            extractor.Dispose();
            var proofLog = new MaskProofLogger();
            Check(!proofLog.LogDelete(3) && !proofLog.IsSessionRunning(),
                  "no deletion is logged outside a session");
            proofLog.Dispose();
            project.Close();
            Check(sink.ThreadCount() >= 1, "the sink was called");

            // The embedded interpreter, started by the host: NumPy (an extension module)
            // loads although libVeltrin was loaded privately.
            Check(libVeltrin.InitThreads() != null, "the embedded interpreter starts");
            SWIGTYPE_p__object array = libVeltrin.GetRasterAsNumpyArray(block);
            Check(array != null, "a block as a NumPy array");
            if (array != null)
            {
                Raster back = libVeltrin.GetRasterFromNumpyArray(array);
                Check(back.GetDataType() == block.GetDataType() && back.GetSize().x == blockSize.x &&
                      back.GetSize().z == blockSize.z, "the array as a raster again");
                byte[] before = Voxels(block), after = Voxels(back);
                Check(before.Length == after.Length && before[100] == after[100],
                      "the voxels survive the round trip");
            }

            // The configuration store's change callback, made from a host object; one that
            // throws is reported and the store goes on.
            if (args.Length > 0)
            {
                libVeltrin.SetSettingsFolder(folder);
                FileSystem.AddResourcesSearchPath(args[0]);
                ConfigManager.Init();
                ConfigManager.LoadConfig();
                var callback = new CountingCallback();
                ConfigManager.SetVariableChangedCallback(libVeltrin.MakeVoidFunction(callback));
                ConfigManager.SetIntVariable("captureFrameRate", 25);
                Check(callback.Calls == 1 && ConfigManager.GetIntVariable("captureFrameRate") == 25,
                      "a setting changed through the store calls the host");
                var throwing = new ThrowingCallback();
                ConfigManager.SetVariableChangedCallback(libVeltrin.MakeVoidFunction(throwing));
                ConfigManager.SetIntVariable("captureFrameRate", 30);
                Check(throwing.Calls == 1 && ConfigManager.GetIntVariable("captureFrameRate") == 30,
                      "a throwing host callback does not stop the store");
                ConfigManager.SetVariableChangedCallback(new VoidFunction());
                OnlineHost.Check(folder, Check);
                libVeltrin.SetSettingsFolder("");
            }

            // Registration and segmentation requests: their refusals reach the host.
            using (var registration = new ElastixRegistration())
            {
                Expect<Exception>(() => registration.AddImageSeries(new StringVector()),
                                  "Cannot read the image series: the series has no file",
                                  "an empty series is refused with its reason");
                var targets = new StringVector();
                targets.Add(Path.Combine(folder, "fixed.tif"));
                Check(!registration.WriteRegisteredFiles(targets) && registration.GetProgress() == 0.0f,
                      "a target count that differs from the series count starts no job");
            }
            Check(!new CTScanOrganSegmenter().CreateTotalSegmentatorMask(
                      Path.Combine(folder, "ct.veg"), new mat4(), new vec4(0.0f, 1.0f, 16.0f, 0.0f)),
                  "the organ segmentation reports its failure");

            CheckEngine(sink, args.Length > 1 ? args[1] : null, vegPath);
        }
        catch (Exception e)
        {
            Check(false, "unexpected " + e);
        }
        finally
        {
            libVeltrin.InstallLogSink(null);
            Check(libVeltrin.LoggingFunc == null, "removing the sink clears the raw sink");
            try
            {
                Directory.Delete(folder, true);
            }
            catch (Exception)
            {
            }
        }
        Console.WriteLine(s_failures == 0 ? "all checks held" : s_failures + " check(s) failed");
        Environment.Exit(s_failures == 0 ? 0 : 1);
    }
}
