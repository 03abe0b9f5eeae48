#pragma once
#include "toolchain/ToolModuleServices.h"

class HUD;
class MenuStateMachine;
class MultiplayerClient;
class VirtualDisplay;
class VoicePrompt;
class VoxelProject;
namespace Qe
{
class EventManager;
}

// What the region-of-interest tool needs of the application: the current project (whose
// region manager, octree and renderer it edits), the attached project while it is bound (it
// follows the box and the new masks), the HUD for its messages, the menu state machine (its
// prompts, its global GUI channel, the hidden tools), the session client (box, strokes and
// mask colours shared), the voice prompt of the rename, the virtual display of the surfaces
// prompt and the torch mode. The application's services object implements it under these
// names.
class RoiToolServices : public virtual ToolModuleServices
{
public:
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual bool HasBoundProject() const = 0;
    virtual HUD* GetHUD() const = 0;
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual VoicePrompt* GetVoicePrompt() const = 0;
    virtual VirtualDisplay* GetVirtualDisplay() const = 0;
    virtual Qe::EventManager* GetEventManager() const = 0;
    virtual bool GetTorchMode() const = 0;
};
