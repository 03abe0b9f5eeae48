#include "audio/VoiceActivityDetector.h"

#include "audio/detail/SpeechFrames.h"

#include <atomic>

namespace
{
// Scene time of the last check of any detector; the scene calls from its frame only, the
// atomic keeps a reader on another thread from tearing it.
std::atomic<double> g_lastCheckTime{0.0};
} // namespace

VoiceActivityDetector::VoiceActivityDetector()
    : m_frames(std::make_unique<AudioDetail::SpeechFrames>())
{
}

VoiceActivityDetector::~VoiceActivityDetector() = default;

void VoiceActivityDetector::Process(const AudioScene::AudioBuffer& block, float t)
{
    m_frames->Feed(block.buffer, AudioScene::AudioBuffer::kSamples);
    // A clock that started over (a new scene) starts the schedule over, as at start-up:
    // otherwise its detector would stay deaf until it caught up with the old clock.
    if (double(t) < g_lastCheckTime.load())
        g_lastCheckTime.store(0.0);
    if (!(double(t) - g_lastCheckTime.load() >= kCheckInterval))
        return;
    g_lastCheckTime.store(double(t));
    const int voicedMs = m_frames->TakeVoicedFrames() * 10;
    m_voiceDetected = voicedMs >= kMinimumVoicedMs;
}

int VoiceActivityDetector::GetVoicedMsSinceCheck() const
{
    return m_frames->GetVoicedFrames() * 10;
}

double VoiceActivityDetector::GetLastCheckTime()
{
    return g_lastCheckTime.load();
}
