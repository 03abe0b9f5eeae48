// Point traces, in one run beside a peer: 1,000,000 position queries on a trace of 1,000
// recorded frames (gaps of 1 to 19 frames, queries uniform over the recorded range and a
// little beyond), beside numpy.interp of the same queries, one call per axis. Prints both
// times and the ratio ours / numpy.
//
// Settings (environment):
//   VE_TRACKING_DIR  where the trace and the queries go (default /tmp/veltrin-tracking)
// The machine may be shared: compare only figures of the same run.
#include "BenchFolders.h"
#include "PeerResults.h"
#include "QuerySums.h"

#include "foundation/pointtracemanager/PointTraceManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace
{
constexpr size_t kPoints = 1000;
constexpr size_t kQueries = 1000000;

fs::path Folder()
{
    return SettingFolder("VE_TRACKING_DIR", "/tmp/veltrin-tracking");
}

const char* const kInterpPeer = R"PY(
import sys, time
import numpy as np
folder = sys.argv[1]
frames = np.fromfile(folder + "/frames.u32", dtype=np.uint32).astype(np.float64)
points = np.fromfile(folder + "/points.f32", dtype=np.float32).reshape(-1, 3).astype(np.float64)
queries = np.fromfile(folder + "/queries.u32", dtype=np.uint32)
best = 1e9
for _ in range(5):
    start = time.perf_counter()
    result = [np.interp(queries, frames, points[:, axis]) for axis in range(3)]
    best = min(best, time.perf_counter() - start)
print("numpy_interp_s: %f s" % best)
print("checksum: %f" % float(sum(r.sum() for r in result)))
)PY";

void PositionQueriesVsNumpyInterp(benchmark::State& state)
{
    std::mt19937 random(115);
    std::uniform_int_distribution<uint32_t> gap(1, 19);
    std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
    PointTraceManager traces;
    std::vector<uint32_t> frames;
    std::vector<float> points;
    uint32_t frame = 0;
    for (size_t k = 0; k < kPoints; ++k)
    {
        frame += gap(random);
        const glm::vec3 p(coordinate(random), coordinate(random), coordinate(random));
        traces.InsertPoint(2, frame, p);
        frames.push_back(frame);
        points.insert(points.end(), {p.x, p.y, p.z});
    }
    std::uniform_int_distribution<uint32_t> at(0, frame + 50);
    std::vector<uint32_t> queries(kQueries);
    for (uint32_t& q : queries)
        q = at(random);

    double checksum = 0.0;
    const double best = BestQuerySum(
        state, queries, [&](uint32_t q) { return traces.GetPositionAtFrame(2, q).second; },
        checksum);
    std::printf("ours_1M_queries_s: %.4g s\n", best);

    const fs::path dir = Folder();
    SaveValues(dir / "frames.u32", frames);
    SaveValues(dir / "points.f32", points);
    SaveValues(dir / "queries.u32", queries);
    bool ok = false;
    const auto peer = RunPythonPeer(dir, "peer_interp.py", kInterpPeer, {dir.string()}, ok);
    PrintBesidePeer(state,
                    {"numpy_interp_s", "the numpy.interp peer failed", "numpy_interp_1M_queries_s",
                     "ratio_ours_over_numpy_interp"},
                    peer, ok, best, checksum);
}
} // namespace

BENCHMARK(PositionQueriesVsNumpyInterp)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
