#pragma once
#include <glm/glm.hpp>

class CaptureManager;
class CutPlaneManager;
class DroneCamera;
class GeometryRenderer;
class ITransformation;
class KeyFrameManager;
class LabelTextureFactory;
class MultiplayerClient;
class ObjectScene;
class OctreeDriver;
class RenderSchemes;
class VRModeServices;
namespace Qe
{
class Camera;
class VRWorldTransform;
} // namespace Qe
namespace StateSync
{
class WorldState;
}

// What the key frames call of a project's region of interest. The region manager
// implements it; the member keeps its name.
class KeyFrameRoi
{
public:
    virtual void ResetROI() = 0;

protected:
    ~KeyFrameRoi() = default;
};

// What the key frames call of a project: where it stands and how it is cut, the octree
// that is told where the movie's viewer is, and, for a volume, its frames. Every project
// implements it (a project that is not a volume has no octree and no frames); the
// members keep the project's names.
class KeyFrameProject
{
public:
    virtual bool GetIsAttached() const = 0;
    virtual OctreeDriver* GetOctree() const = 0;
    virtual ITransformation* GetTransformation() const = 0;
    // The inverse projection of the frustum the gizmos are drawn from.
    virtual glm::mat4 GetProjection() const = 0;
    virtual CutPlaneManager* GetCutPlaneManager() const = 0;
    virtual KeyFrameRoi* GetROIManager() const = 0;
    virtual int GetFrameCount() const = 0;
    virtual float GetFrameHzValue() const = 0;
    virtual void LoadFrame(int frame, bool share) = 0;
    // The render settings whose "Performance" slider a movie capture raises, and the
    // foveated rendering it switches off (a project that is not a volume has neither).
    virtual RenderSchemes* GetRenderSchemes() const = 0;
    virtual bool GetIsFoveatedEnabled() const = 0;
    virtual void SetFoveated(bool on) = 0;

protected:
    ~KeyFrameProject() = default;
};

// What the key frames call of the application (Core implements it): the view they pose,
// the shared world state the movie is applied to, what they draw with, the components
// that decide how the view is moved, and the open projects.
class KeyFrameServices
{
public:
    virtual Qe::Camera* GetCamera() const = 0;
    virtual Qe::VRWorldTransform* GetVRWorldTransform() const = 0;
    virtual StateSync::WorldState* GetWorldState() const = 0;
    virtual GeometryRenderer* GetGeometryRenderer() const = 0;
    virtual LabelTextureFactory* GetLabelTextureFactory() const = 0;
    virtual VRModeServices* GetVRSelector() const = 0;
    // The exhibit screen saver runs (the camera then follows the key frames on a headset).
    virtual bool GetIsScreenSaverOn() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual DroneCamera* GetDroneCamera() const = 0;
    virtual KeyFrameManager* GetKeyFrameManager() const = 0;
    // The capture that renders the key-frame tool's preview picture.
    virtual CaptureManager* GetCaptureManager() const = 0;
    // MenuStateMachine::SetIsMenuOpen (false, true): a movie capture starts with the menus
    // closed.
    virtual void CloseMenusForCapture() = 0;
    // The scene the rotation handle is grabbed in (its group "Default").
    virtual ObjectScene* GetObjectScene() const = 0;
    // The main project, the attached one and the current one (null when there is none).
    virtual KeyFrameProject* GetProject() const = 0;
    virtual KeyFrameProject* GetAttachedProject() const = 0;
    virtual KeyFrameProject* GetCurrentProject() const = 0;

protected:
    ~KeyFrameServices() = default;
};
