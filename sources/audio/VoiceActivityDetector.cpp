#include "audio/VoiceActivityDetector.h"

#include "audio/detail/SpeechFrames.h"

VoiceActivityDetector::VoiceActivityDetector()
    : m_frames(std::make_unique<AudioDetail::SpeechFrames>())
{
}

VoiceActivityDetector::~VoiceActivityDetector() = default;

void VoiceActivityDetector::Process(const AudioScene::AudioBuffer& block, float t)
{
    m_frames->Feed(block.buffer, AudioScene::AudioBuffer::kSamples);
    if (!(double(t) - m_lastCheckTime >= kCheckInterval))
        return;
    m_lastCheckTime = double(t);
    const int voicedMs = m_frames->TakeVoicedFrames() * 10;
    m_voiceDetected = voicedMs >= kMinimumVoicedMs;
}

int VoiceActivityDetector::GetVoicedMsSinceCheck() const
{
    return m_frames->GetVoicedFrames() * 10;
}
