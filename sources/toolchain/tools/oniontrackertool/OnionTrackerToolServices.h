#pragma once
#include "toolchain/ToolModuleServices.h"

class ConfirmationPrompt;
class HUD;

// What the onion tracker needs of the application beside the projects: the heads-up display
// for its messages and the confirmation prompt that asks before a series is deleted. The
// application's services object implements it under these names.
class OnionTrackerToolServices : public virtual ToolModuleServices
{
public:
    virtual HUD* GetHUD() const = 0;
    virtual ConfirmationPrompt* GetConfirmationPrompt() const = 0;
};
