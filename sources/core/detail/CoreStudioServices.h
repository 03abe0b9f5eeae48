#pragma once
#include "studio/ConfettiManager.h"
#include "studio/DroneCamera.h"

class Core;

// The confetti's and the studio camera's view of Core: the renderer, the shared world
// state, the session client, the narration player, the capture and the presenter's avatar.
class CoreStudioServices final : public ConfettiServices, public DroneCameraServices
{
public:
    explicit CoreStudioServices(Core* core) : m_core(core) {}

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

private:
    Core* m_core;
};
