#pragma once
#include <glm/glm.hpp>

class MultiplayerClient;
class ObjectScene;
class Raster;
namespace Qe
{
class Camera;
class EventManager;
class IMaterialFactory;
class VRWorldTransform;
} // namespace Qe
namespace StateSync
{
class WorldState;
}

// What the tablet calls of the application (Core implements it): the event manager it
// listens on, the grab targets' scene, the camera and material factory of its model, the
// room placement of the controllers' rays, the session's client and world state, and the
// current project's channels and colocalization, the room TV. Any getter may return null;
// the tablet then skips what needs it.
class TabletServices
{
public:
    virtual Qe::EventManager* GetEventManager() const = 0;
    virtual ObjectScene* GetObjectScene() const = 0;
    virtual Qe::Camera* GetCamera() const = 0;
    virtual Qe::IMaterialFactory* GetMaterialFactory() const = 0;
    virtual Qe::VRWorldTransform* GetVRWorldTransform() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual StateSync::WorldState* GetWorldState() const = 0;

    // The current volume project's channel count; -1 without a current project.
    virtual int GetTabletChannelCount() const = 0;
    // The two channels compared by the colocalization of the current project.
    virtual glm::ivec2 GetTabletColocChannels() const = 0;
    // Sets channel `index` (0 or 1) of the comparison on the current project, starts its
    // colocalization, and sets the same on the previous project when there is one.
    virtual void SetTabletColocChannel(int index, int channel) = 0;
    // Starts the colocalization of the current project.
    virtual void CalculateTabletColoc() = 0;
    // The room TV back to its own content, unless a supplemental image is shown.
    virtual void ResetRoomDisplayForTablet() = 0;
    // The room TV shows the picture (rows bottom-up as GL reads them are mirrored first).
    virtual void ShowOnRoomDisplay(const Raster& picture) = 0;

protected:
    ~TabletServices() = default;
};
