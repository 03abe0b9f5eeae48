#pragma once
#include "toolchain/ToolModuleServices.h"

class BaseProject;
class ConfirmationPrompt;
class LearningModuleState;
class MenuStateMachine;
class VoicePrompt;
class VoxelProject;
namespace Qe
{
class EventManager;
}

// What the label tool needs of the application: the bound and the current project (whose
// label manager and store it edits), the voice prompt of the dictation, the confirmation
// prompt and the menus' prompts, the event manager the menu's rows register with, the
// learning modules (a label-dragging exercise moves the tip) and the torch mode (dictation
// is offered in the menu only there). The application's services object implements it under
// these names.
class LabelToolServices : public virtual ToolModuleServices
{
public:
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual VoicePrompt* GetVoicePrompt() const = 0;
    virtual ConfirmationPrompt* GetConfirmationPrompt() const = 0;
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
    virtual Qe::EventManager* GetEventManager() const = 0;
    virtual LearningModuleState* GetLearningModuleState() const = 0;
    virtual bool GetTorchMode() const = 0;
};
