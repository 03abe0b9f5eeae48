// The annotation tools' per-frame work on the main thread, without a GL context: the dashed
// outlines of ten cut-plane slots (five slabs) through a 512-voxel box, and a 10,000-point
// stroke in the making handed to the drawing manager's frame. Prints each frame's best time
// beside its budget (0.2 ms for the outlines, 0.5 ms for the stroke); the machine may be
// shared, so compare only figures of the same run.
#include "BenchFigures.h"

#include "foundation/drawingmanager/DrawingManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "toolchain/tools/cutplanetool/CutPlane.h"
#include "toolchain/tools/drawingtool/DrawingToolLogic.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
const glm::vec3 kMin(-256.0f);
const glm::vec3 kMax(256.0f);
// 5 cm of the room over a 512-voxel volume shown a metre wide.
constexpr float kDash = 25.6f;

// Five slabs of two facing planes, each tilted its own way through the box.
std::vector<glm::vec4> TenSlots()
{
    std::vector<glm::vec4> planes;
    for (int i = 0; i < 5; ++i)
    {
        const float a = 0.4f + 0.7f * float(i);
        const glm::vec3 n = glm::normalize(glm::vec3(std::cos(a), std::sin(a), 0.3f + 0.2f * i));
        const float w = 20.0f * float(i);
        planes.emplace_back(n, w);
        planes.emplace_back(-n, 40.0f - w);
    }
    return planes;
}

void TenSlabOutlinesFrame(benchmark::State& state)
{
    const std::vector<glm::vec4> planes = TenSlots();
    GeometryRenderer renderer(10);
    double best = 1e9;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (size_t slot = 0; slot < planes.size(); ++slot)
            CutPlane::EmitDashedOutline(renderer, nullptr, planes[slot], kMin, kMax, false, kDash,
                                        glm::ivec4(255, 51, 51, 255));
        const double seconds = Seconds(start);
        renderer.Clear(false);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print("outlines_frame_ms", best * 1e3, "ms");
    Print("outlines_budget_ms", 0.2, "ms");
    state.counters["within_budget"] = best * 1e3 <= 0.2 ? 1.0 : 0.0;
}

void TenThousandPointStrokeFrame(benchmark::State& state)
{
    std::vector<DrawingManagerNode> stroke(10000);
    for (size_t i = 0; i < stroke.size(); ++i)
    {
        const float t = float(i) * 0.01f;
        stroke[i].position =
            glm::vec3(100.0f * std::cos(t), 100.0f * std::sin(t), float(i) * 0.02f);
        stroke[i].direction = glm::vec3(0.0f, 0.0f, -1.0f);
        stroke[i].color = glm::vec3(255.0f, 127.0f, 0.0f);
        stroke[i].width = 2.0f;
        stroke[i].action = 1;
        stroke[i].brushMode = 1;
    }
    DrawingManager manager;
    // The volume shown a metre wide at the height of the hands.
    const glm::mat4 projectToWorld =
        glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(0.002f));
    double best = 1e9;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        DrawingToolLogic::SubmitStroke(manager, stroke, projectToWorld, 0.002f);
        const double seconds = Seconds(start);
        manager.ResetFrameBuffers();
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print("stroke_points", double(stroke.size()), "count");
    Print("stroke_frame_ms", best * 1e3, "ms");
    Print("stroke_budget_ms", 0.5, "ms");
    state.counters["within_budget"] = best * 1e3 <= 0.5 ? 1.0 : 0.0;
}
} // namespace

BENCHMARK(TenSlabOutlinesFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(TenThousandPointStrokeFrame)
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);
