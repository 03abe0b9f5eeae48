#pragma once

class BaseProject;
class CaptureManager;
class ConfettiManager;
class HUD;
class KeyFrameManager;
class MenuStateMachine;
class MultiplayerClient;
class NarrationPlayer;
class ObjectScene;
class Podium;
class RenderSchemesServices;
class RoomManager;
class VirtualDisplay;
class VoxelProject;
namespace Qe
{
class EventManager;
}
namespace StateSync
{
class WorldState;
}
namespace VoiceCmd
{
class VoiceCommandManager;
}

// What the voice-command manager and its handlers call of the application, under the
// names of its getters; Core implements it. Every getter answers when it is called, so a
// handler reads each component when an event arrives, also those made after it.
class VoiceCommandServices
{
public:
    virtual Qe::EventManager* GetEventManager() const = 0;
    virtual VoiceCmd::VoiceCommandManager* GetVoiceCommandManager() const = 0;
    virtual HUD* GetHUD() const = 0;
    // The attached project when it is marked current, else the main project as a volume
    // project, else null.
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    // The current project is the main one and the attached project is bound to it.
    virtual bool HasBoundProject() const = 0;
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
    virtual VirtualDisplay* GetVirtualDisplay() const = 0;
    virtual KeyFrameManager* GetKeyFrameManager() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual StateSync::WorldState* GetWorldState() const = 0;
    virtual CaptureManager* GetCaptureManager() const = 0;
    virtual RoomManager* GetRoom() const = 0;
    virtual Podium* GetPodium() const = 0;
    virtual ConfettiManager* GetConfettiManager() const = 0;
    virtual ObjectScene* GetObjectScene() const = 0;
    // The application as the render schemes see it (a switched channel asks the current
    // project for its statistics again).
    virtual RenderSchemesServices* GetRenderSchemesServices() = 0;

protected:
    ~VoiceCommandServices() = default;
};
