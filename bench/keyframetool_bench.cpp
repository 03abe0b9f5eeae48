// The key-frame tool's tablet menu over a movie of 100 world-state key frames: its Refresh, as
// its Update runs it every frame, while the time stands (nothing to rebuild) and while the
// time moves every frame as in a preview or a scrub (only the current key frame's highlight
// follows). The time per iteration is the main thread's time per frame. Goal: at most
// 0.2 ms per frame.
//
// The machine may be shared: compare only figures of the same run.
#include "BenchEngineSetup.h"
#include "PeerResults.h"
#include "SharedSetup.h"
#include "WorldStateKeyFrames.h"

#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "keyframes/KeyFrameServices.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GuiElement.h"
#include "statesync/WorldState.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/tools/keyframetool/KeyFrameToolMenuHandler.h"
#include "toolchain/tools/keyframetool/KeyFrameToolServices.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>

namespace
{
constexpr int kKeyFrames = 100;
constexpr int kSpacingMs = 500;

// The application as the menu sees it: the key frames and the world state, nothing open.
class MenuHost : public NullToolchainHost, public KeyFrameToolServices
{
public:
    ToolModuleServices* GetToolServices() const override { return const_cast<MenuHost*>(this); }
    KeyFrameManager* GetToolKeyFrames() const override { return keys; }
    BaseProject* GetProject() const override { return nullptr; }
    VoxelProject* GetAttachedProject() const override { return nullptr; }
    MultiplayerClient* GetMultiplayerClient() const override { return nullptr; }
    StateSync::WorldState* GetWorldState() const override { return world; }
    CaptureManager* GetCaptureManager() const override { return nullptr; }
    RoomManager* GetRoom() const override { return nullptr; }
    MenuStateMachine* GetMenuStateMachine() const override { return nullptr; }
    KeyFrameManager* keys = nullptr;
    StateSync::WorldState* world = nullptr;
};

struct Menu
{
    Menu()
    {
        if (!setup.ok)
            return;
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data" /
                                               "Menus");
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_GENERATED_DATA_DIR) /
                                               "Textures");
        host.keys = services.manager.get();
        host.world = &services.world;
        ITrack& movie = *services.manager->GetKeyFrameTrack(1);
        for (int k = 0; k < kKeyFrames; ++k)
            movie.AddKeyFrame(k * kSpacingMs, 200, true);
        menu = std::make_unique<KeyFrameToolMenuHandler>(&tool);
        root.reset(menu->LoadMenu());
        menu->RebuildTimeline(services.manager->GetTotalTime(), true);
        ready = root && root->FindChild("keyframe_event_" + std::to_string(kSpacingMs)) &&
                movie.GetKeyFrames().size() == size_t(kKeyFrames);
    }
    BenchEngineSetup setup{"keyframetool"};
    bool ready = false;
    WorldStateKeyFrames services;
    MenuHost host;
    Tool tool{&host, "KeyFrame Tool"};
    std::unique_ptr<KeyFrameToolMenuHandler> menu;
    std::unique_ptr<GuiElement> root;
};

void BM_KeyFrameMenuRefreshStill(benchmark::State& state)
{
    Menu* const m = SharedOrSkip<Menu>(state, "no headless OpenGL context or menu document");
    if (!m)
        return;
    KeyFrameManager& keys = *m->services.manager;
    keys.SetTime(10100, false);
    keys.SetTime(10100, false);
    keys.SetAreMenusDirty(false, false);
    for (auto _ : state)
        m->menu->Update(1.0f / 90.0f);
    state.counters["key_frames"] = kKeyFrames;
}
BENCHMARK(BM_KeyFrameMenuRefreshStill)->Unit(benchmark::kMicrosecond);

void BM_KeyFrameMenuRefreshMoving(benchmark::State& state)
{
    Menu* const m = SharedOrSkip<Menu>(state, "no headless OpenGL context or menu document");
    if (!m)
        return;
    KeyFrameManager& keys = *m->services.manager;
    int32_t time = 0;
    for (auto _ : state)
    {
        // A new time every frame: each Refresh rebuilds the time line's markers.
        time = (time + 11) % (kKeyFrames * kSpacingMs);
        keys.SetTime(time, false);
        m->menu->Update(1.0f / 90.0f);
    }
    state.counters["key_frames"] = kKeyFrames;
}
BENCHMARK(BM_KeyFrameMenuRefreshMoving)->Unit(benchmark::kMicrosecond);
} // namespace
