// Counting points, in one run beside peers:
// - 100,000 points into proofreading regions (the grid search and the region counts)
//   beside NumPy's histogramdd binning the same points into the same grid;
// - importing a 1,000,000-row counting CSV into a project store (read, parse, store in one
//   write) beside pandas reading the same file into a frame (and Python's csv module
//   only parsing it, the former peer); the points read back from the store must be
//   pandas' rows (each colour's count, the coordinates' sums);
// - the per-frame update and draw of 100,000 counting points at 1280 x 720 on the
//   software GL (CPU ms per frame of the whole process, the GL driver's threads included).
// Each prints its figures and, with a peer, the ratio ours / peer. The import runs at
// equal threads: the whole process and pandas on one core (figures beginning "one_core_"),
// then both on all cores (the figures without a prefix).
//
// Settings (environment):
//   VE_COUNTING_DIR    where the files and the store go (default /tmp/veltrin-counting)
//   VE_COUNTING_ROWS   rows of the CSV file (default 1000000)
//   VE_COUNTING_FRAMES frames timed for the drawing (default 20)
// The machine may be shared: compare only figures of the same run.
#include "BenchCamera.h"
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "BenchGLContext.h"
#include "CoreAffinity.h"
#include "PeerResults.h"

#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/countingpointmanager/CountingServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

fs::path Folder()
{
    return SettingFolder("VE_COUNTING_DIR", "/tmp/veltrin-counting");
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::vector<glm::vec3> RandomPoints(int n, const glm::vec3& min, const glm::vec3& max,
                                    uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<glm::vec3> points(static_cast<size_t>(n));
    for (glm::vec3& p : points)
        for (int axis = 0; axis < 3; ++axis)
            p[axis] = std::uniform_real_distribution<float>(min[axis], max[axis])(random);
    return points;
}

const char* const kHistogramPeer = R"PY(
import sys, time
import numpy as np
points = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 3).astype(np.float64)
grid = [int(v) for v in sys.argv[2:5]]
edges = [np.linspace(0.0, [400.0, 300.0, 100.0][a], grid[a] + 1) for a in range(3)]
best = 1e9
for _ in range(5):
    start = time.perf_counter()
    counts, _ = np.histogramdd(points, bins=edges)
    best = min(best, time.perf_counter() - start)
print("histogramdd_s: %f s" % best)
print("histogramdd_fullest: %d count" % counts.max())
)PY";

void RegionsVsHistogramdd(benchmark::State& state)
{
    const glm::vec3 max(400.0f, 300.0f, 100.0f);
    const std::vector<glm::vec3> points = RandomPoints(100000, glm::vec3(0.0f), max, 11);
    double best = 1e9;
    CountProofreader proofreader;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        proofreader.Reset();
        proofreader.SetBox(glm::vec3(0.0f), max);
        proofreader.BuildRegions(points);
        const double seconds = Seconds(start);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    const glm::ivec3 grid = proofreader.GetRegionGrid();
    Print("regions", proofreader.GetTotalRegions(), "count");
    Print("ours_s", best, "s");
    const fs::path dir = Folder();
    SaveValues(dir / "points.f32", points);
    bool ok = false;
    const auto peer = RunPythonPeer(dir, "peer_histogramdd.py", kHistogramPeer,
                                    {(dir / "points.f32").string(), std::to_string(grid.x),
                                     std::to_string(grid.y), std::to_string(grid.z)},
                                    ok);
    if (!ok || !peer.count("histogramdd_s"))
    {
        state.SkipWithError("the NumPy peer failed");
        return;
    }
    Print("histogramdd_s", peer.at("histogramdd_s"), "s");
    Print("ratio_ours_over_histogramdd", best / peer.at("histogramdd_s"), "x");
    state.counters["ratio"] = best / peer.at("histogramdd_s");
}

const char* const kCsvPeer = R"PY(
import csv, sys, time
start = time.perf_counter()
rows = 0
with open(sys.argv[1], newline="") as f:
    reader = csv.reader(f)
    next(reader)
    for row in reader:
        if len(row) == 4:
            (row[0], float(row[1]), float(row[2]), float(row[3]))
            rows += 1
print("python_csv_s: %f s" % (time.perf_counter() - start))
print("python_csv_rows: %d count" % rows)
import pandas
start = time.perf_counter()
cpu = time.process_time()
frame = pandas.read_csv(sys.argv[1])
print("pandas_s: %f s" % (time.perf_counter() - start))
print("pandas_cpu_s: %f s" % (time.process_time() - cpu))
print("pandas_rows: %d count" % len(frame))
for color, count in frame["color"].value_counts().items():
    print("pandas_count_%s: %d count" % (color, count))
for axis in "xyz":
    print("pandas_sum_%s: %.9g" % (axis, frame[axis].sum()))
    print("pandas_abs_sum_%s: %.9g" % (axis, frame[axis].abs().sum()))
)PY";

// One import beside pandas on the cores the process has now; the figures' names begin
// with `prefix`. The import's seconds, or 0 when a side failed or the answers differ.
double ImportBesidePandas(benchmark::State& state, const fs::path& dir, const fs::path& csv,
                          int64_t rows, const std::string& prefix)
{
    auto P = [&](const char* name, double value, const char* unit)
    { Print((prefix + name).c_str(), value, unit); };
    ProjectIO::CoordinateFrame frame(glm::vec3(1.0f), glm::vec3(512.0f));
    frame.SetUnits(ProjectIO::CoordinateFrame::Voxels);
    double best = 1e9;
    double bestCpu = 1e9;
    struct
    {
        std::map<std::string, double> counts;
        double sums[3] = {0.0, 0.0, 0.0};
    } answer;
    {
        fs::remove_all(dir / "store");
        ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(dir / "store", true);
        CountingPointManager counting;
        counting.InjectDB(db);
        const auto start = Clock::now();
        const double cpu = ProcessCpuSeconds();
        const bool stored = counting.IngestCSV(csv, frame) && counting.GetTotalCount() == rows;
        const double seconds = Seconds(start);
        bestCpu = std::min(bestCpu, ProcessCpuSeconds() - cpu);
        // The answer is what the store holds: the points read back, per colour and summed in
        // the file's frame, against pandas' frame below.
        CountingPointManager reloaded;
        reloaded.InjectDB(db);
        answer = {};
        for (const AnnotationRecords::ColorPoint& point : reloaded.GetCountPointList())
        {
            ++answer.counts[CountingPointManager::GetColorNameByID(point.color)];
            const glm::vec3 p =
                frame.ToCustomFrame(point.position, ProjectIO::CoordinateFrame::Center,
                                    ProjectIO::CoordinateFrame::Voxels);
            for (int axis = 0; axis < 3; ++axis)
                answer.sums[axis] += double(p[axis]);
        }
        db.Close();
        if (!stored)
        {
            state.SkipWithError("the import failed");
            return 0.0;
        }
        best = std::min(best, seconds);
    }
    P("file_bytes", double(fs::file_size(csv)), "B");
    P("ours_import_s", best, "s");
    bool ok = false;
    const auto peer = RunPythonPeer(dir, "peer_csv.py", kCsvPeer, {csv.string()}, ok);
    if (!ok || !peer.count("python_csv_s"))
    {
        state.SkipWithError("the Python csv peer failed");
        return 0.0;
    }
    if (!peer.count("pandas_s") || peer.at("pandas_rows") != double(rows))
    {
        state.SkipWithError("the pandas peer failed (python3-pandas missing?)");
        return 0.0;
    }
    // The same answer: every colour's count, and the coordinates' sums to float precision
    // (ours holds floats, pandas doubles).
    bool same = true;
    for (const auto& [color, count] : answer.counts)
        same = same && peer.count("pandas_count_" + color) &&
               peer.at("pandas_count_" + color) == count;
    for (int axis = 0; axis < 3; ++axis)
    {
        const std::string name = std::string(1, char('x' + axis));
        same = same && peer.count("pandas_sum_" + name) &&
               std::abs(answer.sums[axis] - peer.at("pandas_sum_" + name)) <=
                   1e-6 * peer.at("pandas_abs_sum_" + name);
    }
    P("same_answer", same ? 1 : 0, "");
    if (!same)
    {
        state.SkipWithError("the stored points are not pandas' rows");
        return 0.0;
    }
    // pandas is what a user would choose; the csv module's loop is the former peer.
    P("pandas_s", peer.at("pandas_s"), "s");
    P("ratio_ours_over_pandas", best / peer.at("pandas_s"), "x");
    // Ours reads and stores on several workers, pandas on one thread: the CPU time of all
    // threads is the per-core figure.
    P("ours_import_cpu_s", bestCpu, "s");
    P("pandas_cpu_s", peer.at("pandas_cpu_s"), "s");
    P("ratio_ours_over_pandas_cpu", bestCpu / peer.at("pandas_cpu_s"), "x");
    P("python_csv_s", peer.at("python_csv_s"), "s");
    P("ratio_ours_over_python_csv", best / peer.at("python_csv_s"), "x");
    state.counters[prefix + "ratio"] = best / peer.at("pandas_s");
    state.counters[prefix + "ratio_cpu"] = bestCpu / peer.at("pandas_cpu_s");
    state.counters["same_answer"] = same ? 1.0 : 0.0;
    return best;
}

void ImportVsPythonCsv(benchmark::State& state)
{
    const int64_t rows = std::atoll(EnvOr("VE_COUNTING_ROWS", "1000000").c_str());
    const fs::path dir = Folder();
    const fs::path csv = dir / ("counts-" + std::to_string(rows) + ".csv");
    if (!fs::exists(csv))
    {
        std::ofstream out(csv, std::ios::binary);
        out << "color,x,y,z\n";
        std::mt19937 random(12);
        std::uniform_real_distribution<float> coordinate(-250.0f, 250.0f);
        const char* names[] = {"Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Violet"};
        char line[128];
        for (int64_t i = 0; i < rows; ++i)
        {
            const int length =
                std::snprintf(line, sizeof line, "%s,%f,%f,%f\n", names[i % 7], coordinate(random),
                              coordinate(random), coordinate(random));
            out.write(line, length);
        }
    }
    for (auto _ : state)
    {
        // At equal threads: the whole process and pandas on one core, then both on all.
        double seconds = 0.0;
        for (const CoreSetting& setting : EqualThreadSettings())
        {
            const OnCores on(setting.cores);
            const std::string prefix = setting.name == "all_cores" ? "" : setting.name + "_";
            seconds = on.pinned ? ImportBesidePandas(state, dir, csv, rows, prefix) : 0.0;
            if (!on.pinned)
                state.SkipWithError("the process could not be set on its cores");
            if (seconds <= 0.0)
                return;
        }
        state.SetIterationTime(seconds);
    }
}

// The project around the drawn points: no region of interest, no cut planes.
class BenchServices : public CountingServices
{
public:
    bool IsActiveState() const override { return false; }
    void UpdateCountingPoints(const std::vector<AnnotationRecords::ColorPoint>&) override {}
    void UpdateCountingPointColorMap(const std::map<int, int>&) override {}
    void UpdateCountingPointUniqueID(int) override {}
    const StateSync::WorldState* GetWorldState() const override { return nullptr; }
    CountProofreader* GetBoundProofreader() const override { return nullptr; }
    CountProofreader* GetCurrentProofreader() const override { return nullptr; }
    glm::vec3 GetMin() const override { return glm::vec3(-1.0f); }
    glm::vec3 GetMax() const override { return glm::vec3(1.0f); }
    bool GetIsRoiDrawn() const override { return false; }
    bool GetShowRoi() const override { return false; }
    void SetShowRoi(bool) override {}
    std::vector<glm::vec4> GetCutPlaneList() const override { return {}; }
    void GetBoundingBox(glm::vec3& a, glm::vec3& b) const override
    {
        a = glm::vec3(-1.0f);
        b = glm::vec3(1.0f);
    }
    void SetRoi(const glm::vec3&, const glm::vec3&) override {}
    void EnableRoiOption(bool) override {}
    void SetRoiTransform(const glm::vec3&, const glm::vec3&, bool) override {}
    void PushTextline(const std::string&) override {}
    DenseVoxelRenderer* GetDVR() const override { return nullptr; }
    glm::ivec3 GetBlockSize() const override { return glm::ivec3(0); }
};

void UpdateAndDraw(benchmark::State& state)
{
    if (!MakeContext())
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    const fs::path dir = Folder();
    ConfigFiles::SetSettingsFolder(dir / "settings");
    ConfigFiles::SetResourceReader(ConfigFiles::FolderReader(fs::path(VE_PROJECT_DIR) / "data"));
    ConfigManager::Init();
    ConfigManager::LoadConfig();
    Qe::FileSystem::AddResourcesSearchPath(fs::path(VE_PROJECT_DIR) / "data");
    ShaderCache::Instance().SetPath("shaders/");
    Qe::FBO target;
    if (target.Init(1280, 720, true, false, true, true) != 0)
    {
        state.SkipWithError("no frame buffer");
        return;
    }
    Qe::Camera camera;
    PlaceCamera(camera, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 2.5f), glm::vec3(0.0f),
                60.0f, 1280.0f / 720.0f, 0.05f, 100.0f);

    CountingPointManager counting;
    counting.InjectServices(std::make_shared<BenchServices>());
    counting.SetAutoCountColor(3);
    counting.InsertTempPoints(RandomPoints(100000, glm::vec3(-1.0f), glm::vec3(1.0f), 13),
                              {glm::vec3(-1.0f), glm::vec3(1.0f)});
    counting.ClearTempPoints(true);
    GeometryRenderer renderer(10);
    renderer.LoadShaders();
    const int frames = std::atoi(EnvOr("VE_COUNTING_FRAMES", "20").c_str());
    double updateCpu = 0.0, frameCpu = 0.0, frameWall = 0.0;
    int timed = 0;
    for (auto _ : state)
    {
        for (int f = 0; f < frames; ++f)
        {
            const auto start = Clock::now();
            const double cpu0 = ProcessCpuSeconds();
            counting.Update(0.016f, &renderer);
            const double cpu1 = ProcessCpuSeconds();
            target.Bind();
            auto& gl = OpenGL::Get();
            gl.Viewport(0, 0, 1280, 720);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            renderer.DrawStandalone(camera);
            renderer.EndFrame();
            gl.Finish();
            updateCpu += cpu1 - cpu0;
            frameCpu += ProcessCpuSeconds() - cpu0;
            frameWall += Seconds(start);
            ++timed;
        }
        state.SetIterationTime(frameWall / timed);
    }
    Print("points", counting.GetTotalCount(), "count");
    Print("update_cpu_ms_per_frame", updateCpu * 1e3 / timed, "ms");
    Print("update_and_draw_cpu_ms_per_frame", frameCpu * 1e3 / timed, "ms");
    Print("update_and_draw_ms_per_frame", frameWall * 1e3 / timed, "ms");
}
} // namespace

BENCHMARK(RegionsVsHistogramdd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportVsPythonCsv)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(UpdateAndDraw)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
