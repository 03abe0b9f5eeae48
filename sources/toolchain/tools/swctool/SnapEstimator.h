#pragma once
#include "common/VeApi.h"

#include <cstddef>
#include <cstdint>

// Where the brightest structure of a snapping patch lies and how large it is: the
// intensity-weighted centre of a 512 x 512 one-byte image (each pixel weighs its value to
// the fourth power) and a radius from the rings around that centre, each ring weighed by
// the fourth power of its median intensity (bins 2 to 255; bin 0 is never counted, so the
// dark ground does not pull the median down), E = sqrt(2 * sum j^3 w_j / sum j w_j). A
// patch without signal gives its centre (256, 256) and 5 pixels; one in which no ring holds
// a median gives a radius that is not a number. Sums are 64-bit, so a saturated structure
// weighs as much as any other.
//
// The work areas are process-wide and reused: no allocation per call. Render thread only.
struct VE_API SnapEstimate
{
    static constexpr int kSide = 512;

    int cx = kSide / 2;
    int cy = kSide / 2;
    float radius = 5.0f;

    // `image` holds kSide rows of `stride` bytes (at least kSide), row 0 first.
    static SnapEstimate Estimate(const uint8_t* image, size_t stride);
};
