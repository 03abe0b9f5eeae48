#pragma once

class GeometryRenderer;
class LabelTextureFactory;
class MultiplayerClient;
class ObjectScene;
class Podium;
class PrimativeMeshRenderer;
class VRModeServices;
namespace Qe
{
class Camera;
class IMaterialFactory;
class VRWorldTransform;
} // namespace Qe
namespace StateSync
{
class WorldState;
}

// What the flip hand menu calls of the application (Core implements it): the models'
// material factory, the grab targets' scene, the output mode, the head, the session's
// world state and microphone, the podium, and what it draws with. Any getter may return
// null; the menu then skips what needs it.
class FlipMenuServices
{
public:
    virtual Qe::IMaterialFactory* GetMaterialFactory() const = 0;
    virtual ObjectScene* GetObjectScene() const = 0;
    virtual VRModeServices* GetVRSelector() const = 0;
    virtual Qe::VRWorldTransform* GetVRWorldTransform() const = 0;
    virtual StateSync::WorldState* GetWorldState() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual Podium* GetPodium() const = 0;
    virtual Qe::Camera* GetCamera() const = 0;
    virtual GeometryRenderer* GetGeometryRenderer() const = 0;
    virtual LabelTextureFactory* GetLabelTextureFactory() const = 0;
    virtual PrimativeMeshRenderer* GetInstancedMeshRenderer() const = 0;

protected:
    ~FlipMenuServices() = default;
};
