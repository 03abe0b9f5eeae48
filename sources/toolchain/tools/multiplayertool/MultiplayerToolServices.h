#pragma once
#include "toolchain/ToolModuleServices.h"

#include <functional>
#include <string>

class AudioScene;
class ConfettiManager;
class MenuStateMachine;
class MultiplayerClient;
class NarrationPlayer;
class Podium;
class Preview;
class SupplementalFileManager;
class SupplementalLibrary;
namespace Qe
{
class EventManager;
}
namespace StateSync
{
class WorldState;
}

// What the multiplayer tool needs of the application: the session client and the shared world
// state (users, leader, mirror and passthrough modes), the audio scene (each user's volume),
// the confetti, the podium with its preview and the supplemental files (the shared slides),
// the narration player (a celebration while recording), the menus (prompt, front state, menu
// button) and the event manager the panel registers with. The application's services object
// implements it under these names.
class MultiplayerToolServices : public virtual ToolModuleServices
{
public:
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual StateSync::WorldState* GetWorldState() const = 0;
    virtual AudioScene* GetAudioScene() const = 0;
    virtual ConfettiManager* GetConfettiManager() const = 0;
    virtual Podium* GetPodium() const = 0;
    virtual Preview* GetPreview() const = 0;
    virtual SupplementalFileManager* GetSupplementalFileManager() const = 0;
    virtual SupplementalLibrary* GetSupplementalLibrary() const = 0;
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
    virtual Qe::EventManager* GetEventManager() const = 0;
    // A question of up to three options on the menus' prompt view; false while another shows.
    virtual bool ShowPrompt(const std::string& label, const std::string& title,
                            const std::string& option1, const std::string& option2,
                            const std::string& option3, std::function<void()> callable1,
                            std::function<void()> callable2, std::function<void()> callable3) = 0;
};
