// The settings menu's cost: building each tab (the handlers, values and labels read from the
// configuration), one frame's tick on the Audio tab with the device poll, and a reset with
// its saves of the settings file.
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/config/ConfigMenuState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qegui/GUILoader.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Toolchain.h"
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
        // A tool chain gives the machine its fixed documents, the prompt's among them.
        toolchain = std::make_shared<Toolchain>(&host);
        toolchain->InitFromText("<tools><tool name=\"None\" icon=\"noTool.pvr\" "
                                "displayName=\"No Tool\" order=\"0\"><description "
                                "text=\"None\" /></tool></tools>",
                                "bench");
        machine->SetToolchain(toolchain);
        machine->PushState<DefaultMenuState>();
        state = machine->PushState<ConfigMenuState>();
        // The menu is open, as when a user works in it (prompts show over an open menu).
        machine->SetIsMenuOpen(true, false);
    }
    ~Settings()
    {
        core.reset();
        toolchain.reset();
    }
    void Send(const char* action, uint64_t mask = 1)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.ongoing = false;
        core->GetEventManager()->Dispatch(event, mask);
    }

    BenchEngineSetup resources{"settingsmenu"};
    bool& ok = resources.ok;
    NullToolchainHost host;
    std::unique_ptr<Core> core;
    std::shared_ptr<Toolchain> toolchain;
    MenuStateMachine* machine = nullptr;
    ConfigMenuState* state = nullptr;
};

// Never destroyed: the GUI's per-thread listener sets go before static objects at exit, and
// the states would unregister from them. The process ends right after the benchmarks.
Settings& TheSettings()
{
    static Settings* settings = new Settings;
    return *settings;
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

// What the Video tab's reset does once "Reset" is chosen: each of its seven keys restored
// from the defaults (each restore writes the settings file), then the tab rebuilt.
void BM_VideoResetWithSave(benchmark::State& bench)
{
    Settings& settings = TheSettings();
    if (!settings.ok)
    {
        bench.SkipWithError("no GL context");
        return;
    }
    settings.state->SelectTab(ConfigMenuState::Video);
    const char* const keys[] = {"captureBitRateMbps",    "cameraSmoothing",  "useHighDataQuality",
                                "renderScaleBar",        "captureFrameRate", "videoCaptureMode",
                                "videoCaptureResolution"};
    const auto start = std::chrono::steady_clock::now();
    int64_t resets = 0;
    for (auto _ : bench)
    {
        bench.PauseTiming();
        ConfigManager::SetFloatVariable("captureBitRateMbps", 12.5f);
        ConfigManager::SetStringVariable("videoCaptureMode", "Mono 360");
        bench.ResumeTiming();
        for (const char* key : keys)
            ConfigManager::ResetVariable(key);
        settings.state->BuildTab();
        ++resets;
    }
    Print("settings_video_reset_ms", Seconds(start) / double(std::max<int64_t>(resets, 1)) * 1e3,
          "ms");
}
BENCHMARK(BM_VideoResetWithSave)->MeasureProcessCPUTime();
} // namespace
