#pragma once
#include "common/VeApi.h"

#include <AL/al.h>
#include <array>
#include <cstdint>
#include <glm/vec3.hpp>

// One OpenAL source fed through a fixed pool of buffers: the one way the engine plays PCM
// that arrives in blocks. At most kBufferCount blocks are queued at once; a block that
// finds no free buffer is dropped, which bounds the latency and memory of every stream.
// A source belongs to the OpenAL context current at its construction; its owner makes a
// new one when that context is replaced.
class VE_API AudioSource
{
public:
    static constexpr int kBufferCount = 8;

    // Gain 1, maximum gain 1 (so larger gains are clamped) and no rolloff with distance.
    AudioSource();
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Queues one block of PCM (format AL_FORMAT_MONO16 or AL_FORMAT_STEREO16) on the next
    // free buffer and starts the source when it is not playing (a drained or paused
    // source resumes with the next block); dropped when every buffer is queued.
    void Queue(const void* data, int bytes, int sampleRate, ALenum format);
    // Takes the buffers the source has played back into the free pool.
    void Update();

    float GetGain() const;
    void SetGain(float gain);
    // At the origin when the setting "useSpatialAudio" is off.
    void SetPosition(const glm::vec3& position);
    void SetDirection(const glm::vec3& direction);

    // The OpenAL source name; the number of buffers free for blocks.
    ALuint GetSourceName() const { return m_source; }
    int GetFreeBufferCount() const { return m_freeCount; }

private:
    // The free buffers as a FIFO ring: m_freeCount names from m_freeFirst on.
    std::array<ALuint, kBufferCount> m_free{};
    int m_freeFirst = 0;
    int m_freeCount = 0;
    ALuint m_source = 0;
    // The selectors' context count at construction: a later one means this source's
    // context is gone, and its names with it.
    uint64_t m_epoch = 0;
};
