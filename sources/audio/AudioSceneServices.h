#pragma once
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class WaveWriter;
namespace StateSync
{
class WorldState;
}

// What the audio scene reads of the application and hands to it, each member named after
// the call of the component it stands for (Core implements it over its narration player,
// session client, drone camera, recorder, key frames, capture manager, wave writer, world
// state and tracked view).
class AudioSceneServices
{
public:
    // NarrationPlayer::GetState: 0 idle, 1 recording, 2 playing, 3 paused, 4 saving.
    virtual int GetNarrationState() const = 0;
    virtual bool GetIsRedubbingAudio() const = 0;
    virtual int GetNarrationFormatVersion() const = 0;
    // NarrationPlayer::UpdateAudioBuffer: the microphone block while redubbing.
    virtual void UpdateNarrationAudioBuffer(const int16_t* samples, int bytes, double time) = 0;
    virtual void ResetNarrationAudioSource() = 0;

    // MultiplayerClient::GetState: 0 none, 1 initialised, 2 connected, 3 recording, 4 paused.
    virtual int GetClientState() const = 0;
    // MultiplayerClient::IsActiveState: connected or recording.
    virtual bool IsClientActive() const = 0;
    // The local user's slot, -1 outside a session.
    virtual int GetUserId() const = 0;
    // Bit i set: slot i is occupied.
    virtual uint32_t GetClientSlots() const = 0;
    // MultiplayerClient::UpdateAudioBuffer: publishes the microphone block.
    virtual void UpdateClientAudioBuffer(const int16_t* samples, int bytes, double time) = 0;

    virtual bool GetIsDroneEnabled() const = 0;
    // AudioRecorder: 1 while recording; WriteSamples takes the microphone block.
    virtual int GetRecorderState() const = 0;
    virtual void WriteRecorderSamples(const int16_t* samples, int bytes) = 0;
    // KeyFrameManager::GetIsCapturing: a key-frame movie is being captured.
    virtual bool GetIsKeyFrameCapturing() const = 0;
    // CaptureManager::PushAudioBuffer: the voices go into a captured video.
    virtual void PushCaptureAudioBuffer(const int16_t* samples, int bytes) = 0;

    // Core::GetTorchMode: the engine runs its speech tools (the detector is made only then).
    virtual bool GetTorchMode() const = 0;
    // The shared wave writer (null: none).
    virtual WaveWriter* GetWaveWriter() const = 0;
    // The shared world state: heads, audio blocks and their means per slot.
    virtual const StateSync::WorldState* GetWorldState() const = 0;
    // The listener's tracked head position in the world.
    virtual glm::vec3 GetTrackedHeadPosition() const = 0;
    // ComputeSeatTransform: the head matrix replaced by the seat the room gives the slot in
    // mirror mode.
    virtual glm::mat4 ComputeSeatTransform(const glm::mat4& head, int slot,
                                           int localSlot) const = 0;

protected:
    ~AudioSceneServices() = default;
};
