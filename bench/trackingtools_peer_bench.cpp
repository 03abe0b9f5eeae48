// The tracking tools' per-frame work on the main thread, without a GL context:
//   - the onion tracker with 100 series of a point in each of 100 frames: the manager's frame
//     (every series' point, link and handle of the current frame, the frames stepping) and the
//     tool's hover of the nearest handle to the tip; budget 0.2 ms;
//   - the ray caster's probe: the box's frame drawn at the hand and the caster's frame;
//     budget 0.1 ms;
//   - the proofread tool's hover: the nearest of 1,000,000 proof-reading nodes to the tip,
//     beside SciPy's cKDTree query of the same points (the tree built once, not timed); needs
//     a build with VE_SKELETON_PROOFREADING=ON (the standard build has no nodes to hover).
// Each frame's best time and the allocations the frames made (none expected for the onion
// tracker and the probe) are printed beside the budget.
//
// Settings (environment):
//   VE_PROOFREAD_NODES  proof-reading nodes (default 1000000)
//   VE_PROOFREAD_DIR    where the peer's files go (default /tmp/veltrin-proofread)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "CountedAllocations.h"
#include "PeerResults.h"
#include "RayCasterBenchServices.h"
#include "SkeletonStore.h"

#include "configsettings/ConfigManager.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "foundation/oniontrackingmanager/OnionTrackingServices.h"
#include "foundation/raycaster/RayCaster.h"
#include "foundation/raycaster/RayCasterServices.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/swcmanager/SWCRecordStore.h"
#include "foundation/swcmanager/graph/SWCParser.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/ObjectScene.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/ProjectIO.h"
#include "sharedconstants/AnnotationPalette.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

// The allocations counted so far in timed stretches, or -1 where they are not counted.
long Allocations()
{
    return BenchAllocations::k_counted ? BenchAllocations::count.load() : -1;
}

// The frames of `state`, step by step: `prepare(step)` untimed, `frame()` timed with its
// allocations counted, `clear()` untimed after; the best frame and the allocations per frame
// printed under `name` beside the budget.
template <typename Prepare, typename Frame, typename Clear>
void BudgetedFrames(benchmark::State& state, const std::string& name, double budgetMs,
                    Prepare prepare, Frame frame, Clear clear)
{
    double best = 1e9;
    int step = 0;
    const long before = Allocations();
    for (auto _ : state)
    {
        prepare(step);
        const auto start = Clock::now();
        {
            BenchAllocations::Scope counting;
            frame();
        }
        const double seconds = Seconds(start);
        clear();
        ++step;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    const long allocations = Allocations() - before;
    Print((name + "_frame_ms").c_str(), best * 1e3, "ms");
    Print((name + "_budget_ms").c_str(), budgetMs, "ms");
    Print((name + "_allocations_per_frame").c_str(),
          double(allocations) / double(std::max(step, 1)), "count");
    state.counters["within_budget"] = best * 1e3 <= budgetMs ? 1.0 : 0.0;
    state.counters["allocations"] = double(allocations);
}

// A project of 100 frames alone: no session, no shared state.
class OnionServices : public OnionTrackingServices
{
public:
    bool IsActiveState() const override { return false; }
    void UpdateMultiTrackingHash(const std::string&) override {}
    void UpdateMultiTrackingSeries(
        const std::map<int32_t, OnionTrackingManager::OnionPointSeries>&) override
    {
    }
    const StateSync::WorldState* GetWorldState() const override { return nullptr; }
    bool IsVoxelProject() const override { return true; }
    int GetCurrentFrameId() const override { return frame; }
    glm::mat4 GetTransformation() const override { return glm::mat4(1.0f); }
    int frame = 0;
};

void OnionTrackerFrame(benchmark::State& state)
{
    constexpr int kSeries = 100;
    constexpr int kFrames = 100;
    constexpr double kBudgetMs = 0.2;
    // The settings the frame reads, as the engine's defaults have them.
    ConfigManager::SetBoolVariable("showOnionTrails", false);
    ConfigManager::SetBoolVariable("showOnionSeriesNumbers", false);
    ConfigManager::SetBoolVariable("demoMode", false);
    ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
    auto services = std::make_shared<OnionServices>();
    OnionTrackingManager onion;
    onion.InjectServices(services);
    onion.SetFrameCount(kFrames);
    for (int s = 0; s < kSeries; ++s)
    {
        const glm::vec3 start(0.02f * float(s % 10), 0.02f * float(s / 10), 0.0f);
        onion.SetCurrentSeriesID(onion.GetNextID());
        onion.CreatePointSeries(0, start, GetOnionColorValue(s % 7));
        for (int f = 1; f < kFrames; ++f)
        {
            services->frame = f;
            onion.Update(nullptr, nullptr);
            // Each series drifts a little from frame to frame.
            onion.PlacePoint(start + glm::vec3(0.0f, 0.0f, 0.0005f * float(f)));
        }
    }
    if (onion.GetSeries().size() != size_t(kSeries))
    {
        state.SkipWithError("the series were not made");
        return;
    }
    GeometryRenderer renderer(10);
    const float reach = GetOnionPointRadius() * 4.0f;
    // A warm frame at every frame, so that each handle and buffer has its size.
    for (int f = 0; f < kFrames; ++f)
    {
        services->frame = f;
        onion.Update(&renderer, nullptr);
        renderer.Clear(false);
    }
    glm::vec3 tip(0.0f);
    BudgetedFrames(
        state, "onion", kBudgetMs,
        [&](int step)
        {
            services->frame = step % kFrames;
            tip =
                glm::vec3(0.1f + 0.0001f * float(step % 11), 0.1f, 0.0005f * float(step % kFrames));
        },
        [&]
        {
            onion.Update(&renderer, nullptr);
            const std::shared_ptr<ObjectScene> scene = onion.GetObjectScene();
            InteractiveObjectPtr near = scene ? scene->GetClosestObject(tip, reach) : nullptr;
            onion.SetHighlightedPoint(near);
        },
        [&] { renderer.Clear(false); });
}

void ProbeFrame(benchmark::State& state)
{
    constexpr double kBudgetMs = 0.1;
    GeometryRenderer renderer(10);
    auto services = std::make_shared<RayCasterBenchServices>();
    services->renderer = &renderer;
    RayCaster caster(services);
    const auto box = [](int step)
    {
        const float a = 0.01f * float(step % 628);
        return glm::translate(glm::mat4(1.0f),
                              glm::vec3(0.1f * std::cos(a), 1.2f, 0.1f * std::sin(a))) *
               glm::scale(glm::mat4(1.0f), glm::vec3(0.015f, 0.08f, 0.015f));
    };
    for (int i = 0; i < 10; ++i)
    {
        caster.Update(1.0f / 90.0f);
        caster.DrawFrame(box(i), nullptr);
        renderer.Clear(false);
    }
    glm::mat4 frame(1.0f);
    BudgetedFrames(
        state, "probe", kBudgetMs, [&](int step) { frame = box(step); },
        [&]
        {
            caster.Update(1.0f / 90.0f);
            caster.DrawFrame(frame, nullptr);
        },
        [&] { renderer.Clear(false); });
}

const char* const kPeer = R"PY(
import sys, time
import numpy
from scipy.spatial import cKDTree
points = numpy.fromfile(sys.argv[1], dtype=numpy.float32).reshape(-1, 3)
queries = numpy.fromfile(sys.argv[2], dtype=numpy.float32).reshape(-1, 3)
start = time.perf_counter()
tree = cKDTree(points)
print("scipy_build_s: %f s" % (time.perf_counter() - start))
best = 1e9
found = None
for _ in range(3):
    start = time.perf_counter()
    for q in queries:
        d, i = tree.query(q)
    best = min(best, (time.perf_counter() - start) / len(queries))
print("scipy_query_s: %.9f s" % best)
d, i = tree.query(queries)
numpy.asarray(i, dtype=numpy.int64).tofile(sys.argv[3])
)PY";

// A comb of `nodes` proof-reading nodes: a spine whose every vertex (a branch point) carries
// a side leaf, the whole scattered over a 10 mm cube so that the nearest node is not simply
// the next one; written as a store the manager loads.
// Used by the proof-reading build of the benchmark only.
[[maybe_unused]] ProjectIO::DBAccessor Comb(int64_t nodes, const fs::path& folder,
                                            std::vector<glm::vec3>& points)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> at(0.0f, 10000.0f);
    SWCP::Graph graph;
    const int64_t spine = nodes / 2;
    graph.vertices.resize(size_t(2 * spine));
    for (int64_t i = 0; i < spine; ++i)
    {
        const glm::vec3 p(at(random), at(random), at(random));
        graph.vertices[size_t(i)] = SWCP::Vertex(i + 1, 3, p.x, p.y, p.z, 1.0f);
        graph.vertices[size_t(spine + i)] =
            SWCP::Vertex(spine + i + 1, 3, p.x + 2.0, p.y, p.z, 1.0f);
        if (i > 0)
            graph.edges.emplace_back(i, i + 1);
        graph.edges.emplace_back(i + 1, spine + i + 1);
    }
    points.clear();
    for (const SWCP::Vertex& v : graph.vertices)
        points.emplace_back(float(v.x), float(v.y), float(v.z));
    fs::create_directories(folder);
    return StoreOf(graph, folder / "store");
}

void ProofreadHoverBesideCKDTree(benchmark::State& state)
{
#if !VE_BENCH_PROOFREADING
    state.SkipWithError("skeleton proof-reading is off in this build (VE_SKELETON_PROOFREADING)");
    return;
#else
    const int64_t nodes = std::atoll(EnvOr("VE_PROOFREAD_NODES", "1000000").c_str());
    const fs::path dir = EnvOr("VE_PROOFREAD_DIR", "/tmp/veltrin-proofread");
    for (const char* name : {"demoMode", "loopControl", "componentColoring", "cutSWC"})
        ConfigManager::SetBoolVariable(name, false);
    std::vector<glm::vec3> points;
    ProjectIO::DBAccessor db = Comb(nodes, dir, points);
    SWCManager skeleton;
    skeleton.InjectDB(db);
    // Queries: tips near random nodes.
    std::mt19937 random(11);
    std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
    std::vector<glm::vec3> queries;
    for (int i = 0; i < 200; ++i)
        queries.push_back(points[pick(random)] + glm::vec3(0.3f, -0.2f, 0.1f));
    for (auto _ : state)
    {
        double best = 1e9;
        std::vector<int64_t> ours(queries.size());
        for (int round = 0; round < 3; ++round)
        {
            const auto start = Clock::now();
            for (size_t q = 0; q < queries.size(); ++q)
            {
                glm::vec3 tip = queries[q];
                ours[q] = skeleton.GetNearestNode(tip).id;
            }
            best = std::min(best, Seconds(start) / double(queries.size()));
        }
        {
            std::ofstream p(dir / "points.f32", std::ios::binary);
            p.write(reinterpret_cast<const char*>(points.data()),
                    std::streamsize(points.size() * sizeof(glm::vec3)));
            std::ofstream q(dir / "queries.f32", std::ios::binary);
            q.write(reinterpret_cast<const char*>(queries.data()),
                    std::streamsize(queries.size() * sizeof(glm::vec3)));
            std::ofstream script(dir / "peer.py");
            script << kPeer;
        }
        bool ok = false;
        const std::map<std::string, double> peer =
            RunPeer("/usr/bin/python3 '" + (dir / "peer.py").string() + "' '" +
                        (dir / "points.f32").string() + "' '" + (dir / "queries.f32").string() +
                        "' '" + (dir / "nearest.i64").string() + "'",
                    ok);
        Print("proofread_nodes", double(points.size()), "count");
        Print("proofread_hover_ms", best * 1e3, "ms");
        if (!ok || peer.count("scipy_query_s") == 0)
        {
            state.SkipWithError("the SciPy peer failed (python3-scipy missing?)");
            return;
        }
        // The same nodes found (ids are rows + 1, in the order written).
        std::vector<int64_t> theirs(queries.size());
        std::ifstream in(dir / "nearest.i64", std::ios::binary);
        in.read(reinterpret_cast<char*>(theirs.data()),
                std::streamsize(theirs.size() * sizeof(int64_t)));
        int differ = 0;
        for (size_t q = 0; q < queries.size(); ++q)
            differ += ours[q] != theirs[q] + 1;
        const double scipy = peer.at("scipy_query_s");
        Print("scipy_ckdtree_query_ms", scipy * 1e3, "ms");
        Print("scipy_ckdtree_build_s", peer.count("scipy_build_s") ? peer.at("scipy_build_s") : 0.0,
              "s");
        Print("proofread_hover_ratio_ours_over_scipy", best / scipy, "x");
        Print("proofread_nearest_differ", double(differ), "count");
        state.counters["ratio"] = best / scipy;
        state.counters["differ"] = double(differ);
    }
#endif
}
} // namespace

BENCHMARK(OnionTrackerFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(ProbeFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(ProofreadHoverBesideCKDTree)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
