#pragma once
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The JPEG XR decoding of CZI sub-blocks, through jxrlib. Only the helper
// program ve-jxr-decode runs it: jxrlib is not safe on hostile data.
namespace JpegXr
{
// Decodes an image of exactly width x height pixels in one of the formats CZI
// files use (8- or 16-bit gray, BGR24, BGR48) into rows of packed pixels.
// Fails for anything else and for damaged data.
Ve::Status Decode(const uint8_t* data, size_t size, int width, int height,
                  std::vector<uint8_t>& pixels, size_t& bytesPerPixel);
} // namespace JpegXr
