#pragma once
#include <cstdint>
#include <memory>

namespace AudioDetail
{
// 12 kHz microphone samples brought to 16 kHz (libswresample) and judged in 10 ms frames
// by WebRTC's voice detector; counts the voiced frames until they are taken. Buffers are
// made once: feeding allocates nothing.
class SpeechFrames
{
public:
    static constexpr int kRate = 16000;
    static constexpr int kFrameSamples = kRate / 100;

    SpeechFrames();
    ~SpeechFrames();
    SpeechFrames(const SpeechFrames&) = delete;
    SpeechFrames& operator=(const SpeechFrames&) = delete;

    // False when the resampler or the detector could not be made (nothing is then judged).
    bool Valid() const;
    // At most kMaxInputSamples samples at 12 kHz.
    void Feed(const int16_t* samples, int count);
    int GetVoicedFrames() const { return m_voiced; }
    // The voiced count since the last call; starts again from 0.
    int TakeVoicedFrames();

    static constexpr int kMaxInputSamples = 4096;

private:
    struct Engines;
    std::unique_ptr<Engines> m_engines;
    int m_voiced = 0;
};
} // namespace AudioDetail
