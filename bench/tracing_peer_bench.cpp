// Assisted tracing and Sholl analysis beside SciPy, networkx and NumPy in the same run:
//   - the helper graph of 100,000 random points in a 1000-unit cube joined within 28.79
//     units (about half a million pairs) by RecalculateHelperGraph, beside
//     cKDTree(points).query_pairs(r), as a set and as an array (the form a user would
//     choose), with the ratio also per thread (ours searches on up to four, as many as
//     the process has cores for);
//   - one A* search from the first point to the point farthest from it, beside networkx's
//     astar_path and SciPy's compiled csgraph.dijkstra (from the start, its predecessors
//     walked back from the goal: SciPy has no goal-directed search, so it searches the
//     whole graph where ours stops at the goal) over the same pairs, the path's length
//     checked against both (the graph's construction is not timed on any side);
//   - the Sholl table of a branching skeleton of 1,000,000 points (spacing 10), beside the
//     same shell rule vectorised in NumPy (the file write is timed on our side only).
//
// Settings (environment):
//   VE_TRACING_POINTS    helper points (default 100000)
//   VE_SHOLL_POINTS      skeleton points (default 1000000)
//   VE_TRACING_DIR       where the point files go (default /tmp/veltrin-tracing)
// Everything runs at equal threads: the whole process and the peer on one core (figures
// beginning "one_core_"), then both on all cores (the figures without a prefix).
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "CoreAffinity.h"
#include "HelperGraphBench.h"
#include "PeerResults.h"

#include "configsettings/ConfigManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

const char* const kPeer = R"PY(
import sys, time
import numpy
import networkx
from scipy.spatial import cKDTree
folder, radius, start, goal = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
nodes = numpy.fromfile(folder + "/nodes.f64").reshape(-1, 3)
t = time.perf_counter()
pairs = cKDTree(nodes).query_pairs(radius)
print("ckdtree_pairs_s: %.6f" % (time.perf_counter() - t))
print("pairs: %d" % len(pairs))
# The stronger form a user would choose: the pairs as an array, no Python set.
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    array = cKDTree(nodes).query_pairs(radius, output_type="ndarray")
    best = min(best, time.perf_counter() - t)
print("ckdtree_ndarray_s: %.6f" % best)
print("ndarray_pairs: %d" % len(array))
graph = networkx.Graph()
graph.add_nodes_from(range(len(nodes)))
for i, j in pairs:
    graph.add_edge(i, j, weight=float(numpy.sqrt(((nodes[i] - nodes[j]) ** 2).sum())))
g = nodes[goal]
h = lambda v, _: float(numpy.sqrt(((nodes[v] - g) ** 2).sum()))
t = time.perf_counter()
path = networkx.astar_path(graph, start, goal, heuristic=h, weight="weight")
print("networkx_astar_s: %.6f" % (time.perf_counter() - t))
print("astar_points: %d" % len(path))
print("networkx_astar_length: %.9f" % sum(graph[a][b]["weight"] for a, b in zip(path, path[1:])))
# The compiled search a SciPy user would choose on the same pairs: Dijkstra from the start
# (SciPy has no A*), the path read back from its predecessors.
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import dijkstra
array = array.astype(numpy.int64)
weights = numpy.sqrt(((nodes[array[:, 0]] - nodes[array[:, 1]]) ** 2).sum(axis=1))
sparse = coo_matrix((weights, (array[:, 0], array[:, 1])), shape=(len(nodes), len(nodes))).tocsr()
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    distances, predecessors = dijkstra(sparse, directed=False, indices=start,
                                       return_predecessors=True)
    walk = [goal]
    while walk[-1] != start and predecessors[walk[-1]] >= 0:
        walk.append(int(predecessors[walk[-1]]))
    best = min(best, time.perf_counter() - t)
print("scipy_dijkstra_s: %.6f" % best)
print("scipy_dijkstra_points: %d" % len(walk))
print("scipy_dijkstra_length: %.9f" % distances[goal])

f32 = numpy.float32
xyz = numpy.fromfile(folder + "/sholl.f32", dtype=f32).reshape(-1, 3)
parent = numpy.fromfile(folder + "/sholl.i64", dtype=numpy.int64)
t = time.perf_counter()
d = numpy.sqrt(((xyz - xyz[0]) ** 2).sum(axis=1, dtype=f32))
r = f32(10)
shells = int(numpy.ceil(d.max() / r))
child = numpy.arange(1, len(xyz))
p = parent[1:]
length = numpy.sqrt(((xyz[child] - xyz[p]) ** 2).sum(axis=1, dtype=f32)).astype(numpy.float64).sum()
a = numpy.ceil(d[p] * (f32(1) / r)).astype(numpy.int64)
b = numpy.ceil(d[child] * (f32(1) / r)).astype(numpy.int64)
low = numpy.maximum(numpy.minimum(a, b), 1)
high = numpy.minimum(numpy.maximum(a, b), shells + 1)
counts = numpy.zeros(shells + 2, dtype=numpy.int64)
keep = low < high
numpy.add.at(counts, low[keep], 1)
numpy.add.at(counts, high[keep], -1)
counts = numpy.cumsum(counts)[1:shells + 1]
print("numpy_sholl_s: %.6f" % (time.perf_counter() - t))
print("sholl_total: %d" % counts.sum())
)PY";

// The radius as the manager takes it (a float), and as the peer is given it: widened.
constexpr float kRadius = 28.79f;

void TracingVsSciPyNetworkxAndNumPy(benchmark::State& state)
{
    const int64_t points = std::stoll(EnvOr("VE_TRACING_POINTS", "100000"));
    const int64_t skeletonPoints = std::stoll(EnvOr("VE_SHOLL_POINTS", "1000000"));
    const fs::path folder = SettingFolder("VE_TRACING_DIR", "/tmp/veltrin-tracing");
    setenv("HOME", folder.c_str(), 1);
    ConfigManager::SetBoolVariable("demoMode", true);
    ConfigManager::SetBoolVariable("loopControl", false);

    std::mt19937_64 random(2026);
    std::vector<double> flat;
    SWCManager::pointVec nodes = CubePoints(random, size_t(points), flat);
    SaveValues(folder / "nodes.f64", flat);
    const int64_t farthest = FarthestFromFirst(nodes);

    // A branching skeleton: each point a short step from a parent among the hundred points
    // before it, so that branches wander out from the origin.
    std::vector<float> xyz(3 * static_cast<size_t>(skeletonPoints));
    std::vector<int64_t> parents(static_cast<size_t>(skeletonPoints), -1);
    std::normal_distribution<float> step(0.0f, 1.5f);
    for (int64_t i = 1; i < skeletonPoints; ++i)
    {
        const int64_t p = i - 1 - int64_t(random() % uint64_t(std::min<int64_t>(i, 100)));
        parents[size_t(i)] = p;
        for (int k = 0; k < 3; ++k)
            xyz[size_t(3 * i + k)] = xyz[size_t(3 * p + k)] + step(random);
    }
    SaveValues(folder / "sholl.f32", xyz);
    SaveValues(folder / "sholl.i64", parents);
    SWCManager skeleton;
    for (int64_t i = 0; i < skeletonPoints; ++i)
    {
        glm::vec3 at(xyz[size_t(3 * i)], xyz[size_t(3 * i + 1)], xyz[size_t(3 * i + 2)]);
        skeleton.InsertPoint(at, 1.0f, 3);
        if (i > 0)
            skeleton.InsertEdge(i, parents[size_t(i)]);
    }
    skeleton.SetShollOrigin(0);
    skeleton.SetShollRadius(10.0f);

    char radius[32];
    std::snprintf(radius, sizeof radius, "%.17g", double(kRadius));
    const fs::path script = folder / "peer.py";
    std::ofstream(script) << kPeer;
    double seconds = 0.0;
    bool same = true;
    // One comparison on the cores the process has now; the figures' names begin with
    // `prefix`.
    auto compare = [&](const std::string& prefix)
    {
        auto P = [&](const char* name, double value, const char* unit)
        { Print((prefix + name).c_str(), value, unit); };
        SWCManager tracer;
        tracer.SetHelperNodes(nodes);
        tracer.SetHelperGraphRadius(kRadius);
        Clock::time_point start = Clock::now();
        const int64_t edges = tracer.RecalculateHelperGraph();
        const double graph = Seconds(start);
        // The first search beside networkx's one; the best of three beside SciPy's best.
        bool found = false;
        double search = 0.0, bestSearch = 1e9;
        for (int i = 0; i < 3; ++i)
        {
            start = Clock::now();
            found = tracer.ComputeShortestPath({0, int64_t(farthest)}, true);
            const double seconds = Seconds(start);
            search = i == 0 ? seconds : search;
            bestSearch = std::min(bestSearch, seconds);
        }
        const double length = TracedPathLength(tracer, nodes);
        start = Clock::now();
        skeleton.ComputeShollAnalysis("um", nullptr);
        const double sholl = Seconds(start);
        seconds = graph;

        bool ok = false;
        const std::map<std::string, double> peer =
            RunPeer("/usr/bin/python3 '" + script.string() + "' '" + folder.string() + "' " +
                        radius + " 0 " + std::to_string(farthest),
                    ok);
        std::printf("%shelper_edges: %lld\n", prefix.c_str(), (long long)edges);
        P("helper_graph_s", graph, "s");
        P("astar_found", found ? 1.0 : 0.0, "");
        P("astar_s", search, "s");
        P("astar_best_of_3_s", bestSearch, "s");
        std::printf("%sastar_length: %.9f\n", prefix.c_str(), length);
        P("sholl_1M_s", sholl, "s");
        if (!ok || !peer.count("ckdtree_pairs_s"))
        {
            state.SkipWithError("the SciPy/networkx peer did not run");
            return;
        }
        std::printf("%sckdtree_pairs: %.0f\n", prefix.c_str(), peer.at("pairs"));
        P("ckdtree_pairs_s", peer.at("ckdtree_pairs_s"), "s");
        P("networkx_astar_s", peer.at("networkx_astar_s"), "s");
        P("numpy_sholl_s", peer.at("numpy_sholl_s"), "s");
        // The peer runs on one thread, the graph's search on up to four, as many as the
        // process has cores for (one when pinned): the ratio per thread is printed beside
        // the plain one, against the array form first.
        const double threads = double(std::max<unsigned>(
            1, std::min<unsigned>({4u, CurrentCoreCount(), unsigned(points / 4096 + 1)})));
        P("our_search_threads", threads, "");
        P("ckdtree_ndarray_s", peer.at("ckdtree_ndarray_s"), "s");
        P("ratio_ckdtree_ndarray_time_to_ours", peer.at("ckdtree_ndarray_s") / graph, "x");
        P("ratio_ckdtree_ndarray_time_to_ours_per_thread",
          peer.at("ckdtree_ndarray_s") / (graph * threads), "x");
        P("ratio_ckdtree_time_to_ours", peer.at("ckdtree_pairs_s") / graph, "x");
        P("ratio_networkx_time_to_ours", peer.at("networkx_astar_s") / search, "x");
        if (!peer.count("scipy_dijkstra_s"))
        {
            state.SkipWithError("the SciPy search did not run");
            return;
        }
        // SciPy's compiled search on one thread, as ours runs. SciPy has no A*: its Dijkstra
        // searches the whole graph from the start, where ours is directed to the goal and
        // stops there, so this ratio flatters ours; networkx's A* above is the goal-directed
        // peer (interpreted).
        P("scipy_whole_graph_dijkstra_s", peer.at("scipy_dijkstra_s"), "s");
        P("ratio_scipy_whole_graph_dijkstra_time_to_ours", peer.at("scipy_dijkstra_s") / bestSearch,
          "x");
        std::printf("%sscipy_dijkstra_length: %.9f\n", prefix.c_str(),
                    peer.at("scipy_dijkstra_length"));
        std::printf("%snetworkx_astar_length: %.9f\n", prefix.c_str(),
                    peer.at("networkx_astar_length"));
        // The cheapest path is one length whichever path of that length each side takes.
        for (const char* name : {"scipy_dijkstra_length", "networkx_astar_length"})
            if (std::fabs(length - peer.at(name)) > 1e-6 * peer.at(name))
                state.SkipWithError("the path lengths differ");
        P("ratio_numpy_time_to_ours", peer.at("numpy_sholl_s") / sholl, "x");
        // Pairs whose distance lies within a rounding of the radius may fall either way:
        // the manager compares squared distances, the peer distances.
        const double differing = double(edges) / 2.0 - peer.at("pairs");
        P("pairs_differing_at_the_boundary", differing, "");
        if (std::fabs(differing) > 1e-5 * peer.at("pairs"))
            state.SkipWithError("the helper edges are not twice cKDTree's pairs");
        state.counters[prefix + "ckdtree_ndarray/ours"] = peer.at("ckdtree_ndarray_s") / graph;
        same = same && std::fabs(differing) <= 1e-5 * peer.at("pairs");
        for (const char* name : {"scipy_dijkstra_length", "networkx_astar_length"})
            same = same && std::fabs(length - peer.at(name)) <= 1e-6 * peer.at(name);
    };
    for (auto _ : state)
    {
        // At equal threads: the whole process and the peer on one core, then both on all.
        for (const CoreSetting& setting : EqualThreadSettings())
        {
            const OnCores on(setting.cores);
            if (!on.pinned)
                state.SkipWithError("the process could not be set on its cores");
            compare(setting.name == "all_cores" ? "" : setting.name + "_");
        }
        state.SetIterationTime(seconds);
    }
    state.counters["same_answer"] = same ? 1.0 : 0.0;
}
} // namespace

BENCHMARK(TracingVsSciPyNetworkxAndNumPy)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
