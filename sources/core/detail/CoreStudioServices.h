#pragma once
#include "studio/ConfettiManager.h"
#include "studio/DroneCamera.h"
#include "studio/PodiumServices.h"

class Core;
class PreviewServices;

// The confetti's, the studio camera's and the podium's view of Core: the renderer, the
// shared world state, the session client, the narration player, the capture, the
// presenter's avatar, the previews, the teleprompter and the flip menu.
class CoreStudioServices final : public ConfettiServices,
                                 public DroneCameraServices,
                                 public PodiumServices
{
public:
    explicit CoreStudioServices(Core* core) : m_core(core) {}
    // What the presentation preview the podium makes is given.
    void SetPreviewServices(PreviewServices* services) { m_previewServices = services; }

    GeometryRenderer* GetGeometryRenderer() override;
    StateSync::WorldState* GetWorldState() override;
    Qe::VRWorldTransform* GetVRWorldTransform() override;
    bool IsNarrationPlaying() override;
    int GetConnectedSlot() override;

    std::unique_ptr<SceneNode> LoadModel(const std::string& path) override;
    ImageRender* GetImageRender() override;
    Qe::Camera* GetCamera() override;
    int GetNarrationState() override;
    int GetClientState() override;
    bool IsCapturingMovie() override;
    std::optional<glm::vec3> GetProjectOrigin() override;
    void SetFakeHeadPosition(const glm::vec3& position) override;
    std::shared_ptr<DroneCaptureReciever> CreateCaptureReceiver(const glm::ivec2& size) override;
    void InstallCaptureReceiver(const std::shared_ptr<DroneCaptureReciever>& receiver) override;
    void ResizeCaptureReceiver(DroneCaptureReciever& receiver, const glm::ivec2& size) override;
    Raster GetLastRaster() override;
    glm::vec4 GetColorVariable(const std::string& name) override;
    float GetUserAmplitude(int slot) override;
    float GetCaptureAmplitude() override;
    bool HasOwnAvatarModel() override;
    glm::vec3 GetTeleprompterPosition() override;
    void SetTeleprompterPosition(const glm::vec3& position) override;

    std::unique_ptr<SceneNode> LoadModel(const std::string& path, bool modelFlag) override;
    Qe::TexturePtr GetTexture(const std::string& name) override;
    Qe::TexturePtr GetLabel(const std::string& text, const std::string& font,
                            glm::ivec2& size) override;
    void AddToScene(const std::shared_ptr<InteractiveObject>& object) override;
    bool ShouldUseVirtualDisplay() override;
    void ShowHudText(const std::string& text, int milliseconds) override;
    void SetFlipMenuPodiumState(bool state) override;
    std::optional<std::string> GetProjectName() override;
    Preview* GetPreview() override;
    void SetPreview(Preview* preview) override;
    Preview* CreatePresentationPreview() override;
    void DeletePreview(Preview* preview) override;
    void SetPreviewActive(Preview* preview, bool active) override;
    void StepPreview(Preview* preview, bool next) override;
    ImageArc* GetImageArc() override;
    DroneCamera* GetDroneCamera() override;
    bool InterfacesShouldHide() override;
    void SaveRecording() override;
    void DiscardRecording() override;
    void HideRecordingPrompt() override;
    void StopRecording() override;
    void RecordWithCountdown(const std::string& name) override;
    std::string GetTimeStampFilename() override;
    void ResumePlaying() override;
    void PausePlaying() override;
    void StopPlaying() override;
    void Play(const std::string& name) override;
    std::vector<std::string> GetNarrationNames() override;
    void FastForward() override;
    int GetPresentationState() override;
    void StopPresentation() override;
    bool IsTeleprompterVisible() override;
    void SetTeleprompterVisible(bool visible) override;
    void ToggleAutoScroll() override;
    bool GetAutoScroll() override;
    std::vector<std::string> GetScriptNames() override;
    std::string GetCurrentScriptName() override;
    bool IsScrolledToEnd() override;
    void Rewind() override;
    void SetScript(const std::string& name) override;
    bool GetSingleScript() override;
    void SetSingleScript(bool single) override;

private:
    Core* m_core;
    PreviewServices* m_previewServices = nullptr;
};
