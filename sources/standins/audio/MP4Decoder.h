#pragma once

class Core;

// Stand-in: the video decoder. Never playing.
class MP4Decoder
{
public:
    explicit MP4Decoder(Core* /*core*/) {}
    void Update() {}
    bool GetIsPlaying() const { return false; }
    void Play() {}
    void Stop() {}
};
