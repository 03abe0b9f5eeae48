// The settings menu's cost: building each tab (the handlers, values and labels read from the
// configuration), one frame's tick on the Audio tab with the device poll, and a reset with
// its save of the settings file.
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "core/Core.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/config/ConfigMenuState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qegui/GUILoader.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{
struct Settings
{
    Settings()
    {
        if (!resources.ok)
            return;
        GUILoader::Instance().SetGuiFolder("Menus/");
        core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        machine = core->GetMenuStateMachine();
        machine->PushState<DefaultMenuState>();
        state = machine->PushState<ConfigMenuState>();
    }
    ~Settings() { core.reset(); }
    void Send(const char* action, uint64_t mask = 1)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.ongoing = false;
        core->GetEventManager()->Dispatch(event, mask);
    }

    BenchEngineSetup resources{"settingsmenu"};
    bool& ok = resources.ok;
    std::unique_ptr<Core> core;
    MenuStateMachine* machine = nullptr;
    ConfigMenuState* state = nullptr;
};

Settings& TheSettings()
{
    static Settings settings;
    return settings;
}

const char* const kTabNames[5] = {"general", "rendering", "video", "audio", "controller"};

void BM_BuildTab(benchmark::State& bench)
{
    Settings& settings = TheSettings();
    if (!settings.ok)
    {
        bench.SkipWithError("no GL context");
        return;
    }
    const auto tab = int32_t(bench.range(0));
    settings.state->SelectTab(tab);
    const auto start = std::chrono::steady_clock::now();
    int64_t builds = 0;
    for (auto _ : bench)
    {
        settings.state->BuildTab();
        ++builds;
    }
    const std::string name = std::string("settings_build_") + kTabNames[tab] + "_ms";
    Print(name.c_str(), Seconds(start) / double(std::max<int64_t>(builds, 1)) * 1e3, "ms");
}
BENCHMARK(BM_BuildTab)->DenseRange(0, 4)->MeasureProcessCPUTime();

void BM_TickAudioTabWithDevicePoll(benchmark::State& bench)
{
    Settings& settings = TheSettings();
    if (!settings.ok)
    {
        bench.SkipWithError("no GL context");
        return;
    }
    settings.state->SelectTab(ConfigMenuState::Audio);
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : bench)
    {
        // 90 frames a second: the poll comes every 18th frame.
        settings.state->Tick(1.0f / 90.0f);
        ++frames;
    }
    Print("settings_audio_tick_ms", Seconds(start) / double(std::max<int64_t>(frames, 1)) * 1e3,
          "ms");
}
BENCHMARK(BM_TickAudioTabWithDevicePoll)->MeasureProcessCPUTime();

void BM_VideoResetWithSave(benchmark::State& bench)
{
    Settings& settings = TheSettings();
    if (!settings.ok)
    {
        bench.SkipWithError("no GL context");
        return;
    }
    settings.state->SelectTab(ConfigMenuState::Video);
    const uint64_t prompt = VirtualDisplay::GetMask(VirtualDisplay::kPrompt);
    double seconds = 0.0;
    int64_t resets = 0;
    for (auto _ : bench)
    {
        settings.Send("video_resetDefaults");
        settings.Send("promptOption2", prompt);
        const auto start = std::chrono::steady_clock::now();
        TaskManager::GetInstance().RunMainThreadTasks();
        seconds += Seconds(start);
        ++resets;
        bench.PauseTiming();
        // The one-second notice goes before the next question.
        settings.machine->OnTick(1.1f);
        bench.ResumeTiming();
    }
    Print("settings_video_reset_ms", seconds / double(std::max<int64_t>(resets, 1)) * 1e3, "ms");
}
BENCHMARK(BM_VideoResetWithSave)->MeasureProcessCPUTime();
} // namespace
