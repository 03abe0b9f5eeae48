// The skeleton tool's per-frame and per-hover work beside NumPy and networkx in the same run:
//   - the snapping frame on a headless context: the 512 x 512 slice target copied into the
//     patch target, read back as one channel and read by the estimator, in main-thread CPU
//     time, with the allocations the estimator makes per frame (none expected); the slice
//     render itself needs an open project and is not part of this figure;
//   - the estimator alone beside NumPy's vectorised reading of the same patch (a disc and a
//     Gaussian spot);
//   - one path preview over a helper graph of 100,000 random points (the graph built once,
//     not timed) beside networkx's shortest_path and SciPy's compiled csgraph.dijkstra over
//     the same pairs, the path's length checked against both.
//
// Settings (environment):
//   VE_SWCTOOL_POINTS   helper points (default 100000)
//   VE_SWCTOOL_DIR      where the peer's files go (default /tmp/veltrin-swctool)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "BenchGLContext.h"
#include "CountedAllocations.h"
#include "HelperGraphBench.h"
#include "PeerResults.h"

#include "foundation/swcmanager/SWCManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/FBO.h"
#include "toolchain/tools/swctool/SnapEstimator.h"
#include "toolchain/tools/swctool/SnapPatch.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kSide = SnapEstimate::kSide;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::vector<uint8_t> Patch()
{
    std::vector<uint8_t> image(size_t(kSide) * kSide, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float disc = float((x - 300) * (x - 300) + (y - 200) * (y - 200));
            const float spot = float((x - 120) * (x - 120) + (y - 380) * (y - 380));
            float v = disc <= 1600.0f ? 200.0f : 0.0f;
            v = std::max(v, 255.0f * std::exp(-spot / (2.0f * 144.0f)));
            image[size_t(y) * kSide + size_t(x)] = uint8_t(std::lround(v));
        }
    return image;
}

const char* const kEstimatorPeer = R"PY(
import sys, time
import numpy as np
S = 512
image = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(S, S)
ys, xs = np.mgrid[0:S, 0:S]
def estimate(image):
    v = image.astype(np.float64)
    w = v ** 4
    g0 = w.sum()
    if g0 == 0:
        return 256, 256, 5.0
    cx = int((w * xs).sum() / g0)
    cy = int((w * ys).sum() / g0)
    d = np.sqrt(((xs - cx) ** 2 + (ys - cy) ** 2).astype(np.float32)).astype(np.int64)
    keep = d < S
    hist = np.bincount(d[keep] * 256 + image[keep], minlength=S * 256).reshape(S, 256)
    n = hist.sum(axis=1)
    running = np.cumsum(hist[:, 1:], axis=1)[:, 1:]  # bins 2..255 with bin 1 added
    above = running > (n // 2)[:, None]
    median = np.where(above.any(axis=1), above.argmax(axis=1) + 2, 0).astype(np.float64)
    j = np.arange(S)
    ok = (j > 0) & (n // np.maximum(j, 1) >= 2)
    weight = np.where(ok, median ** 4, 0.0)
    total = (j * weight).sum()
    return cx, cy, float(np.sqrt(2.0 * (j.astype(np.float64) ** 3 * weight / total).sum()))
best = 1e9
for _ in range(20):
    t = time.perf_counter()
    cx, cy, r = estimate(image)
    best = min(best, time.perf_counter() - t)
print("numpy_estimator_s: %.9f s" % best)
print("numpy_cx: %d" % cx)
print("numpy_radius: %.4f" % r)
)PY";

const char* const kPathPeer = R"PY(
import sys, time
import numpy
import networkx
from scipy.spatial import cKDTree
nodes = numpy.fromfile(sys.argv[1]).reshape(-1, 3)
radius, start, goal = float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
pairs = cKDTree(nodes).query_pairs(radius, output_type="ndarray")
graph = networkx.Graph()
graph.add_nodes_from(range(len(nodes)))
lengths = numpy.sqrt(((nodes[pairs[:, 0]] - nodes[pairs[:, 1]]) ** 2).sum(axis=1))
graph.add_weighted_edges_from(zip(pairs[:, 0].tolist(), pairs[:, 1].tolist(), lengths.tolist()))
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    path = networkx.shortest_path(graph, start, goal, weight="weight")
    best = min(best, time.perf_counter() - t)
print("networkx_path_s: %.6f s" % best)
print("networkx_path_nodes: %d" % len(path))
print("networkx_path_length: %.9f" % sum(graph[a][b]["weight"] for a, b in zip(path, path[1:])))
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import dijkstra
sparse = coo_matrix((lengths, (pairs[:, 0], pairs[:, 1])), shape=(len(nodes), len(nodes))).tocsr()
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    distances, predecessors = dijkstra(sparse, directed=False, indices=start,
                                       return_predecessors=True)
    walk = [goal]
    while walk[-1] != start and predecessors[walk[-1]] >= 0:
        walk.append(int(predecessors[walk[-1]]))
    best = min(best, time.perf_counter() - t)
print("scipy_dijkstra_s: %.6f s" % best)
print("scipy_dijkstra_length: %.9f" % distances[goal])
)PY";

void SnappingFrame(benchmark::State& state)
{
    if (!MakeContext())
    {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    Qe::FBO slice;
    Qe::FBO target;
    slice.Init(kSide, kSide, false, true, true, false);
    target.Init(kSide, kSide, false, true, true, false);
    auto& gl = OpenGL::Get();
    slice.Bind();
    gl.ClearColor(0.3f, 0.1f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> buffer;
    double best = 1e9;
    long allocations = 0;
    for (auto _ : state)
    {
        const double start = ThreadSeconds();
        const std::vector<uint8_t>& image = ReadPatch(slice, target, 1, buffer);
        BenchAllocations::count = 0;
        BenchAllocations::counting = true;
        const SnapEstimate e = SnapEstimate::Estimate(image.data(), size_t(kSide));
        BenchAllocations::counting = false;
        allocations = std::max(allocations, BenchAllocations::count.load());
        const double seconds = ThreadSeconds() - start;
        benchmark::DoNotOptimize(e);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print("ours_copy_readback_estimate_cpu_ms", best * 1e3, "ms");
    if (BenchAllocations::k_counted)
        Print("estimator_allocations_per_frame", double(allocations), "count");
}

void EstimatorVsNumPy(benchmark::State& state)
{
    const std::vector<uint8_t> image = Patch();
    double best = 1e9;
    SnapEstimate e;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        e = SnapEstimate::Estimate(image.data(), size_t(kSide));
        const double seconds = Seconds(start);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    const fs::path dir = SettingFolder("VE_SWCTOOL_DIR", "/tmp/veltrin-swctool");
    SaveValues(dir / "patch.raw", image);
    bool ok = false;
    const auto peer =
        RunPythonPeer(dir, "peer_estimator.py", kEstimatorPeer, {(dir / "patch.raw").string()}, ok);
    Print("ours_estimator_ms", best * 1e3, "ms");
    Print("ours_cx", e.cx, "px");
    Print("ours_radius", e.radius, "px");
    if (!ok || !peer.count("numpy_estimator_s"))
    {
        state.SkipWithError("the NumPy peer failed");
        return;
    }
    Print("numpy_estimator_ms", peer.at("numpy_estimator_s") * 1e3, "ms");
    Print("ratio_ours_over_numpy", best / peer.at("numpy_estimator_s"), "x");
    state.counters["ratio"] = best / peer.at("numpy_estimator_s");
}

void PathPreviewVsNetworkx(benchmark::State& state)
{
    const int count = std::max(2, std::atoi(EnvOr("VE_SWCTOOL_POINTS", "100000").c_str()));
    std::mt19937 random(11);
    std::vector<double> flat;
    const SWCManager::pointVec nodes = CubePoints(random, size_t(count), flat);
    // About ten neighbours a point.
    const float radius = float(1000.0 * std::cbrt(10.0 / (4.18879 * double(count))));
    SWCManager skeleton;
    skeleton.SetHelperGraphRadius(radius);
    SWCManager::pointVec copy = nodes;
    skeleton.SetHelperNodes(copy);
    skeleton.RecalculateHelperGraph();
    // From the first point to the one farthest from it.
    const int64_t goal = FarthestFromFirst(nodes);
    double best = 1e9;
    bool found = false;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        found = skeleton.ComputeShortestPath({0, goal}, true);
        const double seconds = Seconds(start);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    const double length = TracedPathLength(skeleton, nodes);
    Print("points", count, "count");
    Print("path_found", found ? 1 : 0, "bool");
    std::printf("ours_path_length: %.9f\n", length);
    Print("ours_path_preview_ms", best * 1e3, "ms");
    const fs::path dir = SettingFolder("VE_SWCTOOL_DIR", "/tmp/veltrin-swctool");
    SaveValues(dir / "nodes.f64", flat);
    // The radius the graph was built with, widened exactly, so that both join the same pairs.
    char widened[32];
    std::snprintf(widened, sizeof widened, "%.17g", double(radius));
    bool ok = false;
    const auto peer =
        RunPythonPeer(dir, "peer_path.py", kPathPeer,
                      {(dir / "nodes.f64").string(), widened, "0", std::to_string(goal)}, ok);
    if (!ok || !peer.count("networkx_path_s"))
    {
        state.SkipWithError("the networkx peer failed (the points may not be joined)");
        return;
    }
    Print("networkx_path_ms", peer.at("networkx_path_s") * 1e3, "ms");
    Print("ratio_ours_over_networkx", best / peer.at("networkx_path_s"), "x");
    state.counters["ratio"] = best / peer.at("networkx_path_s");
    if (!peer.count("scipy_dijkstra_s"))
    {
        state.SkipWithError("the SciPy search failed");
        return;
    }
    // SciPy's compiled search, best of three as ours: the stronger peer.
    Print("scipy_dijkstra_ms", peer.at("scipy_dijkstra_s") * 1e3, "ms");
    Print("ratio_ours_over_scipy_dijkstra", best / peer.at("scipy_dijkstra_s"), "x");
    state.counters["ratio_scipy"] = best / peer.at("scipy_dijkstra_s");
    std::printf("networkx_path_length: %.9f\n", peer.at("networkx_path_length"));
    std::printf("scipy_dijkstra_length: %.9f\n", peer.at("scipy_dijkstra_length"));
    for (const char* name : {"networkx_path_length", "scipy_dijkstra_length"})
        if (std::fabs(length - peer.at(name)) > 1e-6 * peer.at(name))
            state.SkipWithError("the path lengths differ");
}
} // namespace

BENCHMARK(SnappingFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(EstimatorVsNumPy)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(PathPreviewVsNetworkx)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
