#pragma once

// Stand-in: the WAV writer. It collects nothing, so it has nothing to write.
class WaveWriter
{
public:
    WaveWriter() = default;
    bool Write() { return false; }
};
