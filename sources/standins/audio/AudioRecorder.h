#pragma once

// Stand-in: the audio recorder, idle.
class AudioRecorder
{
public:
    AudioRecorder() = default;
};
