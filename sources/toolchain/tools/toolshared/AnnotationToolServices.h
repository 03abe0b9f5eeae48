#pragma once
#include "toolchain/ToolModuleServices.h"

class BaseProject;
class KeyFrameManager;
class MenuStateMachine;
class MultiplayerClient;
class NarrationPlayer;
class VoxelProject;
namespace Qe
{
class EventManager;
}
namespace StateSync
{
class WorldState;
}

// What the cut-plane, drawing and decorator tools need of the application: the main, current
// and attached projects (a cut also goes to the attached project while it is bound), the key
// frames (an edit re-records the world-state key frame under the time cursor), the session
// client and the narration player (shared planes, drawing points and the sharing state), the
// shared world state (what a session or a narration says about cutting meshes) and the event
// manager the menus' rows register with, and the menus' prompts. The application's services
// object implements it under these names.
class AnnotationToolServices : public virtual ToolModuleServices
{
public:
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual bool HasBoundProject() const = 0;
    // The key-frame manager under a name of its own: its usual getter is covariant in another
    // interface of the application, and one more override of it beside that one is
    // miscompiled (the thunk hands out a wrong pointer).
    virtual KeyFrameManager* GetToolKeyFrames() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual StateSync::WorldState* GetWorldState() const = 0;
    virtual Qe::EventManager* GetEventManager() const = 0;
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
};
