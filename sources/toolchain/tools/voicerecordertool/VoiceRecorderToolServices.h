#pragma once
#include "toolchain/ToolModuleServices.h"

class AudioRecorder;
class AudioScene;
namespace Qe
{
class EventManager;
}

// What the voice recorder tool needs of the application: the recorder of voice notes, the
// audio scene (the microphone's level) and the event manager the menu's rows register with.
// The application's services object implements it under these names.
class VoiceRecorderToolServices : public virtual ToolModuleServices
{
public:
    virtual AudioRecorder* GetAudioRecorder() const = 0;
    virtual AudioScene* GetAudioScene() const = 0;
    virtual Qe::EventManager* GetEventManager() const = 0;
};
