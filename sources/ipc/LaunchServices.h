#pragma once
#include "common/VeApi.h"
#include "multiplayer/ServerInfo.h"

#include <string>

// What a launch request reaches of the application on the thread that owns the window.
// Core implements it (core/detail/CoreLaunchServices); tests hand in their own.
class VE_API LaunchServices
{
public:
    virtual ~LaunchServices() = default;

    // Blocks until the room directory has answered; a server named "DNE" when it does not
    // know the code or cannot be reached.
    virtual ServerInfo FindPrivateRoom(const std::string& accessCode) = 0;
    virtual std::string GetProcessorHash() const = 0;

    // The narration player's state (0 idle, 1 recording, 2 playing, 3 paused, 4 awaiting
    // save) and its two stops.
    virtual int GetNarrationState() const = 0;
    virtual void StopNarrationPlaying() = 0;
    virtual void StopNarrationRecording() = 0;
    virtual bool IsAudioRecording() const = 0;
    virtual void StopAudioRecording() = 0;

    // The multiplayer client: its state (0 none, 2 connected), the disconnect and
    // de-initialisation, and the initialisation and connection without an access code.
    virtual int GetMultiplayerState() const = 0;
    virtual void LeaveMultiplayer() = 0;
    virtual void JoinMultiplayer(const ServerInfo& server) = 0;
};
