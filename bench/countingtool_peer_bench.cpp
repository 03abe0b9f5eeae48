// The counting tool's frame with 100,000 points held and the sweeping eraser on: the nearest
// temporary or committed point to the tip and the reach test (the tip passes no point, so
// every frame searches the whole set), and the screen's lines from the count map; beside
// NumPy's vectorised nearest search over the same points. Prints the figures and the ratio
// ours / NumPy; the machine may be shared, so compare only figures of the same run.
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "PeerResults.h"

#include "foundation/countingpointmanager/CountingPointManager.h"
#include "toolchain/tools/countingtool/CountingToolLogic.h"
#include "toolchain/tools/countingtool/CountingToolScene.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kPoints = 100000;
const glm::vec3 kTip(500.0f, 500.0f, 500.0f);

std::vector<glm::vec3> RandomPoints()
{
    std::mt19937 random(23);
    std::uniform_real_distribution<float> coordinate(0.0f, 400.0f);
    std::vector<glm::vec3> points(kPoints);
    for (glm::vec3& p : points)
        p = glm::vec3(coordinate(random), coordinate(random), coordinate(random));
    return points;
}

const char* const kNearestPeer = R"PY(
import sys, time
import numpy as np
points = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 3)
tip = np.array([500.0, 500.0, 500.0], dtype=np.float32)
best = 1e9
for _ in range(200):
    start = time.perf_counter()
    d = ((points - tip) ** 2).sum(axis=1)
    i = int(np.argmin(d))
    near = d[i] < 0.02 ** 2
    best = min(best, time.perf_counter() - start)
print("numpy_nearest_s: %.9f s" % best)
print("numpy_nearest_index: %d count" % i)
)PY";

void HoldEraseFrameVsNumPy(benchmark::State& state)
{
    const std::vector<glm::vec3> points = RandomPoints();
    CountingPointManager manager;
    for (size_t i = 0; i < points.size(); ++i)
        manager.InsertPoint(points[i], int(i % 7));
    double best = 1e9;
    size_t screenChars = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const bool erased = CountingToolLogic::EraseNear(manager, kTip, 0.02f);
        const std::vector<std::string> lines =
            CountingToolScene::ScreenLines(0, manager.GetCountMap());
        const double seconds = Seconds(start);
        benchmark::DoNotOptimize(erased);
        screenChars += lines.size();
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    benchmark::DoNotOptimize(screenChars);
    if (manager.GetTotalCount() != kPoints)
    {
        state.SkipWithError("the eraser took a point out of reach");
        return;
    }
    Print("points", kPoints, "count");
    Print("ours_frame_ms", best * 1e3, "ms");
    const fs::path dir = SettingFolder("VE_COUNTING_DIR", "/tmp/veltrin-countingtool");
    SaveValues(dir / "points.f32", points);
    bool ok = false;
    const auto peer =
        RunPythonPeer(dir, "peer_nearest.py", kNearestPeer, {(dir / "points.f32").string()}, ok);
    if (!ok || !peer.count("numpy_nearest_s"))
    {
        state.SkipWithError("the NumPy peer failed");
        return;
    }
    Print("numpy_nearest_ms", peer.at("numpy_nearest_s") * 1e3, "ms");
    Print("ratio_ours_over_numpy", best / peer.at("numpy_nearest_s"), "x");
    state.counters["ratio"] = best / peer.at("numpy_nearest_s");
}

} // namespace

BENCHMARK(HoldEraseFrameVsNumPy)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
