#pragma once
#include <cstdint>

// Stand-in: the audio recorder, idle.
class AudioRecorder
{
public:
    AudioRecorder() = default;
    // 0 idle, 1 recording.
    int GetState() const { return 0; }
    // A microphone block while recording.
    void WriteSamples(const int16_t* /*samples*/, int /*bytes*/) {}
};
