#include "audio/AudioSource.h"

#include "audio/detail/AudioContextEpoch.h"
#include "configsettings/ConfigManager.h"

#include <algorithm>

AudioSource::AudioSource() : m_epoch(AudioDetail::ContextEpoch())
{
    alGetError();
    alGenSources(1, &m_source);
    if (alGetError() != AL_NO_ERROR)
    {
        // No current context: a source that plays nothing and queues nothing.
        m_source = 0;
        return;
    }
    alGenBuffers(kBufferCount, m_free.data());
    if (alGetError() != AL_NO_ERROR)
    {
        m_free.fill(0);
        return;
    }
    m_freeCount = kBufferCount;
    alSourcef(m_source, AL_GAIN, 1.0f);
    alSourcef(m_source, AL_MAX_GAIN, 1.0f);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
}

AudioSource::~AudioSource()
{
    if (m_source == 0 || m_epoch != AudioDetail::ContextEpoch())
        return;
    alSourceStop(m_source);
    Update();
    for (int i = 0; i < m_freeCount; ++i)
        alDeleteBuffers(1, &m_free[size_t((m_freeFirst + i) % kBufferCount)]);
    alDeleteSources(1, &m_source);
}

void AudioSource::Queue(const void* data, int bytes, int sampleRate, ALenum format)
{
    if (m_freeCount == 0 || bytes <= 0)
        return;
    const ALuint buffer = m_free[size_t(m_freeFirst)];
    m_freeFirst = (m_freeFirst + 1) % kBufferCount;
    --m_freeCount;
    alBufferData(buffer, format, data, bytes, sampleRate);
    alSourceQueueBuffers(m_source, 1, &buffer);
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        alSourcePlay(m_source);
}

void AudioSource::Update()
{
    if (m_source == 0)
        return;
    alGetError();
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (alGetError() != AL_NO_ERROR || processed < 1)
        return;
    std::array<ALuint, kBufferCount> done{};
    processed = std::min(processed, kBufferCount - m_freeCount);
    alSourceUnqueueBuffers(m_source, processed, done.data());
    for (int i = 0; i < processed; ++i)
    {
        m_free[size_t((m_freeFirst + m_freeCount) % kBufferCount)] = done[size_t(i)];
        ++m_freeCount;
    }
}

float AudioSource::GetGain() const
{
    float gain = 0.0f;
    alGetSourcef(m_source, AL_GAIN, &gain);
    return gain;
}

void AudioSource::SetGain(float gain)
{
    alSourcef(m_source, AL_GAIN, gain);
}

void AudioSource::SetPosition(const glm::vec3& position)
{
    const glm::vec3 placed =
        ConfigManager::GetBoolVariable("useSpatialAudio") ? position : glm::vec3(0.0f);
    alSource3f(m_source, AL_POSITION, placed.x, placed.y, placed.z);
}

void AudioSource::SetDirection(const glm::vec3& direction)
{
    alSource3f(m_source, AL_DIRECTION, direction.x, direction.y, direction.z);
}
