// The measuring and label tools' per-frame work on the main thread, without a GL context: a
// 50-point distance chain under construction drawn as dashed legs to the tip, the pick of the
// nearest of 100 stored chains of 20 anchors and the drag of one of their points; and the
// nearest of 1,000 placed labels to the tip with the dial's step. Prints each frame's best time
// beside its budget (0.3 ms); the machine may be shared, so compare only figures of the same
// run.
#include "BenchFigures.h"

#include "foundation/labelmanager/LabelManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "toolchain/tools/labeltool/LabelToolLogic.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 0.3;
const glm::ivec4 kTipColor(0, 240, 15, 255);

void MeasuringToolFrame(benchmark::State& state)
{
    MeasuringToolManager manager;
    for (int i = 0; i < 100; ++i)
    {
        std::vector<glm::vec3> chain;
        for (int k = 0; k < 20; ++k)
            chain.emplace_back(0.05f * float(k), 0.03f * float(i), 0.01f * float(k % 3));
        manager.AddDistanceMeasurement(chain, {});
    }
    std::vector<glm::vec3> building;
    for (int k = 0; k < 50; ++k)
        building.emplace_back(0.2f * std::cos(0.1f * float(k)), 0.2f * std::sin(0.1f * float(k)),
                              0.5f);
    GeometryRenderer renderer(10);
    double best = 1e9;
    float t = 0.0f;
    for (auto _ : state)
    {
        const glm::vec3 tip(0.5f + 0.001f * std::sin(t), 1.5f, 0.01f);
        t += 0.1f;
        const auto start = Clock::now();
        MeasuringToolManager::DrawDashedLine(&renderer, building.back(), tip, 0.02f, 0.001f,
                                             kTipColor);
        for (size_t i = building.size() - 1; i-- > 0;)
            MeasuringToolManager::DrawDashedLine(&renderer, building[i], building[i + 1], 0.02f,
                                                 0.001f, kTipColor);
        // The pick and a drag of the picked anchor (the chain's lengths again).
        if (manager.FindHover(tip, true)->kind == 1)
            manager.MoveHoveredPoint(true, tip);
        const double seconds = Seconds(start);
        renderer.Clear(false);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print("measuring_frame_ms", best * 1e3, "ms");
    Print("measuring_budget_ms", kBudgetMs, "ms");
    state.counters["within_budget"] = best * 1e3 <= kBudgetMs ? 1.0 : 0.0;
}

void LabelToolFrame(benchmark::State& state)
{
    LabelManager manager;
    std::vector<std::string> texts = {"nucleus", "axon", "dendrite"};
    std::vector<LabelManager::PlacedLabelInfo> placed;
    for (int i = 0; i < 1000; ++i)
        placed.push_back({glm::vec3(0.01f * float(i % 40), 0.01f * float(i / 40), 0.2f),
                          texts[size_t(i) % texts.size()], 0.00075f});
    manager.LoadLabels(texts, placed);
    double best = 1e9;
    int step = 0;
    int last = 7;
    for (auto _ : state)
    {
        const glm::vec3 tip(0.2f, 0.12f + 0.0001f * float(step % 7), 0.21f);
        const auto start = Clock::now();
        const int change = LabelToolLogic::DialChange(last, step % 8);
        if (change < 0)
            manager.SwitchToPreviousLabel();
        else if (change > 0)
            manager.SwitchToNextLabel();
        last = step % 8;
        benchmark::DoNotOptimize(manager.GetNearestLabel(tip, nullptr));
        const double seconds = Seconds(start);
        ++step;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print("label_frame_ms", best * 1e3, "ms");
    Print("label_budget_ms", kBudgetMs, "ms");
    state.counters["within_budget"] = best * 1e3 <= kBudgetMs ? 1.0 : 0.0;
}
} // namespace

BENCHMARK(MeasuringToolFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(LabelToolFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);
