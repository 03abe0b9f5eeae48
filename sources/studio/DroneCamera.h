#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/ScreenBufferSizes.h"

#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class DroneCaptureReciever;
class GeometryRenderer;
class ImageRender;
class Raster;
class SceneNode;
namespace Qe
{
class Camera;
class VRWorldTransform;
} // namespace Qe
namespace StateSync
{
class WorldState;
}

// What the studio camera asks of the application: the capture that renders its view, the
// states it follows (narration, movie capture, session), the open project, the presenter's
// voice and avatar, and the teleprompter it carries along.
class DroneCameraServices
{
public:
    virtual ~DroneCameraServices() = default;
    // A loaded model with its meshes uploaded, or null.
    virtual std::unique_ptr<SceneNode> LoadModel(const std::string& path) = 0;
    virtual ImageRender* GetImageRender() = 0;
    virtual Qe::Camera* GetCamera() = 0;
    virtual Qe::VRWorldTransform* GetVRWorldTransform() = 0;
    virtual const StateSync::WorldState* GetWorldState() = 0;
    virtual GeometryRenderer* GetGeometryRenderer() = 0;
    // The narration player's and the session client's states.
    virtual int GetNarrationState() = 0;
    virtual int GetClientState() = 0;
    virtual bool IsCapturingMovie() = 0;
    // The open project's origin in room coordinates; none without a project.
    virtual std::optional<glm::vec3> GetProjectOrigin() = 0;
    // The head position the open project clips its off-screen renders at.
    virtual void SetFakeHeadPosition(const glm::vec3& position) = 0;
    virtual std::shared_ptr<DroneCaptureReciever> CreateCaptureReceiver(const glm::ivec2& size) = 0;
    // Installs the receiver in the capture (an empty one: none).
    virtual void InstallCaptureReceiver(const std::shared_ptr<DroneCaptureReciever>& receiver) = 0;
    virtual void ResizeCaptureReceiver(DroneCaptureReciever& receiver, const glm::ivec2& size) = 0;
    virtual Raster GetLastRaster() = 0;
    virtual glm::vec4 GetColorVariable(const std::string& name) = 0;
    virtual float GetUserAmplitude(int slot) = 0;
    virtual float GetCaptureAmplitude() = 0;
    virtual bool HasOwnAvatarModel() = 0;
    virtual glm::vec3 GetTeleprompterPosition() = 0;
    virtual void SetTeleprompterPosition(const glm::vec3& position) = 0;
};

// The presenter studio's movable camera: it floats in the room looking at its focus (the
// viewer's head or the open project), puts the core camera there while enabled so the
// capture renders its view, and shows that picture on a mirror panel beside it. Main
// thread only.
class VE_API DroneCamera
{
public:
    static constexpr float k_tooClose = 0.4f;
    static constexpr int k_defaultCaptureWidth = 870, k_defaultCaptureHeight = 546;

    // Without services the drone has no model and no panel, only keeps its values and reads
    // and saves no setting.
    explicit DroneCamera(DroneCameraServices* services);
    ~DroneCamera();
    DroneCamera(const DroneCamera&) = delete;
    DroneCamera& operator=(const DroneCamera&) = delete;

    void Update();

    void SetDroneEnabled(bool enabled);
    bool GetIsDroneEnabled() const { return m_isDroneEnabled; }
    // The next update enables the drone (and does nothing else).
    void SetShouldEnableDrone() { m_shouldEnableDrone = true; }

    // Carries the teleprompter along at its distance and bearing.
    void SetDronePosition(const glm::vec3& position);
    glm::vec3 GetDronePosition() const { return m_dronePosition; }
    void SetFocusMode(int mode);
    int GetFocusMode() const { return m_focusMode; }
    // Overridden by the next update while the drone is enabled.
    void SetFocusPoint(const glm::vec3& point) { m_focusPoint = point; }
    glm::vec3 GetFocusPoint() const { return m_focusPoint; }

    // Columns right, up, forward (towards the focus), position. On the vertical through the
    // focus (or at it) the axes are undefined: the last finite transform is kept.
    glm::mat4 GetTransform() const;

    void SetCaptureSize(const Qe::ScreenBufferSizes& sizes)
    {
        m_captureSize = sizes;
        m_isCaptureSizeDirty = true;
    }
    const Qe::ScreenBufferSizes& GetCaptureSize() const { return m_captureSize; }
    std::shared_ptr<DroneCaptureReciever> GetCaptureReceiver() const { return m_captureReceiver; }
    SceneNode* GetNode() const { return m_model.get(); }

    bool GetShouldDrawAvatarMesh() const { return m_shouldDrawAvatarMesh; }
    float GetAvatarMouthOpen() const { return m_avatarMouthOpen; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(const std::pair<bool, bool>& dirty) { m_areMenusDirty = dirty; }
    bool GetIsViewerTooClose() const { return m_isViewerTooClose; }

    // The frame for a camera at position looking at focus, when its axes are defined.
    static std::optional<glm::mat4> Frame(const glm::vec3& position, const glm::vec3& focus);

private:
    void DrawOwnAvatar(bool playing, bool recording, bool capturing, bool connected);
    void UpdateMirror(const glm::mat4& frame, bool recording);

    DroneCameraServices* m_services;
    glm::vec3 m_dronePosition{0.0f};
    glm::vec3 m_focusPoint{0.0f, 0.0f, 2.0f};
    glm::vec3 m_savedFocusPoint{0.0f, 0.0f, 2.0f};
    glm::vec3 m_savedDronePosition{0.0f};
    int m_focusMode = 0;
    bool m_isDroneEnabled = false;
    float m_avatarMouthOpen = 0.0f;
    bool m_isCaptureSizeDirty = false;
    bool m_isViewerTooClose = false;
    bool m_shouldEnableDrone = false;
    bool m_shouldDrawAvatarMesh = false;
    std::pair<bool, bool> m_areMenusDirty{true, true};
    Qe::ScreenBufferSizes m_captureSize{};
    std::shared_ptr<DroneCaptureReciever> m_captureReceiver;
    std::unique_ptr<Qe::FBO> m_mirrorFBO;
    std::unique_ptr<SceneNode> m_model;
    // The last transform with defined axes: what is drawn and published while the drone
    // sits on the vertical through its focus.
    mutable glm::mat4 m_lastTransform{1.0f};
};
