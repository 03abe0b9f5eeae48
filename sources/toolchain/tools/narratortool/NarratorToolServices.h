#pragma once
#include "toolchain/ToolModuleServices.h"

#include <functional>
#include <string>

class AudioScene;
class BaseProject;
class CaptureManager;
class HUD;
class KeyFrameManager;
class MenuStateMachine;
class MultiplayerClient;
class NarrationLibrary;
class NarrationPlayer;
class Podium;
class PresentationLibrary;
class PresentationManager;
class Preview;
class SupplementalFileManager;
class Teleprompter;
class VoicePrompt;
class VoxelProject;
namespace Qe
{
class EventManager;
}

// What the narrator tool needs of the application: the narration player and the presentation
// manager it drives, the libraries its list shows, the projects whose names choose a
// recording's name and filter the list, the session client (no recording as a connected
// participant, the mute flag hides the meter), the audio scene (the microphone's level and the
// narration's volume), the podium and its preview (the slides), the teleprompter, the key
// frames and the capture (nothing drawn into a movie), the menus' prompts, the voice prompt
// of a rename, the HUD and the event manager. The application's services object implements it
// under these names.
class NarratorToolServices : public virtual ToolModuleServices
{
public:
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual PresentationManager* GetPresentationManager() const = 0;
    virtual NarrationLibrary* GetNarrationLibrary() const = 0;
    virtual PresentationLibrary* GetPresentationLibrary() const = 0;
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual AudioScene* GetAudioScene() const = 0;
    virtual Podium* GetPodium() const = 0;
    virtual Preview* GetPreview() const = 0;
    virtual Teleprompter* GetTeleprompter() const = 0;
    // The key-frame manager under the tools' own name (see AnnotationToolServices).
    virtual KeyFrameManager* GetToolKeyFrames() const = 0;
    virtual CaptureManager* GetCaptureManager() const = 0;
    virtual SupplementalFileManager* GetSupplementalFileManager() const = 0;
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
    virtual VoicePrompt* GetVoicePrompt() const = 0;
    virtual HUD* GetHUD() const = 0;
    virtual Qe::EventManager* GetEventManager() const = 0;
    // A question of up to three options on the menus' prompt view; false while another shows.
    virtual bool ShowPrompt(const std::string& label, const std::string& title,
                            const std::string& option1, const std::string& option2,
                            const std::string& option3, std::function<void()> callable1,
                            std::function<void()> callable2, std::function<void()> callable3) = 0;
};
