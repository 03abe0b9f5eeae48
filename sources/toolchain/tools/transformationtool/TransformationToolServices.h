#pragma once
#include "toolchain/ToolModuleServices.h"

#include <functional>
#include <string>

class BaseProject;
class HUD;
class KeyFrameManager;
class MultiplayerClient;
class NarrationPlayer;
class ScreenSaver;
class VoxelProject;
namespace Qe
{
class EventManager;
}

// What the transformation tool needs of the application: the project placed in the room,
// the current and the attached project, the key frames and the narration player (a grab
// pauses playback and is recorded into the world-state track), the session client (mesh
// transforms and the spin are shared), the HUD, the exhibit mode, the GUI events and the
// menus' questions. The application's services object implements it under these names.
class TransformationToolServices : public virtual ToolModuleServices
{
public:
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual KeyFrameManager* GetKeyFrameManager() const = 0;
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual HUD* GetHUD() const = 0;
    virtual ScreenSaver* GetScreenSaver() const = 0;
    virtual Qe::EventManager* GetEventManager() const = 0;
    // A question of up to three options on the menus' prompt view; false while another shows.
    virtual bool ShowPrompt(const std::string& label, const std::string& title,
                            const std::string& option1, const std::string& option2,
                            const std::string& option3, std::function<void()> callable1,
                            std::function<void()> callable2, std::function<void()> callable3) = 0;
};
