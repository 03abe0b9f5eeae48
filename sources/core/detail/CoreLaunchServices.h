#pragma once
#include "ipc/LaunchServices.h"

class Core;

// The launch requests' view of Core: each member answers through the component it names,
// neutrally while that component does not exist.
class CoreLaunchServices final : public LaunchServices
{
public:
    explicit CoreLaunchServices(Core* core) : m_core(core) {}

    ServerInfo FindPrivateRoom(const std::string& accessCode) override;
    std::string GetProcessorHash() const override;
    int GetNarrationState() const override;
    void StopNarrationPlaying() override;
    void StopNarrationRecording() override;
    bool IsAudioRecording() const override;
    void StopAudioRecording() override;
    int GetMultiplayerState() const override;
    void LeaveMultiplayer() override;
    void JoinMultiplayer(const ServerInfo& server) override;

private:
    Core* m_core;
};
