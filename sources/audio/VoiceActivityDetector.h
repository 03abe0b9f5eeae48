#pragma once
#include "audio/AudioScene.h"
#include "common/VeApi.h"

#include <memory>

namespace AudioDetail
{
class SpeechFrames;
}

// Tells whether the microphone has recently picked up speech, for the voice commands and
// the voice prompt. Every capture block is brought to 16 kHz and judged in 10 ms frames by
// WebRTC's voice detector as it arrives; about three times a second of scene time (the
// first check on the first block at or after 0.3 s, then no sooner than 0.3 s after the
// previous one) the blocks since the previous check count as speech when at least 50 ms
// of them were voiced. Nothing waits on a file or an interpreter. The schedule is the
// process's, not a detector's: every detector checks on the same beat, and one made later
// takes up the schedule where the others left it; a scene time before the last check (a
// clock that started over) starts the schedule over from 0.
class VE_API VoiceActivityDetector
{
public:
    static constexpr double kCheckInterval = 0.3;
    static constexpr int kMinimumVoicedMs = 50;

    VoiceActivityDetector();
    ~VoiceActivityDetector();
    VoiceActivityDetector(const VoiceActivityDetector&) = delete;
    VoiceActivityDetector& operator=(const VoiceActivityDetector&) = delete;

    // One capture block at scene time t (seconds).
    void Process(const AudioScene::AudioBuffer& block, float t);
    // The result of the last check; false until the first one.
    bool GetIsVoiceDetected() const { return m_voiceDetected; }
    // The milliseconds judged voiced since the last check; the scene time of the last check
    // of any detector of the process.
    int GetVoicedMsSinceCheck() const;
    static double GetLastCheckTime();

private:
    std::unique_ptr<AudioDetail::SpeechFrames> m_frames;
    bool m_voiceDetected = false;
};
