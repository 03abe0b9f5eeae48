// The narrator panel's list of a library of 1,000 scenes in ten folders: one rebuild of the
// rows (folders and scenes of the current folder, then the presentations) as a hand's panel
// makes it after the narration player marked its menus dirty (target 20 ms); and the voice
// recorder's frame while it records: its update with the level meter and the dot into the
// frame's geometry, and that geometry drawn (target 0.2 ms of the main thread).
//
// Settings (environment):
//   VE_NARRATOR_SCENES  scenes of the library (default 1000)
//   VE_NARRATOR_DIR     the home folder the library goes to (default /tmp/veltrin-narrator);
//                       made afresh
// The machine may be shared: compare only figures of the same run.
#include "BenchGLContext.h"
#include "PeerResults.h"
#include "audio/audiorecorder/AudioRecorder.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "narration/NarrationPlayer.h"
#include "narration/NeutralNarrationServices.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/PlainController.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/tools/narratortool/NarratorToolMenuHandler.h"
#include "toolchain/tools/narratortool/NarratorToolServices.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolLogic.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolServices.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>

namespace fs = std::filesystem;

namespace
{
// The benchmark's own home folder, so that the user's libraries stay untouched.
fs::path Home()
{
    static const fs::path home = []
    {
        const fs::path dir = EnvOr("VE_NARRATOR_DIR", "/tmp/veltrin-narrator");
        fs::remove_all(dir);
        fs::create_directories(dir);
        setenv("HOME", dir.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        return dir;
    }();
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

Panel& ThePanel()
{
    static Panel panel;
    return panel;
}

void BM_NarratorSceneListRebuild(benchmark::State& state)
{
    Panel& panel = ThePanel();
    if (!panel.ready)
        return state.SkipWithError("no headless OpenGL context, menu document or library");
    for (auto _ : state)
    {
        panel.player.SetAreMenusDirty({true, true});
        panel.menu->Update(1.0f / 90.0f);
    }
    state.counters["rows"] = double(panel.menu->GetRows().size());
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
        ready = ThePanel().ready;
        if (!ready)
            return;
        host.recorder = &recorder;
        host.geometry = &geometry;
        hand->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
        tool.SetController(hand);
        logic.ReadParameters(pugi::xml_node());
        ready = recorder.StartVoiceRecording();
        camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
        camera.SetPosition(glm::vec3(0.0f, -0.5f, 1.3f));
        camera.LookAt(glm::vec3(0.2f, 0.3f, 1.1f));
        camera.SetPerspective(70.0f, 1.0f);
        camera.SetClipPlanes(0.05f, 50.0f);
        camera.UpdateProjectionMatrix();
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
    static RecorderFrame frame;
    if (!frame.ready)
        return state.SkipWithError("no headless OpenGL context or no recording");
    for (auto _ : state)
    {
        frame.logic.Update(1.0f / 90.0f);
        frame.geometry.DrawStandalone(frame.camera);
        frame.geometry.Clear(false);
    }
    OpenGL::Get().Finish();
}
BENCHMARK(BM_VoiceRecorderFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
} // namespace
