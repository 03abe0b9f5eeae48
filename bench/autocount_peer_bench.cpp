// One 256-cubed tile of automatic counting end to end (smoothing, distance field, climb and
// merge; the climb of the synchronous count and the CPU climb of the background count)
// beside scipy's distance_transform_edt and scikit-image's peak_local_max on the same
// volume: 400 balls of radius 5 on noise, made by the peer script, which also times its
// own detection and writes the centres. Prints both times, the ratio (peer / ours, above 1
// when ours is faster) and the balls each finds.
//
// The synchronous count climbs with the compute program, or on a software renderer with the
// same rule on the CPU (ClimbOnCpuAsOnGpu); the compute program's own time is printed
// beside it there, outside our figure.
//
// The peer runs on one thread, ours on every core (the software renderer's threads and the
// workers): each climb is therefore run twice, once on all cores and once with every
// thread of both sides pinned to the same single core, and the two ratios are printed
// (all-core, then per core).
#include "BenchGLContext.h"
#include "PeerResults.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/autoannotation/autocounting/DistanceFieldFilter.h"
#include "foundation/voxels/autoannotation/autocounting/PeakClimber.h"
#include "foundation/voxels/autoannotation/autocounting/SeparableConvolution.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeshader/ShaderCache.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/geometric.hpp>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kSide = 256;

const char* const kPeer = R"PY(
import sys, time
import numpy as np
from scipy import ndimage
from skimage.feature import peak_local_max

folder = sys.argv[1]
side, count, radius = 256, 400, 5.0
rng = np.random.default_rng(400)
centres = []
while len(centres) < count:
    c = rng.uniform(radius + 5, side - radius - 5, size=3)
    if all(np.sum((c - o) ** 2) >= (3.2 * radius) ** 2 for o in centres):
        centres.append(c)
centres = np.array(centres)
volume = rng.uniform(0, 16, size=(side, side, side)).astype(np.float32)
r = int(radius + 3)
g = np.arange(-r, r + 1)
for c in centres:
    i = np.floor(c).astype(int)
    z, y, x = np.meshgrid(g + i[2], g + i[1], g + i[0], indexing="ij")
    d = np.sqrt((x + 0.5 - c[0]) ** 2 + (y + 0.5 - c[1]) ** 2 + (z + 0.5 - c[2]) ** 2)
    ball = 200.0 / (1.0 + np.exp((d - radius) * 3.0))
    volume[z, y, x] = np.maximum(volume[z, y, x], ball)
volume = volume.astype(np.uint8)
volume.tofile(folder + "/volume.u8")
centres.astype(np.float32).tofile(folder + "/centres.f32")

start = time.perf_counter()
distance = ndimage.distance_transform_edt(volume >= 100)
peaks = peak_local_max(distance, min_distance=3, exclude_border=False, threshold_abs=1.0)
seconds = time.perf_counter() - start
found = 0
for c in centres:
    if len(peaks) and np.min(np.sum((peaks[:, ::-1] + 0.5 - c) ** 2, axis=1)) <= radius ** 2:
        found += 1
print("peer_s: %f" % seconds)
print("peer_peaks: %d" % len(peaks))
print("peer_found: %d" % found)
print("balls: %d" % count)
)PY";

std::vector<glm::vec3> ReadPoints(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<float> f;
    float v = 0.0f;
    while (in.read(reinterpret_cast<char*>(&v), 4))
        f.push_back(v);
    std::vector<glm::vec3> points;
    for (size_t i = 0; i + 2 < f.size(); i += 3)
        points.emplace_back(f[i], f[i + 1], f[i + 2]);
    return points;
}

// Balls with a found point within their radius; world points of a tile centred on the
// volume's centre, in voxels of side 1.
int Found(const std::vector<glm::vec3>& points, const std::vector<glm::vec3>& centres)
{
    int found = 0;
    for (const glm::vec3& c : centres)
        for (const glm::vec3& p : points)
            if (glm::distance(p + glm::vec3(kSide * 0.5f), c) <= 5.0f)
            {
                ++found;
                break;
            }
    return found;
}

void Report(const char* name, double value, const char* unit)
{
    std::printf("%s: %.4g %s\n", name, value, unit);
}

// Every thread of the process on the CPUs of `mask`; threads made later inherit it from
// the thread that makes them.
void PinAllThreads(const cpu_set_t& mask)
{
    for (const auto& entry : fs::directory_iterator("/proc/self/task"))
        sched_setaffinity(pid_t(std::stoi(entry.path().filename().string())), sizeof mask, &mask);
}

// The cores the process may run on, as the benchmark found them.
const cpu_set_t& AllCores()
{
    static const cpu_set_t all = []
    {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        sched_getaffinity(0, sizeof mask, &mask);
        return mask;
    }();
    return all;
}

// The last core the process may run on.
int OneCore()
{
    int core = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &AllCores()))
            core = c;
    return core;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void AutoCountTileVsScipy(benchmark::State& state)
{
    const bool onGpu = state.range(0) != 0;
    const bool oneCore = state.range(1) != 0;
    AllCores();
    // One context for the process: the shader cache's programs belong to it.
    static const bool context = MakeContext();
    if (!context)
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    const char* renderer = reinterpret_cast<const char*>(OpenGL::Get().GetString(GL_RENDERER));
    const bool software =
        renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                     std::strstr(renderer, "swrast"));
    Qe::FileSystem::AddResourcesSearchPath(VE_PROJECT_DIR "/data");
    ShaderCache::Instance().SetPath("shaders/");
    ConfigManager::SetBoolVariable("interpolateVoxels", false);
    const fs::path folder =
        fs::temp_directory_path() / ("ve-autocount-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "peer.py") << kPeer;
    const int core = OneCore();
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    CPU_SET(core, &pinned);
    PinAllThreads(oneCore ? pinned : AllCores());
    const std::string pin = oneCore ? "taskset -c " + std::to_string(core) + " " : "";
    for (auto _ : state)
    {
        bool ok = false;
        const auto peer = RunPeer(pin + "/usr/bin/python3 '" + (folder / "peer.py").string() +
                                      "' '" + folder.string() + "'",
                                  ok);
        if (!ok || !peer.count("peer_s"))
        {
            state.SkipWithError("the scipy / scikit-image peer failed (python3-skimage missing?)");
            break;
        }
        std::vector<uint8_t> bytes(size_t(kSide) * kSide * kSide);
        std::ifstream(folder / "volume.u8", std::ios::binary)
            .read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        const std::vector<glm::vec3> centres = ReadPoints(folder / "centres.f32");
        Raster raster = Raster::ConstructEmpty(Raster::R8, glm::ivec3(kSide));
        std::memcpy(raster.GetData(), bytes.data(), bytes.size()); // rows of 256 need no padding
        VoxelTexture3D node;
        node.InitEmpty();
        node.Upload(raster);

        // What the counter does for a tile of one 256-cubed block: cells of 10 voxels. The
        // programs are built (and the software renderer's code generated) once per process,
        // before the clock starts, by a count of a small tile.
        const glm::vec3 voxel(1.0f), kernel(10.0f), scale(1.0f), centre(0.0f);
        const float threshold = 100.0f / 255.0f;
        {
            SeparableConvolution warm(voxel, threshold);
            warm.SetKernel(kernel);
            warm.SetRegion(glm::ivec3(0), glm::ivec3(16), scale);
            warm.SetInputTexture(&node);
            auto tile = std::make_shared<VoxelTexture3D>();
            tile->InitEmpty();
            warm.SetOutputTexture(tile);
            std::shared_ptr<Raster> r = warm.Apply();
            DistanceFieldFilter warmField(voxel, threshold);
            warmField.SetTexture(tile);
            warmField.SetRaster(r);
            warmField.Apply();
            PeakClimber warmClimber(voxel, kernel);
            warmClimber.SetInputs(tile, r, centre, scale);
            warmClimber.ClimbOnGpu();
        }
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Clock::now();
        SeparableConvolution convolution(voxel, threshold);
        convolution.SetKernel(kernel);
        convolution.SetRegion(glm::ivec3(0), glm::ivec3(kSide), scale);
        convolution.SetInputTexture(&node);
        auto field = std::make_shared<VoxelTexture3D>();
        field->InitEmpty();
        convolution.SetOutputTexture(field);
        std::shared_ptr<Raster> smoothed = convolution.Apply();
        const double smoothing = std::chrono::duration<double>(Clock::now() - start).count();
        DistanceFieldFilter distance(voxel, threshold);
        distance.SetTexture(field);
        distance.SetRaster(smoothed);
        distance.Apply();
        const double passes = std::chrono::duration<double>(Clock::now() - start).count();
        PeakClimber climber(voxel, kernel);
        std::vector<glm::vec3> points;
        if (onGpu)
        {
            climber.SetInputs(field, smoothed, centre, scale);
            points = software ? climber.ClimbOnCpuAsOnGpu() : climber.ClimbOnGpu();
        }
        else
            points = climber.MergePoints(climber.ClimbOnCpu(*smoothed, centre, scale));
        const double ours = std::chrono::duration<double>(Clock::now() - start).count();
        OpenGL::Get().Finish();
        const double oursCpu = ProcessCpuSeconds() - cpuStart;
        state.SetIterationTime(ours);
        if (onGpu && software)
        {
            // The compute program the synchronous count leaves out here, for the record:
            // its points are the same.
            PeakClimber program(voxel, kernel);
            program.SetInputs(field, smoothed, centre, scale);
            const auto programStart = Clock::now();
            const std::vector<glm::vec3> programPoints = program.ClimbOnGpu();
            Report("compute_program_climb_and_merge_s",
                   std::chrono::duration<double>(Clock::now() - programStart).count(), "s");
            Report("compute_program_points_differ", programPoints != points ? 1 : 0, "");
        }

        const int found = Found(points, centres);
        Report("mode", onGpu ? 1 : 0,
               !onGpu     ? "(CPU climb)"
               : software ? "(synchronous count's climb: the compute program's rule on the CPU)"
                          : "(synchronous count's climb: the compute program)");
        Report("cores", oneCore ? 1 : CPU_COUNT(&AllCores()),
               oneCore ? "(both sides pinned to one core)" : "(ours on all; the peer on one)");
        Report("our_cpu_s", oursCpu, "s");
        Report("our_s", ours, "s");
        Report("our_smoothing_s", smoothing, "s");
        Report("our_distance_field_s", passes - smoothing, "s");
        Report("our_climb_and_merge_s", ours - passes, "s");
        Report("peer_s", peer.at("peer_s"), "s");
        Report(oneCore ? "ratio_peer_time_to_ours_per_core" : "ratio_peer_time_to_ours",
               peer.at("peer_s") / ours, "x");
        Report("our_points", double(points.size()), "");
        Report("our_found", found, "balls");
        Report("peer_found", peer.at("peer_found"), "balls");
        Report("balls", peer.at("balls"), "");
        state.counters["our_s"] = ours;
        state.counters["peer_s"] = peer.at("peer_s");
        state.counters["speedup"] = peer.at("peer_s") / ours;
        state.counters["our_found"] = found;
        state.counters["peer_found"] = peer.at("peer_found");
    }
    PinAllThreads(AllCores());
    fs::remove_all(folder);
}
} // namespace

BENCHMARK(AutoCountTileVsScipy)
    ->ArgNames({"gpu", "one_core"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
