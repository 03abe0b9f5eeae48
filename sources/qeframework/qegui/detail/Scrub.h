#pragma once
#include <algorithm>
#include <cmath>

// Scrubbing: the further a dragging pointer is above or below its slider (b, in slider
// heights beyond the slider's own), the smaller the share k of each movement the handle
// takes: 1 within the slider's height, down to 0.1 from 14.4 heights on.
inline float ScrubFactor(float pointerOffsetY, float halfHeight)
{
    const float b = halfHeight > 0.0f
                        ? std::max(std::abs(pointerOffsetY) * 0.5f / halfHeight - 0.5f, 0.0f)
                        : 0.0f;
    return 1.0f - std::min(0.0625f * b, 0.9f);
}

// The handle's scrubbed position: under the pointer while k is 1, else moved by k of the
// pointer's last movement.
inline float ScrubbedPosition(float scrubbed, float cursor, float previous, float k)
{
    return k == 1.0f ? cursor : scrubbed + k * (cursor - previous);
}
