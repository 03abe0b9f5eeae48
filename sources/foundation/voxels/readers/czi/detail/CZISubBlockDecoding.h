#pragma once
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Turns the stored bytes of a compressed CZI sub-block into the bytes an
// uncompressed sub-block would hold (rows of pixels one after another). Each
// decoder checks its input and bounds its output by `maxBytes`; a failure gives
// the reason, never a partial picture.
namespace CZI
{
struct DecodedPixels
{
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

// A plain zstd stream (compression 5).
Ve::Result<DecodedPixels> DecodeZstd0(const uint8_t* data, size_t size, size_t maxBytes);

// A small header, then a zstd stream (compression 6). The header is its own
// size (1 or 3) and, when 3, the chunk type 1 and a byte whose bit 0 says the
// low bytes of the 16-bit samples were stored before all the high bytes.
Ve::Result<DecodedPixels> DecodeZstd1(const uint8_t* data, size_t size, size_t maxBytes);

// A JPEG XR image (compression 4) of exactly width x height pixels, in the
// pixel format the image was encoded with (8- or 16-bit gray, BGR24, BGR48).
// jxrlib is not safe on hostile data, so the decoding runs in the helper
// program ve-jxr-decode; its crash or hang is a failure like any other.
Ve::Result<DecodedPixels> DecodeJpegXr(const uint8_t* data, size_t size, int width, int height,
                                       size_t maxBytes);
} // namespace CZI
