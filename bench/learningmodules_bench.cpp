// CPU time of one frame of the learning-module runner and recorder, with the application
// answering through plain fields (the fake services of the tests): what the exercises
// compute per frame, without the heads-up display's and renderer's own work.
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"

#include "foundation/learningmodules/FakeExerciseServices.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
// A module of one exercise, started, with a frame's draws dropped after each frame.
void RunFrames(benchmark::State& state, const IExercisePtr& exercise,
               VeTest::FakeExerciseServices& core)
{
    LearningModule module("bench");
    module.AddExercise(LearningModule::ExerciseInfo(exercise));
    LearningModuleState runner(&core);
    runner.RunPresentationLearningModule(module);
    runner.Update(0.011f);
    for (auto _ : state)
    {
        runner.Update(0.011f);
        core.spheres.clear();
        core.billboards.clear();
    }
    benchmark::DoNotOptimize(exercise->GetResults());
}

void BM_RunnerPrompt(benchmark::State& state)
{
    VeTest::FakeExerciseServices core;
    RunFrames(state, std::make_shared<PromptExercise>(nullptr, "Read the instructions", "", 1),
              core);
}
BENCHMARK(BM_RunnerPrompt);

void BM_RunnerMultipleChoice(benchmark::State& state)
{
    VeTest::FakeExerciseServices core;
    RunFrames(state,
              std::make_shared<MultipleChoiceExercise>(
                  nullptr, "Which?", "", 1, std::vector<std::string>{"a", "b", "c"}, "a"),
              core);
}
BENCHMARK(BM_RunnerMultipleChoice);

void BM_RunnerController(benchmark::State& state)
{
    VeTest::FakeExerciseServices core;
    RunFrames(state,
              std::make_shared<ControllerExercise>(
                  nullptr, "", "", 1,
                  std::vector<ControllerExercise::ButtonEvent>{
                      ControllerExercise::ButtonEvent(Qe::VR::IController::Trigger),
                      ControllerExercise::ButtonEvent(Qe::VR::IController::Grip)}),
              core);
}
BENCHMARK(BM_RunnerController);

void BM_RunnerLabelDragging50(benchmark::State& state)
{
    VeTest::FakeExerciseServices core;
    core.projectName = "P";
    std::vector<std::string> texts;
    std::vector<glm::vec3> positions;
    for (int i = 0; i < 50; ++i)
    {
        texts.push_back("label " + std::to_string(i));
        positions.emplace_back(0.01f * float(i), 0.0f, 0.0f);
    }
    // Half of them placed, on their targets.
    for (int i = 0; i < 25; ++i)
        core.placedLabels.push_back({positions[size_t(i)], texts[size_t(i)], 1.0f});
    auto exercise = std::make_shared<LabelDraggingExercise>(
        nullptr, "Place", "", 50, "P", texts, positions, std::vector<float>(50, 1.0f));
    LearningModule module("bench");
    module.AddExercise(LearningModule::ExerciseInfo(exercise));
    LearningModuleState runner(&core);
    runner.RunPresentationLearningModule(module);
    runner.Update(0.011f);
    const auto placed = core.placedLabels;
    core.placedLabels = placed;
    for (auto _ : state)
        runner.Update(0.011f);
    benchmark::DoNotOptimize(core.targets.size());
}
BENCHMARK(BM_RunnerLabelDragging50);

void BM_RecorderController(benchmark::State& state)
{
    VeTest::FakeExerciseServices core;
    LearningModuleRecorderState recorder(&core);
    recorder.RecordExercise(IExercise::Controller);
    recorder.Update(0.011f);
    for (auto _ : state)
    {
        recorder.Update(0.011f);
        core.spheres.clear();
        core.billboards.clear();
    }
    benchmark::DoNotOptimize(recorder.IsRunning());
}
BENCHMARK(BM_RecorderController);
} // namespace
