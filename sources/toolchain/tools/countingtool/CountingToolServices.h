#pragma once
#include "toolchain/ToolModuleServices.h"

class ConfettiManager;
class ConfirmationPrompt;
class HUD;
class KeyFrameManager;
class MenuStateMachine;
class VoxelProject;

// What the counting tool needs of the application: the current project (whose counting
// points the tool edits), the attached project while it is bound, the menus (which menu a hand
// shows, and their prompts), the key frames (a press re-records the world-state key frame under
// the time cursor), the confirmation prompt of an automatic count's results, the HUD for its
// messages and the confetti that celebrates the last proofread region. The application's
// services object implements it under these names.
class CountingToolServices : public virtual ToolModuleServices
{
public:
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual bool HasBoundProject() const = 0;
    virtual KeyFrameManager* GetKeyFrameManager() const = 0;
    // The menus: which menu each hand shows.
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
    virtual ConfirmationPrompt* GetConfirmationPrompt() const = 0;
    virtual HUD* GetHUD() const = 0;
    virtual ConfettiManager* GetConfettiManager() const = 0;
};
