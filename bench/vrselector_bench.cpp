// The VR device selector's cost per frame on the desktop: the start screen's layout, the
// prompt and mute looks, the fullscreen test and the timers (budget 0.05 ms a frame), and
// a cursor moving over the screen's widgets.
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "qeframework/qegui/GUILoader.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "virtualdisplay/vrselector/VRSelectorServices.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{
// An application without components: the selector skips what it would reach through them.
class NoServices : public VRSelectorServices
{
public:
    BaseProject* GetProject() const override { return nullptr; }
    VoxelProject* GetAttachedProject() const override { return nullptr; }
    void ResetProjectSelection() const override {}
    Qe::EventManager* GetEventManager() const override { return nullptr; }
    KeyFrameManager* GetKeyFrameManager() const override { return nullptr; }
    DroneCamera* GetDroneCamera() const override { return nullptr; }
    RoomManager* GetRoom() const override { return nullptr; }
    MultiplayerClient* GetMultiplayerClient() const override { return nullptr; }
    AudioScene* GetAudioScene() const override { return nullptr; }
    CardManager* GetCardManager() const override { return nullptr; }
    CaptureManager* GetCaptureManager() const override { return nullptr; }
    VolumeLibrary* GetVolumeLibrary() const override { return nullptr; }
    PresentationManager* GetPresentationManager() const override { return nullptr; }
    CloudXRConcierge* GetCloudXRConcierge() const override { return nullptr; }
    S3Handler* GetS3Handler() const override { return nullptr; }
    Wristwatch* GetWristwatch() const override { return nullptr; }
    void* GetHWND() const override { return nullptr; }
};

struct Screen
{
    Screen()
    {
        if (!setup.ok)
            return;
        GUILoader::Instance().SetGuiFolder("Menus/");
        selector = std::make_unique<VRSelector>(&services, nullptr);
        selector->Init(nullptr, nullptr, nullptr);
        selector->TrySetState(VRSelector::Selecting);
        ok = true;
    }
    ~Screen() { selector.reset(); }

    BenchEngineSetup setup{"vrselector"};
    bool ok = false;
    NoServices services;
    std::unique_ptr<VRSelector> selector;
};

Screen& TheScreen()
{
    static Screen screen;
    return screen;
}

void BM_SelectorUpdate(benchmark::State& state)
{
    Screen& screen = TheScreen();
    if (!screen.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    const Qe::ScreenBufferSizes sizes{1920, 1080, 1920, 1080};
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        screen.selector->Update(sizes, glm::vec2(0.75f), 0.011f);
        ++frames;
    }
    const double msPerFrame = Seconds(start) * 1000.0 / double(frames);
    state.counters["ms_per_frame"] = msPerFrame;
    Print("selector Update", msPerFrame, "ms per frame (budget 0.05)");
}
BENCHMARK(BM_SelectorUpdate);

void BM_SelectorCursor(benchmark::State& state)
{
    Screen& screen = TheScreen();
    if (!screen.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    screen.selector->Update(Qe::ScreenBufferSizes{1920, 1080, 1920, 1080}, glm::vec2(0.75f), 0.0f);
    float x = 0.0f;
    for (auto _ : state)
    {
        x = x > 1900.0f ? 0.0f : x + 7.0f;
        screen.selector->OnEvent(Qe::BasicEvents::OnMouseMoveEvent{x, 60.0f, 1920, 1080});
    }
}
BENCHMARK(BM_SelectorCursor);
} // namespace
