#pragma once
#include <glm/vec4.hpp>
#include <string>

class GeometryRenderer;
class RoomManager;
namespace StateSync
{
class WorldState;
}
namespace Qe
{
class Camera;
class IMaterialFactory;
} // namespace Qe

// What the room reads of the application: the session's and the narration player's states
// (the room follows the shared world state while either is live), whether a project is
// open (the lights dim), a running movie capture, the material factory of its models, the
// camera and geometry renderer of the frame, the GUI's colour variables and the HUD's
// progress bar. Core implements it; tests hand their own.
class RoomServices
{
public:
    virtual ~RoomServices() = default;
    // Null before the application made one.
    virtual const StateSync::WorldState* GetWorldState() const = 0;
    // The multiplayer client's state: 2 connected.
    virtual int GetClientState() const = 0;
    // The narration player's state: 2 playing, 3 paused.
    virtual int GetNarrationState() const = 0;
    virtual bool HasOpenProject() const = 0;
    // A key-frame movie is being captured.
    virtual bool IsCapturing() const = 0;
    virtual Qe::IMaterialFactory* GetMaterialFactory() const = 0;
    virtual const Qe::Camera* GetCamera() const = 0;
    virtual GeometryRenderer* GetGeometryRenderer() const = 0;
    virtual glm::vec4 GetColorVariable(const std::string& name) const = 0;
    virtual void ShowProgressBar(bool shown) = 0;
    virtual void SetProgress(float fraction) = 0;
    // The application's own room (a capture reports its progress there).
    virtual RoomManager* GetRoom() const = 0;
};
