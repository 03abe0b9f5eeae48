#pragma once

// Stand-in: the WAV writer.
class WaveWriter
{
public:
    WaveWriter() = default;
};
