#pragma once
#include "common/VeApi.h"

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <string>

class AudioDeviceSelector;
class AudioSceneServices;
class AudioSource;
class AudioTestAccess;
class VoiceActivityDetector;

// The engine's live sound. Each update it takes the microphone's complete blocks, measures
// their loudness, hands them to the speech detector and to whoever records or sends them
// (session client, narration player, recorder, wave writer), places the other users' voices
// at their heads from the shared world state, and plays the tones of users joining and
// leaving and of voice commands. Core makes one and updates it every frame; what it reads
// of the application comes through AudioSceneServices.
class VE_API AudioScene
{
public:
    static constexpr int kSlots = 32;
    static constexpr int kSampleRate = 12000;

    // One microphone block: 1354 signed 16-bit mono samples at 12000 Hz (about 113 ms)
    // and its time stamp in seconds of scene time. The unit of capture, of the shared
    // per-user audio state (its layout is the world state's audio frame), of the wave
    // writer and of the speech check.
    struct VE_API AudioBuffer
    {
        static constexpr int kSamples = 1354;
        static constexpr int kBytes = kSamples * 2;

        int16_t buffer[kSamples] = {};
        double timestamp = 0.0;
    };

    // Opens the devices (a selector of its own), makes the 32 voices and the tone source
    // in its context, starts capture and, in torch mode, makes the speech detector.
    explicit AudioScene(AudioSceneServices* core);
    ~AudioScene();
    AudioScene(const AudioScene&) = delete;
    AudioScene& operator=(const AudioScene&) = delete;

    // Advances the scene clock by dt seconds; rebuilds the sources after a device switch;
    // captures and routes the microphone; plays the users' voices and the tones.
    void Update(float dt);

    AudioDeviceSelector* GetDeviceSelector() const { return m_selector.get(); }
    // Mean absolute sample of the last captured block; 0 without a microphone.
    int GetCaptureAmplitude() const { return m_captureAmplitude; }
    int* GetCaptureAmplitudePtr() { return &m_captureAmplitude; }
    // False without a detector (outside torch mode).
    bool GetIsVoiceDetected() const;
    // Slots outside 0 to 31 are refused with a warning (0, or nothing set).
    int GetUserAmplitude(int slot) const;
    float GetUserGain(int slot) const;
    void SetUserGain(int slot, float gain);
    // The listener at the origin with a zero orientation when "useSpatialAudio" is off.
    void SetListenerPosition(const glm::vec3& position);
    void SetListenerOrientation(const glm::vec3& at, const glm::vec3& up);
    // Half a second of the rising (leaving 0) or falling (non-zero) tone.
    void QueueTone(int leaving);
    // The chime that tells the user a voice command is being listened to.
    void QueueCommandTone();

    double GetSceneTime() const { return m_clock; }

private:
    friend class AudioTestAccess;

    void MakeSources();
    void Capture(bool narrationPlaying);
    void UpdateVoices(bool narrationPlaying);
    void ProcessSlot(int slot, bool muted, int localSlot, uint32_t changed, uint32_t previous);
    void PlaceToneAt(int slot);
    static bool IsSlot(int slot, const char* what);

    AudioSceneServices* m_core;
    double m_clock = 0.0;
    std::shared_ptr<AudioDeviceSelector> m_selector;
    std::unique_ptr<AudioBuffer> m_captureBlock;
    // A received block, copied here before it is unscrambled.
    std::unique_ptr<AudioBuffer> m_receivedBlock;
    std::array<std::unique_ptr<AudioSource>, kSlots> m_userSources;
    std::unique_ptr<AudioSource> m_toneSource;
    std::array<int, kSlots> m_userAmplitudes{};
    std::array<double, kSlots> m_lastTimestamps{};
    // Slots whose last block carried a time stamp that is not a number, reported once.
    uint32_t m_badTimestampSlots = 0;
    int m_captureAmplitude = 0;
    double m_lastCaptureTime = 0.0;
    uint32_t m_previousSlots = 0;
    std::string m_audioKey;
    std::unique_ptr<VoiceActivityDetector> m_detector;
};
