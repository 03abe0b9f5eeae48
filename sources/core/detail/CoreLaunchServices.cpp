#include "core/detail/CoreLaunchServices.h"

#include "audio/audiorecorder/AudioRecorder.h"
#include "core/Core.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/ServerSecretaryRelay.h"
#include "narration/NarrationPlayer.h"
#include "statesync/StateProcessorRegister.h"

ServerInfo CoreLaunchServices::FindPrivateRoom(const std::string& accessCode)
{
    return ServerSecretaryRelay::FindPrivateRoom(accessCode);
}

std::string CoreLaunchServices::GetProcessorHash() const
{
    return StateProcessorRegister::GetProcessorHash();
}

int CoreLaunchServices::GetNarrationState() const
{
    NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player ? player->GetState() : 0;
}

void CoreLaunchServices::StopNarrationPlaying()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->StopPlaying();
}

void CoreLaunchServices::StopNarrationRecording()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->StopRecording();
}

bool CoreLaunchServices::IsAudioRecording() const
{
    AudioRecorder* recorder = m_core->GetAudioRecorder();
    return recorder && recorder->GetState() == 1;
}

void CoreLaunchServices::StopAudioRecording()
{
    if (AudioRecorder* recorder = m_core->GetAudioRecorder())
        recorder->StopRecording();
}

int CoreLaunchServices::GetMultiplayerState() const
{
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetState() : 0;
}

void CoreLaunchServices::LeaveMultiplayer()
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
    {
        client->Disconnect();
        client->Deinit();
    }
}

void CoreLaunchServices::JoinMultiplayer(const ServerInfo& server)
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
    {
        client->Init();
        client->Connect(server, std::string());
    }
}
