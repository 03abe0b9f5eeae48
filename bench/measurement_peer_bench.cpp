// Measurements, in one run beside a peer:
// - picking the point nearest a controller among 10,000 anchors (1,000 chains of 10);
// - the JSON export and import of 100,000 anchors (10,000 chains of 10, and 1,000
//   angles) beside Python's json writing (json.dump, indent 3) and reading (json.load) the
//   same document.
// Each prints its figures and, with the peer, the ratio ours / peer.
//
// Settings (environment):
//   VE_MEASUREMENT_DIR  where the files and the store go (default /tmp/veltrin-measurements)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "PeerResults.h"

#include "foundation/measuringtoolmanager/MeasuringToolManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

fs::path Folder()
{
    return SettingFolder("VE_MEASUREMENT_DIR", "/tmp/veltrin-measurements");
}

// chains x 10 anchors and `angles` angles in a cube of 500 units, into the manager.
void Fill(MeasuringToolManager& measuring, int chains, int angles)
{
    std::mt19937 random(40);
    std::uniform_real_distribution<float> coordinate(-250.0f, 250.0f);
    const auto point = [&]
    { return glm::vec3(coordinate(random), coordinate(random), coordinate(random)); };
    for (int c = 0; c < chains; ++c)
    {
        std::vector<glm::vec3> points(10);
        for (glm::vec3& p : points)
            p = point();
        measuring.AddDistanceMeasurement(points, {});
    }
    for (int a = 0; a < angles; ++a)
        measuring.AddAngleMeasurement(point(), point(), point());
}

// A store in the folder, emptied.
ProjectIO::DBAccessor FreshStore(const fs::path& dir)
{
    fs::remove_all(dir / "store");
    return ProjectIO::DBAccessor::Open(dir / "store", true);
}

void PickAmong10000Anchors(benchmark::State& state)
{
    const fs::path dir = Folder();
    ProjectIO::DBAccessor db = FreshStore(dir);
    MeasuringToolManager measuring;
    measuring.InjectDB(db);
    Fill(measuring, 1000, 0);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-250.0f, 250.0f);
    int found = 0;
    for (auto _ : state)
    {
        const MeasurementHover* hover = measuring.FindHover(
            glm::vec3(coordinate(random), coordinate(random), coordinate(random)), false);
        found += hover->kind;
        benchmark::DoNotOptimize(hover);
    }
    state.counters["found"] = found;
}

const char* const kJsonPeer = R"PY(
import json, sys, time
path, out = sys.argv[1], sys.argv[2]
best_load = best_dump = 1e9
for _ in range(3):
    start = time.perf_counter()
    with open(path) as f:
        document = json.load(f)
    best_load = min(best_load, time.perf_counter() - start)
    start = time.perf_counter()
    with open(out, "w") as f:
        json.dump(document, f, indent=3, sort_keys=True)
    best_dump = min(best_dump, time.perf_counter() - start)
print("python_json_load_s: %f s" % best_load)
print("python_json_dump_s: %f s" % best_dump)
print("anchors: %d count" % sum(len(m["anchors"]) for m in document["measurements"]))
)PY";

void JsonOf100000AnchorsVsPythonJson(benchmark::State& state)
{
    const fs::path dir = Folder();
    const fs::path json = dir / "measurements.json";
    const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(1000.0f));
    double bestDump = 1e9, bestLoad = 1e9;
    for (auto _ : state)
    {
        ProjectIO::DBAccessor db = FreshStore(dir);
        MeasuringToolManager measuring;
        measuring.InjectDB(db);
        Fill(measuring, 10000, 1000);
        auto start = Clock::now();
        const bool written = measuring.DumpJSON(json, frame);
        const double dump = Seconds(start);
        start = Clock::now();
        const bool read = measuring.IngestJSON(json, frame);
        const double load = Seconds(start);
        db.Close();
        if (!written || !read)
        {
            state.SkipWithError("the export or the import failed");
            return;
        }
        bestDump = std::min(bestDump, dump);
        bestLoad = std::min(bestLoad, load);
        state.SetIterationTime(dump + load);
    }
    Print("file_bytes", double(fs::file_size(json)), "B");
    Print("ours_json_export_s", bestDump, "s");
    Print("ours_json_import_s", bestLoad, "s");
    bool ok = false;
    const auto peer = RunPythonPeer(dir, "peer_json.py", kJsonPeer,
                                    {json.string(), (dir / "python.json").string()}, ok);
    if (!ok || !peer.count("python_json_load_s") || peer.at("anchors") != 100000.0)
    {
        state.SkipWithError("the Python json peer failed");
        return;
    }
    Print("python_json_dump_s", peer.at("python_json_dump_s"), "s");
    Print("python_json_load_s", peer.at("python_json_load_s"), "s");
    Print("ratio_export_over_json_dump", bestDump / peer.at("python_json_dump_s"), "x");
    Print("ratio_import_over_json_load", bestLoad / peer.at("python_json_load_s"), "x");
    state.counters["ratio_export"] = bestDump / peer.at("python_json_dump_s");
    state.counters["ratio_import"] = bestLoad / peer.at("python_json_load_s");
}
} // namespace

BENCHMARK(PickAmong10000Anchors)->Unit(benchmark::kMicrosecond);
BENCHMARK(JsonOf100000AnchorsVsPythonJson)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);
