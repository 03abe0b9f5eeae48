#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <utility>
#include <vector>

// One decoded audio frame as the audio player and the video decoder queue it before its
// bytes go to a source: interleaved 16-bit PCM, the count of valid bytes, and the
// frame's presentation and best-effort time stamps in the producer's units.
struct VE_API AudioFrame
{
    AudioFrame() = default;
    AudioFrame(std::vector<uint8_t> buffer, int size, int64_t pts, int64_t time)
        : buffer(std::move(buffer)), size(size), pts(pts), time(time)
    {
    }

    std::vector<uint8_t> buffer;
    int size = 0;
    int64_t pts = 0;
    int64_t time = 0;
};
