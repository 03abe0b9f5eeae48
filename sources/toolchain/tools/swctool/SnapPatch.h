#pragma once
#include "common/VeApi.h"
#include "toolchain/tools/swctool/SnapEstimator.h"

#include <cstdint>
#include <vector>

namespace Qe
{
class FBO;
}

// Copies the slice render's 512 x 512 colour into the patch target (colour only, nearest,
// the frame-buffer bindings put back) and reads the target's colour texture back as one
// byte per pixel of the snapping channel (1 red, 2 green, 3 blue, 4 alpha, any other red),
// rows padded to 4 bytes, into `buffer` (grown to fit, never shrunk). Returns the buffer.
// GL thread.
VE_API const std::vector<uint8_t>& ReadPatch(Qe::FBO& slice, Qe::FBO& target, int channel,
                                             std::vector<uint8_t>& buffer);
