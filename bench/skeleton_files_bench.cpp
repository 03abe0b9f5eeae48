// Skeleton files of a million points through a project's entry points:
//   - importing a 1,000,000-row SWC forest (the five tracings python3-bmtk ships, repeated
//     with id offsets) into a project's store, the reading and the one write of two
//     million records included: into an empty store, over the same forest (the former
//     records deleted in the same write), and with the open project's skeleton manager
//     loading the import afterwards;
//   - exporting it as SWC files, one per tree (about 470): the manager's files alone, and
//     the entry point with the manager it loads from the store first;
//   - for scale: the CSV files, the two tables and the HOC morphology of the same forest,
//     and the closing of the project that holds it.
//
// Settings (environment):
//   VE_SKELETON_ROWS  rows of the forest (default 1000000)
//   VE_SKELETON_DIR   where the forest file goes (default /tmp/veltrin-skeleton-<rows>),
//                     made once and reused; the projects go to a folder of their own
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "PeerResults.h"
#include "SkeletonForest.h"

#include "configsettings/ConfigManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/ProjectIO.h"
#include "projectfileio/skeletons/ProjectSkeletonFiles.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

// A finished project of one empty block, open.
ProjectIO::Project MakeProject(const fs::path& folder, const std::string& name)
{
    ProjectIO::Project made = ProjectIO::CreateProject(folder, name, false);
    made.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(64), 1, 0);
    made.AddBlock(Raster::ConstructEmpty(Raster::R8, glm::ivec3(64)), 0, 0, MemoryReservation(),
                  false);
    made.Wait();
    made.FinilizeConversion();
    const fs::path path = made.GetPathToVegFile();
    made.Close();
    return ProjectIO::OpenProject(path);
}

size_t FilesIn(const fs::path& folder, const std::string& extension)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().extension() == extension ? 1 : 0;
    return count;
}

void SkeletonFilesOfAMillionPoints(benchmark::State& state)
{
    const int64_t rows = std::atoll(EnvOr("VE_SKELETON_ROWS", "1000000").c_str());
    const fs::path dir = EnvOr("VE_SKELETON_DIR", "/tmp/veltrin-skeleton-" + std::to_string(rows));
    const fs::path forest = TheForest(rows, dir);
    if (forest.empty())
    {
        state.SkipWithError("python3-bmtk's tracings are missing");
        return;
    }
    for (const char* name : {"demoMode", "loopControl", "componentColoring", "cutSWC"})
        ConfigManager::SetBoolVariable(name, false);
    ConfigManager::SetStringVariable("swcTypes",
                                     "0:undefined;1:soma;2:axon;3:dendrite;4:apical dendrite");
    const fs::path work =
        fs::temp_directory_path() / ("veltrin-skeleton-files-" + std::to_string(::getpid()));

    for (auto _ : state)
    {
        fs::remove_all(work);
        fs::create_directories(work / "out");
        ProjectIO::Project project = MakeProject(work, "forest");

        // Into an empty store, then over the same forest.
        auto start = Clock::now();
        const bool imported = ProjectIO::ImportSkeletonSWC(project, "default", {forest.string()});
        const double importEmpty = Seconds(start);
        start = Clock::now();
        const bool replaced = ProjectIO::ImportSkeletonSWC(project, "default", {forest.string()});
        const double importOver = Seconds(start);
        if (!imported || !replaced)
        {
            state.SkipWithError("the forest did not import");
            return;
        }

        // The manager an open project holds, loaded from the store: it loads the import too.
        SWCManager live;
        start = Clock::now();
        live.InjectDB(project.GetDBAccessor());
        const double load = Seconds(start);
        start = Clock::now();
        ProjectIO::ImportSkeletonSWC(project, "default", {forest.string()});
        const double importLive = Seconds(start);

        const ProjectIO::CoordinateFrame frame = ProjectIO::GetSkeletonCoordinateFrame(project);
        start = Clock::now();
        const bool dumped = live.DumpSWC(work / "out" / "tree.swc", frame, "forest");
        const double dumpSWC = Seconds(start);
        const size_t trees = FilesIn(work / "out", ".swc");
        start = Clock::now();
        const bool exported =
            ProjectIO::ExportSkeletonSWC(project, "default", (work / "out" / "again.swc").string());
        const double exportSWC = Seconds(start);
        if (!dumped || !exported || trees == 0)
        {
            state.SkipWithError("the forest did not export");
            return;
        }
        start = Clock::now();
        live.DumpCSV(work / "out" / "tree.csv", frame);
        const double dumpCSV = Seconds(start);
        start = Clock::now();
        live.DumpPositionsCSV(work / "out" / "positions.csv", frame);
        live.DumpAdjListCSV(work / "out" / "adjacency.csv");
        const double tables = Seconds(start);
        start = Clock::now();
        live.DumpHOC(work / "out" / "forest.hoc", frame, "forest");
        const double hoc = Seconds(start);
        uint64_t swcBytes = 0;
        for (const auto& entry : fs::directory_iterator(work / "out"))
            if (entry.path().extension() == ".swc" &&
                entry.path().filename().string().rfind("tree", 0) == 0)
                swcBytes += entry.file_size();

        state.SetIterationTime(importEmpty);
        Print("rows", double(rows), "count");
        Print("file_MB", double(fs::file_size(forest)) / 1e6, "MB");
        Print("import_into_empty_store_s", importEmpty, "s");
        Print("import_over_the_same_forest_s", importOver, "s");
        Print("import_with_the_open_manager_loading_it_s", importLive, "s");
        Print("load_from_store_s", load, "s");
        Print("export_swc_files_s", dumpSWC, "s");
        Print("export_swc_trees", double(trees), "count");
        Print("export_swc_MB", double(swcBytes) / 1e6, "MB");
        Print("export_swc_entry_point_with_load_s", exportSWC, "s");
        Print("export_csv_files_s", dumpCSV, "s");
        Print("export_positions_and_adjacency_s", tables, "s");
        Print("export_hoc_s", hoc, "s");
        state.counters["import_s"] = importEmpty;
        state.counters["import_over_s"] = importOver;
        state.counters["export_swc_s"] = dumpSWC;
        state.counters["export_entry_s"] = exportSWC;
        // Closing packs the metadata store, the skeleton's two million records among it.
        start = Clock::now();
        project.Close();
        Print("close_project_s", Seconds(start), "s");
    }
    fs::remove_all(work);
}
} // namespace

BENCHMARK(SkeletonFilesOfAMillionPoints)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
