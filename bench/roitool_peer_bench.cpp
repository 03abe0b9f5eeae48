// The region-of-interest tool's supervoxels of a 128-cubed region (two bright balls in noise,
// the thresholded voxels as the mask) through the embedded interpreter, beside
// scikit-image's slic run by Debian's interpreter on the same raster; and the main-thread
// arithmetic of a paint frame (the stroke, its flags and bytes) and of the handles (nearest
// corner and edge of the box, marker colour). Prints the figures and the ratio ours /
// scikit-image; the machine may be shared, so compare only figures of the same run.
//
// Settings (environment):
//   VE_ROITOOL_DIR     where the region and the peer go (default /tmp/veltrin-roitool)
//   VE_ROITOOL_ROUNDS  rounds of the supervoxels, ours and the peer's each (default 3); the
//                      best of them is the figure
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "PeerResults.h"

#include "python/EmbeddedPython.h"
#include "toolchain/tools/roitool/RoiToolRules.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <random>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kSide = 128;
constexpr int kSegments = 400;
constexpr float kCompactness = 0.1f;

Raster Region(std::vector<uint16_t>& voxels)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(0, 300);
    Raster image = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kSide));
    voxels.assign(size_t(kSide) * kSide * kSide, 0);
    for (int z = 0; z < kSide; ++z)
        for (int y = 0; y < kSide; ++y)
        {
            uint8_t* row = image.GetScanLinePtr(y, z, true);
            for (int x = 0; x < kSide; ++x)
            {
                const glm::vec3 p(x, y, z);
                const bool ball = glm::distance(p, glm::vec3(40.0f)) < 25.0f ||
                                  glm::distance(p, glm::vec3(88.0f)) < 30.0f;
                const uint16_t v = uint16_t((ball ? 3000 : 200) + noise(random));
                std::memcpy(row + 2 * x, &v, 2);
                voxels[(size_t(z) * kSide + size_t(y)) * kSide + size_t(x)] = v;
            }
        }
    return image;
}

int Rounds()
{
    return std::max(1, std::atoi(EnvOr("VE_ROITOOL_ROUNDS", "3").c_str()));
}

const char* const kSlicPeer = R"PY(
import sys, time
import numpy as np
from skimage.segmentation import slic
img = np.fromfile(sys.argv[1], dtype=np.uint16).reshape(128, 128, 128)
mask = (img > 1000) & (img < 65535)
best = 1e9
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    labels = slic(img, n_segments=400, compactness=0.1, spacing=(1.0, 1.0, 1.0), mask=mask,
                  start_label=1, channel_axis=None)
    best = min(best, time.perf_counter() - start)
print("skimage_slic_s: %.6f s" % best)
print("skimage_labels: %d count" % int(labels.max()))
)PY";

void SupervoxelsVsScikitImage(benchmark::State& state)
{
    if (!Dorvask::InitThreads())
    {
        state.SkipWithError("the embedded interpreter did not start");
        return;
    }
    std::vector<uint16_t> voxels;
    const Raster image = Region(voxels);
    size_t count = 0;
    const Raster mask = RoiToolRules::SupervoxelCandidates(image, 1, 1000.0, 65535.0, count);
    double best = 1e9;
    int labels = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const Raster result = Dorvask::SLIC(image, mask, glm::vec3(1.0f), kCompactness, kSegments);
        const double seconds = Seconds(start);
        if (!result.Valid())
        {
            state.SkipWithError("no supervoxels");
            return;
        }
        uint16_t top = 0;
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
            {
                const uint8_t* row = result.GetScanLinePtr(y, z, false);
                for (int x = 0; x < kSide; ++x)
                {
                    uint16_t v = 0;
                    std::memcpy(&v, row + 2 * x, 2);
                    top = std::max(top, v);
                }
            }
        labels = top;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print("candidates", double(count), "count");
    Print("ours_labels", labels, "count");
    Print("ours_slic_s", best, "s");
    const fs::path dir = SettingFolder("VE_ROITOOL_DIR", "/tmp/veltrin-roitool");
    SaveValues(dir / "region.u16", voxels);
    bool ok = false;
    const auto peer = RunPythonPeer(dir, "peer_slic.py", kSlicPeer,
                                    {(dir / "region.u16").string(), std::to_string(Rounds())}, ok);
    if (!ok || !peer.count("skimage_slic_s"))
    {
        state.SkipWithError("the scikit-image peer failed");
        return;
    }
    Print("skimage_labels", peer.at("skimage_labels"), "count");
    Print("skimage_slic_s", peer.at("skimage_slic_s"), "s");
    Print("ratio_ours_over_skimage", best / peer.at("skimage_slic_s"), "x");
    state.counters["ratio"] = best / peer.at("skimage_slic_s");
}

// A paint frame's arithmetic on the main thread: the stroke for the session and its bytes.
void PaintFrameArithmetic(benchmark::State& state)
{
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0.2f, 0.1f, 1.0f));
    RoiToolRules::StrokeSwitches switches;
    switches.blank = true;
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 0.01f;
        const MaskStroke stroke = RoiToolRules::PaintStroke(glm::vec3(x, 1.0f, 2.0f), 20.0f,
                                                            RoiToolRules::StrokeFlags(7, switches),
                                                            glm::inverse(turn), 1);
        const bool finite = RoiToolRules::IsFiniteStroke(stroke);
        std::string bytes = RoiToolRules::StrokeBytes(stroke);
        benchmark::DoNotOptimize(finite);
        benchmark::DoNotOptimize(bytes);
    }
}

// The handles of one frame: nearest of 8 corners and 12 edge middles, and the marker colour.
void HandleFrameArithmetic(benchmark::State& state)
{
    std::vector<glm::vec3> points;
    for (int i = 0; i < 20; ++i)
        points.push_back(glm::vec3(float(i % 2), float((i / 2) % 2), float(i / 4)));
    const glm::mat4 toWorld =
        glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 0.2f, 1.3f)), glm::vec3(0.03f));
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.001f;
        const glm::vec3 tip(t, 0.2f, 1.3f);
        float best = 1e30f;
        for (const glm::vec3& p : points)
            best = std::min(best, glm::distance(glm::vec3(toWorld * glm::vec4(p, 1.0f)), tip));
        const glm::ivec4 color = RoiToolRules::HandleMarkerColor(best);
        benchmark::DoNotOptimize(color);
    }
}
} // namespace

BENCHMARK(SupervoxelsVsScikitImage)
    ->UseManualTime()
    ->Iterations(Rounds())
    ->Unit(benchmark::kSecond);
BENCHMARK(PaintFrameArithmetic)->Unit(benchmark::kMicrosecond);
BENCHMARK(HandleFrameArithmetic)->Unit(benchmark::kMicrosecond);
