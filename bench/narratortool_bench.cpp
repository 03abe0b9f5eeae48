// The narrator panel's list of a library of 1,000 scenes in ten folders: one rebuild of the
// rows (folders and scenes of the current folder, then the presentations) as a hand's panel
// makes it after the narration player marked its menus dirty (target 20 ms); and the three
// tools' frames, each measured in the main thread's CPU time with the allocations it makes
// (target 0.2 ms a frame): the narrator's logic with its level meter and its panel, the
// multiplayer tool's logic and panel (the client alone, and with its menus marked dirty every
// frame), and the voice recorder's update with the meter and the dot while it records, each
// with the frame's geometry drawn. Last, a ten-minute note recorded frame by frame (the
// microphone's block and the tool's update each frame): the resident memory after the first
// minute and at the end, which should stay flat.
//
// Settings (environment):
//   VE_NARRATOR_SCENES  scenes of the library (default 1000)
//   VE_NARRATOR_DIR     the home folder the library goes to (default /tmp/veltrin-narrator);
//                       made afresh
//   VE_NOTE_MINUTES     minutes of the long note (default 10)
// The machine may be shared: compare only figures of the same run. Build in Release.
#include "BenchCamera.h"
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "BenchGLContext.h"
#include "CountedAllocations.h"
#include "PeerResults.h"
#include "ProcessMemory.h"
#include "SharedSetup.h"
#include "audio/audiorecorder/AudioRecorder.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "narration/NeutralNarrationServices.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/PlainController.h"
#include "statesync/WorldState.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/tools/multiplayertool/MultiplayerToolLogic.h"
#include "toolchain/tools/multiplayertool/MultiplayerToolMenuHandler.h"
#include "toolchain/tools/multiplayertool/MultiplayerToolServices.h"
#include "toolchain/tools/narratortool/NarratorToolLogic.h"
#include "toolchain/tools/narratortool/NarratorToolMenuHandler.h"
#include "toolchain/tools/narratortool/NarratorToolServices.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolLogic.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolServices.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr double kFrameBudgetMs = 0.2;

// Each frame's main-thread CPU time and the allocations it made: prints the best and median
// frame beside the budget and the allocations per frame.
template <typename Frame>
void MeasureFrames(benchmark::State& state, const std::string& name, Frame frame)
{
    std::vector<double> frames;
    frames.reserve(size_t(state.max_iterations));
    long allocations = 0;
    long allocatingFrames = 0;
    // Every allocation of the frames counts, on any thread.
    const BenchAllocations::Scope counted;
    for (auto _ : state)
    {
        const long before = BenchAllocations::count.load(std::memory_order_relaxed);
        const double start = ThreadSeconds();
        frame();
        const double seconds = ThreadSeconds() - start;
        const long made = BenchAllocations::count.load(std::memory_order_relaxed) - before;
        frames.push_back(seconds);
        allocations += made;
        allocatingFrames += made > 0;
        state.SetIterationTime(seconds);
    }
    if (frames.empty())
        return;
    std::sort(frames.begin(), frames.end());
    const double best = frames.front() * 1e3;
    const double median = frames[frames.size() / 2] * 1e3;
    const double perFrame = double(allocations) / double(frames.size());
    Print((name + "_best_ms").c_str(), best, "ms");
    Print((name + "_median_ms").c_str(), median, "ms");
    Print((name + "_budget_ms").c_str(), kFrameBudgetMs, "ms");
    Print((name + "_allocations_per_frame").c_str(), perFrame, "allocations");
    Print((name + "_allocating_frames").c_str(), double(allocatingFrames), "frames");
    state.counters["median_ms"] = median;
    state.counters["allocations_per_frame"] = perFrame;
    state.counters["within_budget"] = median <= kFrameBudgetMs ? 1.0 : 0.0;
}

// A camera on the hand, for drawing the frame's geometry.
void AimCamera(Qe::Camera& camera, const glm::vec3& at)
{
    PlaceCamera(camera, glm::vec3(0.0f, 0.0f, 1.0f), at + glm::vec3(-0.2f, -0.8f, 0.2f), at, 70.0f,
                1.0f, 0.05f, 50.0f);
}
// The benchmark's own home folder, so that the user's libraries stay untouched.
fs::path Home()
{
    static const fs::path home = OwnHome("VE_NARRATOR_DIR", "/tmp/veltrin-narrator");
    return home;
}

class LibraryServices : public NeutralNarrationServices
{
public:
    NarrationLibrary* GetNarrationLibrary() const override { return library; }
    NarrationLibrary* library = nullptr;
};

// The application as the panel sees it: the player and the libraries, nothing else.
class PanelHost : public NullToolchainHost, public NarratorToolServices
{
public:
    ToolModuleServices* GetToolServices() const override { return const_cast<PanelHost*>(this); }
    GeometryRenderer* GetGeometryRenderer() const override { return geometry; }
    NarrationPlayer* GetNarrationPlayer() const override { return player; }
    PresentationManager* GetPresentationManager() const override { return nullptr; }
    NarrationLibrary* GetNarrationLibrary() const override { return library; }
    PresentationLibrary* GetPresentationLibrary() const override { return presentations; }
    BaseProject* GetProject() const override { return nullptr; }
    VoxelProject* GetCurrentProject() const override { return nullptr; }
    VoxelProject* GetAttachedProject() const override { return nullptr; }
    MultiplayerClient* GetMultiplayerClient() const override { return nullptr; }
    AudioScene* GetAudioScene() const override { return nullptr; }
    Podium* GetPodium() const override { return nullptr; }
    Preview* GetPreview() const override { return nullptr; }
    Teleprompter* GetTeleprompter() const override { return nullptr; }
    KeyFrameManager* GetToolKeyFrames() const override { return nullptr; }
    CaptureManager* GetCaptureManager() const override { return nullptr; }
    SupplementalFileManager* GetSupplementalFileManager() const override { return nullptr; }
    MenuStateMachine* GetMenuStateMachine() const override { return nullptr; }
    VoicePrompt* GetVoicePrompt() const override { return nullptr; }
    HUD* GetHUD() const override { return nullptr; }
    Qe::EventManager* GetEventManager() const override { return nullptr; }
    bool ShowPrompt(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&, std::function<void()>, std::function<void()>,
                    std::function<void()>) override
    {
        return false;
    }
    NarrationPlayer* player = nullptr;
    NarrationLibrary* library = nullptr;
    PresentationLibrary* presentations = nullptr;
    GeometryRenderer* geometry = nullptr;
};

struct Panel
{
    Panel()
    {
        Home();
        ready = MakeContext();
        if (!ready)
            return;
        Qe::FileSystem::AddResourcesSearchPath(std::string(VE_PROJECT_DIR) + "/data");
        Qe::FileSystem::AddResourcesSearchPath(std::string(VE_PROJECT_DIR) + "/data/Menus");
        Qe::FileSystem::AddResourcesSearchPath(std::string(VE_GENERATED_DATA_DIR));
        Qe::FileSystem::AddResourcesSearchPath(std::string(VE_GENERATED_DATA_DIR) + "/Textures");
        const int scenes = std::atoi(EnvOr("VE_NARRATOR_SCENES", "1000").c_str());
        // The scenes' files in the library's folder and ten sub-folders; the list reads only
        // their names and places.
        const fs::path root =
            Qe::FileSystem::GetAbsolutePath("narration", Qe::Location::ProgramData);
        for (int f = 0; f < 10; ++f)
            fs::create_directories(root / ("folder" + std::to_string(f)));
        for (int i = 0; i < scenes; ++i)
        {
            const fs::path folder = i % 2 ? root : root / ("folder" + std::to_string(i % 10));
            std::ofstream(folder / ("scene" + std::to_string(i) + ".ven")) << "scene";
        }
        library.ReloadLibrary();
        services.library = &library;
        host.player = &player;
        host.library = &library;
        host.presentations = &presentations;
        menu = std::make_unique<NarratorToolMenuHandler>(&tool);
        root_.reset(menu->LoadMenu());
        ready = root_ != nullptr && library.GetFiles().size() == size_t(scenes);
    }
    bool ready = false;
    PanelHost host;
    LibraryServices services;
    NarrationLibrary library;
    PresentationLibrary presentations;
    NarrationPlayer player{&services};
    Tool tool{&host, "NarratorTool"};
    std::unique_ptr<NarratorToolMenuHandler> menu;
    std::unique_ptr<GuiElement> root_;
};

void BM_NarratorSceneListRebuild(benchmark::State& state)
{
    Panel* const panel =
        SharedOrSkip<Panel>(state, "no headless OpenGL context, menu document or library");
    if (!panel)
        return;
    for (auto _ : state)
    {
        panel->player.SetAreMenusDirty({true, true});
        panel->menu->Update(1.0f / 90.0f);
    }
    state.counters["rows"] = double(panel->menu->GetRows().size());
}
BENCHMARK(BM_NarratorSceneListRebuild)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The application as the voice recorder sees it: a recorder and the frame's geometry.
class RecorderHost : public NullToolchainHost, public VoiceRecorderToolServices
{
public:
    ToolModuleServices* GetToolServices() const override { return const_cast<RecorderHost*>(this); }
    AudioRecorder* GetAudioRecorder() const override { return recorder; }
    AudioScene* GetAudioScene() const override { return nullptr; }
    Qe::EventManager* GetEventManager() const override { return nullptr; }
    GeometryRenderer* GetGeometryRenderer() const override { return geometry; }
    AudioRecorder* recorder = nullptr;
    GeometryRenderer* geometry = nullptr;
};

struct RecorderFrame
{
    RecorderFrame()
    {
        Home();
        ready = Shared<Panel>().ready;
        if (!ready)
            return;
        host.recorder = &recorder;
        host.geometry = &geometry;
        hand->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
        tool.SetController(hand);
        logic.ReadParameters(pugi::xml_node());
        ready = recorder.StartVoiceRecording();
        PlaceCamera(camera, glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, -0.5f, 1.3f),
                    glm::vec3(0.2f, 0.3f, 1.1f), 70.0f, 1.0f, 0.05f, 50.0f);
    }
    ~RecorderFrame()
    {
        if (recorder.GetState() == 1)
            recorder.StopRecording();
    }
    bool ready = false;
    AudioRecorder recorder;
    GeometryRenderer geometry;
    RecorderHost host;
    std::shared_ptr<Qe::VR::PlainController> hand =
        std::make_shared<Qe::VR::PlainController>("right");
    Tool tool{&host, "VoiceRecorderTool"};
    VoiceRecorderToolLogic logic{&tool};
    Qe::Camera camera;
};

void BM_VoiceRecorderFrame(benchmark::State& state)
{
    RecorderFrame* const frame =
        SharedOrSkip<RecorderFrame>(state, "no headless OpenGL context or no recording");
    if (!frame)
        return;
    MeasureFrames(state, "voice_recorder_frame",
                  [&]
                  {
                      frame->logic.Update(1.0f / 90.0f);
                      frame->geometry.DrawStandalone(frame->camera);
                      frame->geometry.Clear(false);
                  });
    OpenGL::Get().Finish();
}
BENCHMARK(BM_VoiceRecorderFrame)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

// A note of VE_NOTE_MINUTES minutes, a frame at a time at 90 frames a second: the
// microphone's block (a tone) handed to the recorder, then the tool's update and the drawing.
// The resident memory is read after the first minute and at the end.
void BM_VoiceRecorderLongNote(benchmark::State& state)
{
    RecorderFrame* const frame =
        SharedOrSkip<RecorderFrame>(state, "no headless OpenGL context or no recording");
    if (!frame)
        return;
    const int minutes = std::max(2, std::atoi(EnvOr("VE_NOTE_MINUTES", "10").c_str()));
    constexpr int kRate = 12000;
    constexpr int kFramesPerSecond = 90;
    std::vector<int16_t> block(kRate / kFramesPerSecond);
    for (auto _ : state)
    {
        if (frame->recorder.GetState() == 1)
            frame->recorder.StopRecording();
        if (!frame->recorder.StartVoiceRecording())
            return state.SkipWithError("the recorder did not start");
        double afterFirstMinute = 0.0;
        const long frames = long(minutes) * 60 * kFramesPerSecond;
        long sample = 0;
        for (long f = 0; f < frames; ++f)
        {
            for (int16_t& s : block)
                s = int16_t(6000.0 * std::sin(2.0 * M_PI * 440.0 * double(sample++) / kRate));
            frame->recorder.WriteSamples(block.data(), int(block.size() * sizeof(int16_t)));
            frame->logic.Update(1.0f / kFramesPerSecond);
            frame->geometry.DrawStandalone(frame->camera);
            frame->geometry.Clear(false);
            if (f == 60L * kFramesPerSecond)
                afterFirstMinute = ResidentMiB();
        }
        const double atEnd = ResidentMiB();
        const double seconds = double(frame->recorder.GetSamplesWritten()) / kRate;
        frame->recorder.StopRecording();
        Print("long_note_minutes", double(minutes), "min");
        Print("long_note_recorded_s", seconds, "s");
        Print("long_note_resident_after_1_min_mib", afterFirstMinute, "MiB");
        Print("long_note_resident_at_end_mib", atEnd, "MiB");
        Print("long_note_resident_growth_mib", atEnd - afterFirstMinute, "MiB");
        state.counters["growth_mib"] = atEnd - afterFirstMinute;
    }
}
BENCHMARK(BM_VoiceRecorderLongNote)->Iterations(1)->Unit(benchmark::kSecond);

// The narrator tool on the right hand, idle with nothing highlighted: its logic draws the
// level meter (no session client, so not muted) and sets the radial's buttons, its panel
// follows the player, and the frame's geometry is drawn.
struct NarratorFrame
{
    NarratorFrame()
    {
        Panel& panel = Shared<Panel>();
        ready = panel.ready;
        if (!ready)
            return;
        panel.host.geometry = &geometry;
        hand->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
        panel.tool.SetController(hand);
        logic = std::make_unique<NarratorToolLogic>(&panel.tool);
        logic->ReadParameters(pugi::xml_node());
        AimCamera(camera, glm::vec3(0.2f, 0.3f, 1.1f));
        // The list is built once; the frames after find nothing to rebuild.
        panel.menu->Update(1.0f / 90.0f);
    }
    bool ready = false;
    GeometryRenderer geometry;
    std::shared_ptr<Qe::VR::PlainController> hand =
        std::make_shared<Qe::VR::PlainController>("right");
    std::unique_ptr<NarratorToolLogic> logic;
    Qe::Camera camera;
};

void BM_NarratorToolFrame(benchmark::State& state)
{
    static NarratorFrame frame;
    if (!frame.ready)
        return state.SkipWithError("no headless OpenGL context, menu document or library");
    Panel& panel = Shared<Panel>();
    MeasureFrames(state, "narrator_frame",
                  [&]
                  {
                      frame.logic->Update(1.0f / 90.0f);
                      panel.menu->Update(1.0f / 90.0f);
                      frame.geometry.DrawStandalone(frame.camera);
                      frame.geometry.Clear(false);
                  });
    OpenGL::Get().Finish();
}
BENCHMARK(BM_NarratorToolFrame)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The application as the multiplayer tool sees it: the session client (not connected) and
// its world state; no confetti, podium or slides.
class SessionHost : public NullToolchainHost, public MultiplayerToolServices
{
public:
    ToolModuleServices* GetToolServices() const override { return const_cast<SessionHost*>(this); }
    MultiplayerClient* GetMultiplayerClient() const override { return client; }
    StateSync::WorldState* GetWorldState() const override { return world; }
    AudioScene* GetAudioScene() const override { return nullptr; }
    ConfettiManager* GetConfettiManager() const override { return nullptr; }
    Podium* GetPodium() const override { return nullptr; }
    Preview* GetPreview() const override { return nullptr; }
    SupplementalFileManager* GetSupplementalFileManager() const override { return nullptr; }
    SupplementalLibrary* GetSupplementalLibrary() const override { return nullptr; }
    NarrationPlayer* GetNarrationPlayer() const override { return nullptr; }
    MenuStateMachine* GetMenuStateMachine() const override { return nullptr; }
    Qe::EventManager* GetEventManager() const override { return nullptr; }
    bool ShowPrompt(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&, std::function<void()>, std::function<void()>,
                    std::function<void()>) override
    {
        return false;
    }
    MultiplayerClient* client = nullptr;
    StateSync::WorldState* world = nullptr;
};

struct SessionFrame
{
    SessionFrame()
    {
        ready = Shared<Panel>().ready;
        if (!ready)
            return;
        host.client = &client;
        host.world = &world;
        hand->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
        tool.SetController(hand);
        logic.ReadParameters(pugi::xml_node());
        root.reset(menu.LoadMenu());
        ready = root != nullptr;
        menu.Update(1.0f / 90.0f);
    }
    bool ready = false;
    StateSync::WorldState world;
    MultiplayerClient client{&world};
    SessionHost host;
    std::shared_ptr<Qe::VR::PlainController> hand =
        std::make_shared<Qe::VR::PlainController>("right");
    Tool tool{&host, "MultiplayerTool"};
    MultiplayerToolLogic logic{&tool};
    MultiplayerToolMenuHandler menu{&tool};
    std::unique_ptr<GuiElement> root;
};

// range(0): 0 a frame with nothing to refresh, 1 with the client's menus marked dirty every
// frame (the panel rebuilds its rows and colours its faces each frame).
void BM_MultiplayerToolFrame(benchmark::State& state)
{
    static SessionFrame frame;
    if (!frame.ready)
        return state.SkipWithError("no headless OpenGL context or menu document");
    const bool refresh = state.range(0) != 0;
    MeasureFrames(state, refresh ? "multiplayer_frame_refresh" : "multiplayer_frame",
                  [&]
                  {
                      if (refresh)
                          frame.client.SetAreMenusDirty({true, true});
                      frame.logic.Update(1.0f / 90.0f);
                      frame.menu.Update(1.0f / 90.0f);
                  });
}
BENCHMARK(BM_MultiplayerToolFrame)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);
} // namespace
