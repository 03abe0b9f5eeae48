// Neuron skeletons of a million points, beside NumPy and SciPy in the same run:
//   - reading a 1,000,000-row SWC file (the five tracings python3-bmtk ships, repeated
//     with id offsets) with the engine's parser, beside numpy.loadtxt of the same file,
//     the best of three passes of each (the first passes' ratio beside it);
//   - the connected components of that forest recomputed by the skeleton manager,
//     beside scipy.sparse.csgraph.connected_components on the same edges;
//   - deleting a point of the loaded skeleton (its records leave the store too): points
//     of the forest, and the middle of a single chain of a million points, the worst case
//     (half the chain is painted into a new component);
//   - for scale: loading the skeleton from the project store, one frame's geometry and
//     its drawing at 1280 x 720 on the software GL.
//
// Settings (environment):
//   VE_SKELETON_ROWS  rows of the forest (default 1000000)
//   VE_SKELETON_DIR   where the file and the stores go (default /tmp/veltrin-skeleton-<rows>);
//                     the file is made once and reused
// The machine may be shared: compare only figures of the same run.
#include "BenchCamera.h"
#include "BenchFigures.h"
#include "BenchGLContext.h"
#include "PeerResults.h"
#include "SkeletonForest.h"
#include "SkeletonStore.h"

#include "configsettings/ConfigManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/swcmanager/SWCRecordStore.h"
#include "foundation/swcmanager/graph/SWCParser.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projectfileio/DBAccessor.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

const char* const kPeer = R"PY(
import sys, time
import numpy
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components
# Best of three, as our parse is taken; the first pass beside it.
best = 1e9
for i in range(3):
    start = time.perf_counter()
    rows = numpy.loadtxt(sys.argv[1], comments="#")
    seconds = time.perf_counter() - start
    if i == 0:
        print("loadtxt_first_s: %f s" % seconds)
    best = min(best, seconds)
print("loadtxt_s: %f s" % best)
print("loadtxt_rows: %d count" % len(rows))
ids = rows[:, 0].astype(numpy.int64)
parents = rows[:, 6].astype(numpy.int64)
index = numpy.empty(ids.max() + 1, numpy.int64)
index[ids] = numpy.arange(len(ids))
joined = parents >= 0
graph = coo_matrix((numpy.ones(int(joined.sum())), (index[ids[joined]], index[parents[joined]])),
                   shape=(len(ids), len(ids))).tocsr()
best = 1e9
for _ in range(3):
    start = time.perf_counter()
    count, labels = connected_components(graph, directed=False)
    best = min(best, time.perf_counter() - start)
print("scipy_components_s: %f s" % best)
print("scipy_components: %d count" % count)
)PY";

struct DrawScene
{
    bool ok = false;
    Qe::FBO target;
    Qe::Camera camera;
};

void SkeletonVsNumPyAndSciPy(benchmark::State& state)
{
    const int64_t rows = std::atoll(EnvOr("VE_SKELETON_ROWS", "1000000").c_str());
    const fs::path dir = EnvOr("VE_SKELETON_DIR", "/tmp/veltrin-skeleton-" + std::to_string(rows));
    const fs::path swc = TheForest(rows, dir);
    if (swc.empty())
    {
        state.SkipWithError("python3-bmtk's tracings are missing");
        return;
    }
    for (const char* name : {"demoMode", "loopControl", "componentColoring", "cutSWC"})
        ConfigManager::SetBoolVariable(name, false);
    ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);

    for (auto _ : state)
    {
        // Parsing, best of three.
        SWCP::Graph graph;
        double parse = 1e9, firstParse = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            SWCP::Parser parser;
            const auto start = Clock::now();
            const bool read = parser.ReadSWCFromFile(swc.string().c_str(), graph);
            const double seconds = Seconds(start);
            firstParse = i == 0 ? seconds : firstParse;
            parse = std::min(parse, seconds);
            if (!read || int64_t(graph.vertices.size()) != rows)
            {
                state.SkipWithError("the forest did not parse");
                return;
            }
        }

        // Loading from the store, components, geometry.
        ProjectIO::DBAccessor db = StoreOf(graph, dir / "store");
        SWCManager skeleton;
        auto start = Clock::now();
        skeleton.InjectDB(db);
        const double load = Seconds(start);
        double components = 1e9;
        for (int i = 0; i < 3; ++i)
        {
            start = Clock::now();
            skeleton.RecomputeComponents();
            components = std::min(components, Seconds(start));
        }

        DrawScene scene;
        double frame = 0, draw = 0;
        if (MakeContext())
        {
            Qe::FileSystem::AddResourcesSearchPath(fs::path(VE_PROJECT_DIR) / "data");
            ShaderCache::Instance().SetPath("shaders/");
            scene.ok = scene.target.Init(1280, 720, true, false, true, true) == 0;
            PlaceCamera(scene.camera, glm::vec3(0.0f, 1.0f, 0.0f),
                        glm::vec3(14000.0f, 0.0f, 30000.0f), glm::vec3(14000.0f, 0.0f, 0.0f), 60.0f,
                        1280.0f / 720.0f, 10.0f, 100000.0f);
        }
        {
            GeometryRenderer renderer(10);
            renderer.LoadShaders();
            start = Clock::now();
            skeleton.Update(&renderer);
            frame = Seconds(start);
            if (scene.ok)
            {
                scene.target.Bind();
                auto& gl = OpenGL::Get();
                gl.Viewport(0, 0, 1280, 720);
                gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                start = Clock::now();
                renderer.DrawStandalone(scene.camera);
                gl.Finish();
                draw = Seconds(start);
            }
        }

        // Deleting points of the forest with their records: 20 spread over the list.
        std::mt19937_64 random(11);
        std::vector<double> deletes;
        for (int i = 0; i < 20; ++i)
        {
            const int64_t id = graph.vertices[size_t(random() % graph.vertices.size())].id;
            start = Clock::now();
            skeleton.DeletePoint(id);
            deletes.push_back(Seconds(start));
        }
        std::sort(deletes.begin(), deletes.end());

        // The worst case: the middle of a single chain of a million points.
        SWCP::Graph chain;
        for (int64_t i = 0; i < rows; ++i)
        {
            chain.vertices.emplace_back(i, 3, double(i), 0.0, 0.0, 1.0f);
            if (i > 0)
                chain.edges.emplace_back(i - 1, i);
        }
        ProjectIO::DBAccessor chainDb = StoreOf(chain, dir / "chain");
        SWCManager line;
        line.InjectDB(chainDb);
        start = Clock::now();
        line.DeletePoint(rows / 2);
        const double chainDelete = Seconds(start);

        state.SetIterationTime(parse);
        const fs::path script = dir / "peer_skeleton.py";
        std::ofstream(script) << kPeer;
        bool ok = false;
        const auto peer =
            RunPeer("/usr/bin/python3 '" + script.string() + "' '" + swc.string() + "'", ok);
        if (!ok || peer.count("loadtxt_s") == 0 || peer.count("loadtxt_first_s") == 0 ||
            peer.count("scipy_components_s") == 0)
        {
            state.SkipWithError("the NumPy/SciPy peer failed (python3-scipy missing?)");
            return;
        }
        if (peer.count("loadtxt_rows") == 0 || int64_t(peer.at("loadtxt_rows")) != rows)
        {
            state.SkipWithError("loadtxt read another number of rows");
            return;
        }
        Print("rows", double(rows), "count");
        Print("file_MB", double(fs::file_size(swc)) / 1e6, "MB");
        Print("our_parse_s", parse, "s");
        Print("loadtxt_s", peer.at("loadtxt_s"), "s");
        Print("ratio_loadtxt_time_to_ours", peer.at("loadtxt_s") / parse, "x");
        Print("our_first_parse_s", firstParse, "s");
        Print("loadtxt_first_s", peer.at("loadtxt_first_s"), "s");
        Print("ratio_loadtxt_first_time_to_ours_first", peer.at("loadtxt_first_s") / firstParse,
              "x");
        // The former figure: our best of three against the peer's single pass.
        Print("ratio_loadtxt_first_time_to_ours_best", peer.at("loadtxt_first_s") / parse, "x");
        Print("our_components_s", components, "s");
        Print("scipy_components_s", peer.at("scipy_components_s"), "s");
        Print("ratio_scipy_time_to_ours", peer.at("scipy_components_s") / components, "x");
        Print("components_scipy", peer.at("scipy_components"), "count");
        Print("our_load_from_store_s", load, "s");
        Print("our_frame_geometry_ms", frame * 1e3, "ms");
        Print("our_draw_1280x720_ms", draw * 1e3, "ms");
        Print("delete_median_ms", deletes[deletes.size() / 2] * 1e3, "ms");
        Print("delete_max_ms", deletes.back() * 1e3, "ms");
        Print("delete_chain_middle_ms", chainDelete * 1e3, "ms");
        state.counters["parse_s"] = parse;
        state.counters["loadtxt_s"] = peer.at("loadtxt_s");
        state.counters["components_s"] = components;
        state.counters["scipy_s"] = peer.at("scipy_components_s");
        state.counters["delete_max_ms"] = deletes.back() * 1e3;
        state.counters["delete_chain_ms"] = chainDelete * 1e3;
    }
}
} // namespace

BENCHMARK(SkeletonVsNumPyAndSciPy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
