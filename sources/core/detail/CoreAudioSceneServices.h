#pragma once
#include "audio/AudioSceneServices.h"
#include "audio/MP4Decoder.h"
#include "audio/audioplayer/AudioPlayer.h"

class Core;

// The audio scene's, the audio player's and the video decoder's view of Core: each member
// answers through the component it names.
class CoreAudioSceneServices final : public AudioSceneServices,
                                     public AudioPlayerServices,
                                     public MP4DecoderServices
{
public:
    explicit CoreAudioSceneServices(Core* core) : m_core(core) {}

    int GetNarrationState() const override;
    bool GetIsRedubbingAudio() const override;
    int GetNarrationFormatVersion() const override;
    void UpdateNarrationAudioBuffer(const int16_t* samples, int bytes, double time) override;
    void ResetNarrationAudioSource() override;
    int GetClientState() const override;
    bool IsClientActive() const override;
    int GetUserId() const override;
    uint32_t GetClientSlots() const override;
    void UpdateClientAudioBuffer(const int16_t* samples, int bytes, double time) override;
    bool GetIsDroneEnabled() const override;
    int GetRecorderState() const override;
    void WriteRecorderSamples(const int16_t* samples, int bytes) override;
    bool GetIsKeyFrameCapturing() const override;
    void PushCaptureAudioBuffer(const int16_t* samples, int bytes) override;
    bool GetTorchMode() const override;
    WaveWriter* GetWaveWriter() const override;
    const StateSync::WorldState* GetWorldState() const override;
    glm::vec3 GetTrackedHeadPosition() const override;
    glm::mat4 ComputeSeatTransform(const glm::mat4& head, int slot, int localSlot) const override;
    void DisplayRaster(const Raster& picture) override;
    void ShowPrompt(const std::string& text, float seconds) override;

private:
    Core* m_core;
};
