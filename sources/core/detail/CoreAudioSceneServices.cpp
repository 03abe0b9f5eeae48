#include "core/detail/CoreAudioSceneServices.h"

#include "audio/audiorecorder/AudioRecorder.h"
#include "capture/CaptureManager.h"
#include "core/Core.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "multiplayer/MirrorMode.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/DroneCamera.h"
#include "vrroom/RoomManager.h"

// Components made after the scene (the narration player, the client) answer neutrally
// until they exist.

int CoreAudioSceneServices::GetNarrationState() const
{
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player ? player->GetState() : 0;
}

bool CoreAudioSceneServices::GetIsRedubbingAudio() const
{
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player && player->GetIsRedubbingAudio();
}

int CoreAudioSceneServices::GetNarrationFormatVersion() const
{
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player ? player->GetNarrationFormatVersion() : 0;
}

void CoreAudioSceneServices::UpdateNarrationAudioBuffer(const int16_t* samples, int bytes,
                                                        double time)
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->UpdateAudioBuffer(samples, bytes, time);
}

void CoreAudioSceneServices::ResetNarrationAudioSource()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->ResetAudioSource();
}

int CoreAudioSceneServices::GetClientState() const
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetState() : 0;
}

bool CoreAudioSceneServices::IsClientActive() const
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client && client->IsActiveState();
}

int CoreAudioSceneServices::GetUserId() const
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetUserId() : -1;
}

uint32_t CoreAudioSceneServices::GetClientSlots() const
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetClientSlots() : 0u;
}

void CoreAudioSceneServices::UpdateClientAudioBuffer(const int16_t* samples, int bytes, double time)
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
        client->UpdateAudioBuffer(samples, bytes, time);
}

bool CoreAudioSceneServices::GetIsDroneEnabled() const
{
    const DroneCamera* drone = m_core->GetDroneCamera();
    return drone && drone->GetIsDroneEnabled();
}

int CoreAudioSceneServices::GetRecorderState() const
{
    const AudioRecorder* recorder = m_core->GetAudioRecorder();
    return recorder ? recorder->GetState() : 0;
}

void CoreAudioSceneServices::WriteRecorderSamples(const int16_t* samples, int bytes)
{
    if (AudioRecorder* recorder = m_core->GetAudioRecorder())
        recorder->WriteSamples(samples, bytes);
}

bool CoreAudioSceneServices::GetIsKeyFrameCapturing() const
{
    const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    return keyFrames && keyFrames->GetIsCapturing();
}

void CoreAudioSceneServices::PushCaptureAudioBuffer(const int16_t* /*samples*/, int /*bytes*/)
{
    // An export carries one audio source: the player's audio of a narration or a
    // presentation, which the player pushes itself; a key-frame movie has none. The
    // microphone, on the wall clock, would double and drift against the movie's frame
    // clock, so it is not mixed in.
}

bool CoreAudioSceneServices::GetTorchMode() const
{
    return m_core->GetTorchMode();
}

WaveWriter* CoreAudioSceneServices::GetWaveWriter() const
{
    return m_core->GetWaveWriter();
}

const StateSync::WorldState* CoreAudioSceneServices::GetWorldState() const
{
    return m_core->GetWorldState();
}

glm::vec3 CoreAudioSceneServices::GetTrackedHeadPosition() const
{
    const Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    return world ? world->GetTrackedWorldPosition() : glm::vec3(0.0f);
}

glm::mat4 CoreAudioSceneServices::ComputeSeatTransform(const glm::mat4& head, int slot,
                                                       int localSlot) const
{
    glm::mat4 seat = head;
    if (!MirrorMode::PlaceHead(seat, slot, localSlot, m_core->GetRoom()))
        return glm::mat4(1.0f); // a peer's head that is not finite: a source at the origin
    return seat;
}

void CoreAudioSceneServices::DisplayRaster(const Raster& picture)
{
    if (RoomManager* room = m_core->GetRoom())
        room->DisplayRaster(picture, false);
}

void CoreAudioSceneServices::ShowPrompt(const std::string& text, float /*seconds*/)
{
    // The menus offer no timed prompt yet: the message goes to the log.
    VE_LOG_WARNING("%s", text.c_str());
}
