#pragma once
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/ObjectScene.h"
#include "keyframes/KeyFrameManager.h"
#include "keyframes/KeyFrameServices.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/VRModeServices.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "studio/DroneCamera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>
#include <vector>

namespace KeyFrameTest
{
// A volume of `frames` frames at `hz` that records the frames it is asked to load and the
// region resets.
class FakeProject : public KeyFrameProject, public KeyFrameRoi
{
public:
    bool GetIsAttached() const override { return attached; }
    OctreeDriver* GetOctree() const override { return nullptr; }
    ITransformation* GetTransformation() const override { return transformation; }
    glm::mat4 GetProjection() const override { return projection; }
    CutPlaneManager* GetCutPlaneManager() const override { return nullptr; }
    KeyFrameRoi* GetROIManager() const override { return const_cast<FakeProject*>(this); }
    int GetFrameCount() const override { return frames; }
    float GetFrameHzValue() const override { return hz; }
    void LoadFrame(int frame, bool /*share*/) override { loaded.push_back(frame); }
    void ResetROI() override { ++roiResets; }
    RenderSchemes* GetRenderSchemes() const override { return schemes; }
    bool GetIsFoveatedEnabled() const override { return foveated; }
    void SetFoveated(bool on) override { foveated = on; }

    bool attached = false;
    int frames = 1;
    float hz = 1.0f;
    glm::mat4 projection{1.0f};
    std::vector<int> loaded;
    int roiResets = 0;
    RenderSchemes* schemes = nullptr;
    bool foveated = false;
    ITransformation* transformation = nullptr;
};

// The output mode the key frames ask about: the desktop (0) unless a test sets another.
class FakeVRMode : public VRModeServices
{
public:
    std::shared_ptr<Qe::VR::IVR> GetVR() const override { return nullptr; }
    int32_t GetCurrentState() const override { return state; }
    bool ShouldUseVirtualDisplay() const override { return state == 2 || state == 3; }
    // Requests are noted; the state stays as the test set it.
    bool TrySetState(int32_t requested) override
    {
        requests.push_back(requested);
        return requested == state;
    }
    int32_t state = 0;
    std::vector<int32_t> requests;
};

// The application as the key frames see it: a camera, the room's transform, a live world
// state, a renderer without GL, the output mode above, whether the screen saver runs, the
// stand-ins of the client and drone, and optionally a project; the manager is made over it.
class FakeServices : public KeyFrameServices
{
public:
    FakeServices() : client(&world), drone(nullptr)
    {
        world.Reset();
        manager = std::make_unique<KeyFrameManager>(this);
    }
    Qe::Camera* GetCamera() const override { return &camera; }
    Qe::VRWorldTransform* GetVRWorldTransform() const override { return &room; }
    StateSync::WorldState* GetWorldState() const override { return &world; }
    GeometryRenderer* GetGeometryRenderer() const override { return &renderer; }
    LabelTextureFactory* GetLabelTextureFactory() const override { return nullptr; }
    VRModeServices* GetVRSelector() const override { return &selector; }
    bool GetIsScreenSaverOn() const override { return saverOn; }
    MultiplayerClient* GetMultiplayerClient() const override { return &client; }
    DroneCamera* GetDroneCamera() const override { return &drone; }
    KeyFrameManager* GetKeyFrameManager() const override { return manager.get(); }
    CaptureManager* GetCaptureManager() const override { return capture; }
    void CloseMenusForCapture() override { ++menuCloses; }
    ObjectScene* GetObjectScene() const override { return &scene; }
    KeyFrameProject* GetProject() const override { return project; }
    KeyFrameProject* GetAttachedProject() const override { return attachedProject; }
    KeyFrameProject* GetCurrentProject() const override { return project; }

    mutable ObjectScene scene;
    mutable Qe::Camera camera;
    mutable Qe::VRWorldTransform room;
    mutable StateSync::WorldState world;
    mutable GeometryRenderer renderer;
    mutable MultiplayerClient client;
    mutable FakeVRMode selector;
    bool saverOn = false;
    mutable DroneCamera drone;
    std::unique_ptr<KeyFrameManager> manager;
    KeyFrameProject* project = nullptr;
    KeyFrameProject* attachedProject = nullptr;
    CaptureManager* capture = nullptr;
    int menuCloses = 0;
};

// A head pose: at position, looking along the yaw (radians about +z) and pitched.
inline glm::mat4 Head(const glm::vec3& position, float yaw, float pitch = 0.0f)
{
    return glm::translate(glm::mat4(1.0f), position) *
           glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0.0f, 0.0f, 1.0f)) *
           glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1.0f, 0.0f, 0.0f));
}

inline glm::mat4 HeadOf(const StateSync::WorldState& state)
{
    return state.Get<glm::mat4>(StateSync::WorldStateBlock::HeadTransform);
}

inline size_t Occurrences(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

inline void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}
} // namespace KeyFrameTest
