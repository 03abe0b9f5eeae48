// The data libraries' files: a volume library of 10,000 projects loaded and saved
// (ReloadLibrary, which ends with the durable save, then SaveLibrary once more) beside
// Python's json loading and dumping the same file in one run; the look-up of a project by
// its hash; a teleprompter record file of 1,000 scripts read by ReloadLibrary.
//
// Settings (environment):
//   VE_LIBRARY_PROJECTS  projects of the library (default 10000)
//   VE_LIBRARY_DIR       the home folder the libraries go to (default
//                        /tmp/veltrin-libraries); made afresh
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "PeerResults.h"
#include "datalibraries/TeleprompterScriptLibrary.h"
#include "datalibraries/VolumeLibrary.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

// The benchmark's own home folder, so that the user's libraries stay untouched.
fs::path Home()
{
    static const fs::path home = OwnHome("VE_LIBRARY_DIR", "/tmp/veltrin-libraries");
    return home;
}

int ProjectCount()
{
    return std::atoi(EnvOr("VE_LIBRARY_PROJECTS", "10000").c_str());
}

std::string Hash(int i)
{
    return "hash" + std::to_string(i * 7919);
}

// A library of `count` projects in ten folders, each with a hash, saved by the library.
void MakeLibrary(VolumeLibrary& library, int count)
{
    library.ReloadLibrary();
    for (int f = 0; f < 10; ++f)
        library.AddFolder("Lab\\Folder" + std::to_string(f), false, false);
    for (int i = 0; i < count; ++i)
    {
        VolumeLibrary::LibraryEntry entry;
        entry.name = "Project" + std::to_string(i);
        entry.path = "/data/projects/" + entry.name + "/" + entry.name + ".veg";
        entry.displayPath = "Lab\\Folder" + std::to_string(i % 10);
        entry.voxelSize = "0.5 0.5 2";
        entry.notes = "notes of " + entry.name;
        entry.creationDate = "2024-05-01_12-00-00";
        entry.dataType = "16-Bit";
        entry.isSigned = 0;
        entry.grade = i % 5;
        library.PutEntry(entry, Hash(i), false);
    }
    library.SaveLibrary();
}

const char* const kPeer = R"PY(
import json, sys, time
path = sys.argv[1]
start = time.perf_counter()
with open(path) as f:
    document = json.load(f)
with open(path + ".peer", "w") as f:
    json.dump(document, f, indent=3)
print("json_s: %f s" % (time.perf_counter() - start))
print("json_projects: %d count" % len(document["Projects"]))
)PY";

void LoadAndSaveVsPythonJson(benchmark::State& state)
{
    const int count = ProjectCount();
    const fs::path home = Home();
    VolumeLibrary library;
    MakeLibrary(library, count);
    const std::string file = library.GetFilePath();
    // Both sides start from a file in the page cache.
    library.ReloadLibrary();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        library.ReloadLibrary();
        library.SaveLibrary();
        const double ours = Seconds(start);
        if (int(library.GetLibraryEntries().size()) != count)
        {
            state.SkipWithError("the library did not load whole");
            return;
        }
        state.SetIterationTime(ours);
        const fs::path script = home / "peer_json.py";
        std::ofstream(script) << kPeer;
        bool ok = false;
        const auto peer = RunPeer("/usr/bin/python3 '" + script.string() + "' '" + file + "'", ok);
        if (!ok || peer.count("json_s") == 0)
        {
            state.SkipWithError("the Python json peer failed");
            return;
        }
        Print("projects", double(count), "count");
        Print("file_MB", double(fs::file_size(file)) / 1e6, "MB");
        Print("our_s", ours, "s");
        Print("json_s", peer.at("json_s"), "s");
        Print("ratio_json_time_to_ours", peer.at("json_s") / ours, "x");
        Print("projects_equal", peer.at("json_projects") == double(count) ? 1 : 0, "");
        state.counters["our_s"] = ours;
        state.counters["json_s"] = peer.at("json_s");
        state.counters["speedup"] = peer.at("json_s") / ours;
    }
}

void ProjectByHash(benchmark::State& state)
{
    const int count = ProjectCount();
    Home();
    VolumeLibrary library;
    MakeLibrary(library, count);
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(library.GetProjectByHash(Hash(i)));
        i = (i + 1) % count;
    }
}

void ThousandScriptRecords(benchmark::State& state)
{
    const fs::path home = Home();
    const fs::path scripts = home / ".local/share/Veltrin/scripts";
    fs::remove_all(scripts);
    fs::create_directories(scripts);
    {
        TeleprompterScriptLibrary library;
        library.ReloadLibrary();
        for (int i = 0; i < 1000; ++i)
            library.CreateScript("Script" + std::to_string(i), "A line of the teleprompter.");
    }
    TeleprompterScriptLibrary library;
    for (auto _ : state)
    {
        library.ReloadLibrary();
        if (library.GetScriptNames().size() != 1000)
        {
            state.SkipWithError("the records did not load whole");
            return;
        }
    }
}
} // namespace

BENCHMARK(LoadAndSaveVsPythonJson)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ProjectByHash)->Unit(benchmark::kNanosecond);
BENCHMARK(ThousandScriptRecords)->Unit(benchmark::kMillisecond);
