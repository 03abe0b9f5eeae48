// The wrist's per-frame cost in a headset: the flip menu's refresh and wrist test with its
// four buttons placed (open), and the wristwatch's time check (budget 0.05 ms a frame each).
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "qeframework/qevr/VRModeServices.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "virtualdisplay/FlipMenu.h"
#include "virtualdisplay/FlipMenuServices.h"
#include "virtualdisplay/Wristwatch.h"
#include "virtualdisplay/WristwatchServices.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>

namespace
{
class HeadsetOn : public VRModeServices
{
public:
    std::shared_ptr<Qe::VR::IVR> GetVR() const override { return nullptr; }
    int32_t GetCurrentState() const override { return 3; }
    bool ShouldUseVirtualDisplay() const override { return true; }
    bool TrySetState(int32_t state) override { return state == 3; }
};

class WristServices : public FlipMenuServices, public WristwatchServices
{
public:
    Qe::IMaterialFactory* GetMaterialFactory() const override { return nullptr; }
    ObjectScene* GetObjectScene() const override { return nullptr; }
    VRModeServices* GetVRSelector() const override { return &mode; }
    Qe::VRWorldTransform* GetVRWorldTransform() const override { return &head; }
    StateSync::WorldState* GetWorldState() const override { return nullptr; }
    MultiplayerClient* GetMultiplayerClient() const override { return nullptr; }
    Podium* GetPodium() const override { return nullptr; }
    Qe::Camera* GetCamera() const override { return nullptr; }
    GeometryRenderer* GetGeometryRenderer() const override { return nullptr; }
    LabelTextureFactory* GetLabelTextureFactory() const override { return nullptr; }
    PrimativeMeshRenderer* GetInstancedMeshRenderer() const override { return nullptr; }

    mutable HeadsetOn mode;
    mutable Qe::VRWorldTransform head;
};

struct Wrist
{
    Wrist()
    {
        if (!setup.ok)
            return;
        menu = std::make_unique<FlipMenu>(static_cast<FlipMenuServices*>(&services));
        menu->Init();
        watch = std::make_unique<Wristwatch>(static_cast<WristwatchServices*>(&services));
        watch->Init();
        ok = true;
    }
    ~Wrist()
    {
        menu.reset();
        watch.reset();
    }

    BenchEngineSetup setup{"wristmenu"};
    bool ok = false;
    WristServices services;
    std::unique_ptr<FlipMenu> menu;
    std::unique_ptr<Wristwatch> watch;
};

Wrist& TheWrist()
{
    static Wrist wrist;
    return wrist;
}

void BM_FlipMenuUpdate(benchmark::State& state)
{
    Wrist& wrist = TheWrist();
    if (!wrist.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    // The wrist turned toward the head: the menu open, its buttons placed every frame.
    wrist.menu->SetTransform(glm::rotate(glm::mat4(1.0f), std::asin(0.95f), glm::vec3(0, 1, 0)));
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        wrist.menu->Update(0.011f);
        ++frames;
    }
    const double ms = Seconds(start) * 1000.0 / double(frames);
    state.counters["ms_per_frame"] = ms;
    Print("flip menu Update (open)", ms, "ms per frame (budget 0.05)");
}
BENCHMARK(BM_FlipMenuUpdate);

void BM_WristwatchUpdate(benchmark::State& state)
{
    Wrist& wrist = TheWrist();
    if (!wrist.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        wrist.watch->Update();
        wrist.watch->UpdateTransform(glm::mat4(1.0f));
        ++frames;
    }
    const double ms = Seconds(start) * 1000.0 / double(frames);
    state.counters["ms_per_frame"] = ms;
    Print("wristwatch Update", ms, "ms per frame (budget 0.05)");
}
BENCHMARK(BM_WristwatchUpdate);
} // namespace
