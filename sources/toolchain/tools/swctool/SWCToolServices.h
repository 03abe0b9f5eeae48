#pragma once
#include "toolchain/ToolModuleServices.h"

#include <functional>
#include <string>

class BaseProject;
class CaptureManager;
class HUD;
class VoxelProject;

// What the skeleton tracing tool needs of the application: the current project (whose
// skeleton it edits), the project placed in the room and the attached one with whether it
// is bound (the cut plane and the visibility reach both), the capture manager that saves a
// Sholl picture, the heads-up display for its messages and progress, and the menus' prompt.
// The application's services object implements it under these names.
class SWCToolServices : public virtual ToolModuleServices
{
public:
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual bool HasBoundProject() const = 0;
    virtual CaptureManager* GetCaptureManager() const = 0;
    virtual HUD* GetHUD() const = 0;
    // A question of up to three options; false while another prompt shows.
    virtual bool ShowPrompt(const std::string& label, const std::string& title,
                            const std::string& option1, const std::string& option2,
                            const std::string& option3, std::function<void()> callable1,
                            std::function<void()> callable2, std::function<void()> callable3) = 0;
};
