// The presenter studio per frame: the podium's update and draw (its models loaded on a
// headless context), the confetti's update with 2,000 live bursts, and the studio camera's
// update without its picture; the mirror upload of a captured picture is timed apart.
// No peer exists: the figures are ours alone, each the mean CPU time of one frame.
#include "BenchFigures.h"
#include "BenchGLContext.h"
#include "foundation/voxels/raster/Raster.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveObject.h"
#include "materialmanager/MaterialFactory.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "studio/ConfettiManager.h"
#include "studio/DroneCamera.h"
#include "studio/ImageArc.h"
#include "studio/ImageRender.h"
#include "studio/Podium.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

bool Context()
{
    static const bool made = []
    {
        if (!MakeContext())
            return false;
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_GENERATED_DATA_DIR));
        return true;
    }();
    return made;
}

class StudioServices : public ConfettiServices, public DroneCameraServices, public PodiumServices
{
public:
    StudioServices()
    {
        world.Reset();
        vr.SetTrackedPoint(glm::vec3(0.0f, 0.0f, 1.6f));
        camera.SetPosition(glm::vec3(0.0f, 0.0f, 1.6f));
        camera.SetDirection(glm::vec3(0.2f, 1.0f, -0.2f));
        camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
        camera.SetPerspective(90.0f, 1.0f);
        camera.SetClipPlanes(0.05f, 50.0f);
        camera.UpdateProjectionMatrix();
    }
    GeometryRenderer* GetGeometryRenderer() override { return &renderer; }
    StateSync::WorldState* GetWorldState() override { return &world; }
    Qe::VRWorldTransform* GetVRWorldTransform() override { return &vr; }
    bool IsNarrationPlaying() override { return false; }
    int GetConnectedSlot() override { return -1; }

    std::unique_ptr<SceneNode> LoadModel(const std::string& path) override
    {
        return LoadModel(path, false);
    }
    std::unique_ptr<SceneNode> LoadModel(const std::string& path, bool modelFlag) override
    {
        ModelLoader loader;
        loader.SetMaterialFactory(&factory);
        std::unique_ptr<SceneNode> model(loader.Load(path, modelFlag));
        if (model)
            model->UploadMeshes(true);
        return model;
    }
    ImageRender* GetImageRender() override { return &render; }
    Qe::Camera* GetCamera() override { return &camera; }
    int GetNarrationState() override { return 0; }
    int GetClientState() override { return 0; }
    bool IsCapturingMovie() override { return false; }
    std::optional<glm::vec3> GetProjectOrigin() override { return std::nullopt; }
    void SetFakeHeadPosition(const glm::vec3&) override {}
    std::shared_ptr<DroneCaptureReciever> CreateCaptureReceiver(const glm::ivec2&) override
    {
        return nullptr;
    }
    void InstallCaptureReceiver(const std::shared_ptr<DroneCaptureReciever>&) override {}
    void ResizeCaptureReceiver(DroneCaptureReciever&, const glm::ivec2&) override {}
    Raster GetLastRaster() override { return picture; }
    glm::vec4 GetColorVariable(const std::string&) override
    {
        return glm::vec4(0.5f, 0.6f, 0.9f, 1.0f);
    }
    float GetUserAmplitude(int) override { return 1000.0f; }
    float GetCaptureAmplitude() override { return 0.0f; }
    bool HasOwnAvatarModel() override { return true; }
    glm::vec3 GetTeleprompterPosition() override { return teleprompter; }
    void SetTeleprompterPosition(const glm::vec3& p) override { teleprompter = p; }

    Qe::TexturePtr GetTexture(const std::string&) override { return nullptr; }
    Qe::TexturePtr GetLabel(const std::string& text, const std::string&, glm::ivec2& size) override
    {
        size = glm::ivec2(int(text.size()) * 10, 20);
        return nullptr;
    }
    void AddToScene(const std::shared_ptr<InteractiveObject>&) override {}
    bool ShouldUseVirtualDisplay() override { return true; }
    void ShowHudText(const std::string&, int) override {}
    void SetFlipMenuPodiumState(bool) override {}
    std::optional<std::string> GetProjectName() override { return std::nullopt; }
    Preview* GetPreview() override { return nullptr; }
    void SetPreview(Preview*) override {}
    Preview* CreatePresentationPreview() override { return nullptr; }
    void DeletePreview(Preview*) override {}
    void SetPreviewActive(Preview*, bool) override {}
    void StepPreview(Preview*, bool) override {}
    ImageArc* GetImageArc() override { return &arc; }
    DroneCamera* GetDroneCamera() override { return nullptr; }
    bool InterfacesShouldHide() override { return false; }
    void SaveRecording() override {}
    void DiscardRecording() override {}
    void HideRecordingPrompt() override {}
    void StopRecording() override {}
    void RecordWithCountdown(const std::string&) override {}
    std::string GetTimeStampFilename() override { return "now"; }
    void ResumePlaying() override {}
    void PausePlaying() override {}
    void StopPlaying() override {}
    void Play(const std::string&) override {}
    std::vector<std::string> GetNarrationNames() override { return {}; }
    void FastForward() override {}
    int GetPresentationState() override { return 0; }
    void StopPresentation() override {}
    bool IsTeleprompterVisible() override { return true; }
    void SetTeleprompterVisible(bool) override {}
    void ToggleAutoScroll() override {}
    bool GetAutoScroll() override { return false; }
    std::vector<std::string> GetScriptNames() override { return {"A", "B"}; }
    std::string GetCurrentScriptName() override { return "A"; }
    bool IsScrolledToEnd() override { return false; }
    void Rewind() override {}
    void SetScript(const std::string&) override {}
    bool GetSingleScript() override { return false; }
    void SetSingleScript(bool) override {}

    MaterialFactory factory;
    GeometryRenderer renderer;
    StateSync::WorldState world;
    Qe::VRWorldTransform vr;
    Qe::Camera camera;
    ImageRender render;
    ImageArc arc{&render};
    glm::vec3 teleprompter{0.5f, 1.0f, 1.5f};
    Raster picture;
};

// The mean of the manually timed frames, in milliseconds.
template <typename Frame> void Timed(benchmark::State& state, const char* figure, Frame frame)
{
    double total = 0.0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        frame();
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        total += seconds;
        ++frames;
    }
    Print(figure, frames ? total / double(frames) * 1e3 : 0.0, "ms");
}

void BM_PodiumUpdateAndDraw(benchmark::State& state)
{
    if (!Context())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    StudioServices services;
    services.factory.LoadMaterialList();
    Podium podium(&services);
    if (!podium.GetBaseModel() || !podium.GetButtonModel())
    {
        state.SkipWithError("the podium's models are missing (generated-data)");
        return;
    }
    podium.SetIsEnabled(true);
    RenderQueue queue;
    Timed(state, "podium_update_and_draw_ms",
          [&]
          {
              podium.Update(1.0f / 90.0f);
              podium.Draw(queue);
              OpenGL::Get().Finish();
              services.renderer.Clear(false);
          });
}
BENCHMARK(BM_PodiumUpdateAndDraw)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_ConfettiUpdate2000Bursts(benchmark::State& state)
{
    StudioServices services;
    ConfettiManager confetti(&services);
    while (confetti.GetBursts().size() < ConfettiManager::k_maxBursts)
        confetti.Celebrate();
    double total = 0.0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        confetti.Update(1.0f / 90.0f);
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        total += seconds;
        ++frames;
        // Fallen bursts are replaced and the frame's points emptied outside the timing.
        while (confetti.GetBursts().size() < ConfettiManager::k_maxBursts)
            confetti.Celebrate();
        services.renderer.Clear(false);
    }
    Print("confetti_update_2000_bursts_ms", total / double(frames) * 1e3, "ms");
}
BENCHMARK(BM_ConfettiUpdate2000Bursts)
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

void BM_DroneUpdateWithoutPicture(benchmark::State& state)
{
    StudioServices services;
    DroneCamera drone(&services);
    drone.SetDronePosition(glm::vec3(1.5f, 1.0f, 1.7f));
    drone.SetDroneEnabled(true);
    Timed(state, "drone_update_ms", [&] { drone.Update(); });
}
BENCHMARK(BM_DroneUpdateWithoutPicture)
    ->UseManualTime()
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

void BM_DroneMirrorUpload(benchmark::State& state)
{
    if (!Context())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    StudioServices services;
    services.picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(870, 546, 1));
    DroneCamera drone(&services);
    drone.SetDronePosition(glm::vec3(1.5f, 1.0f, 1.7f));
    drone.SetDroneEnabled(true);
    Timed(state, "drone_update_with_picture_870x546_ms",
          [&]
          {
              drone.Update();
              OpenGL::Get().Finish();
          });
}
BENCHMARK(BM_DroneMirrorUpload)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
} // namespace
