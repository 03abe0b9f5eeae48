#pragma once
#include "common/Result.h"
#include "common/VeApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The PVR version 3 texture files the engine ships: a 52-byte little-endian header,
// metadata to skip, then per MIP level (largest first) per face (+X, -X, +Y, -Y, +Z, -Z)
// the level's bytes. Accepted: BC1 (format 7) and BC3 (format 11) compressed, or
// uncompressed 8-bit RGBA; one surface, depth 1, one face or six (a cube map).
namespace Qe::Pvr
{
constexpr uint32_t kVersion = 0x03525650;
constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kFormatBC1 = 7;
constexpr uint32_t kFormatBC3 = 11;
// The channel layout of uncompressed 8-bit RGBA: the letters r, g, b, a, then 8 bits each.
constexpr uint32_t kRGBA8Letters = 'r' | ('g' << 8) | ('b' << 16) | ('a' << 24);
constexpr uint32_t kRGBA8Bits = 0x08080808;
// Sizes GL guarantees at 4.5; anything larger is refused before a byte is allocated.
constexpr uint32_t kMaxSide = 16384;

struct Header
{
    uint32_t version = 0;
    uint32_t flags = 0;
    uint32_t pixelFormat = 0;   // low 32 bits
    uint32_t channelLayout = 0; // high 32 bits: 0 for a compressed format
    uint32_t colourSpace = 0;
    uint32_t channelType = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t depth = 0;
    uint32_t surfaces = 0;
    uint32_t faces = 0;
    uint32_t mipCount = 0;
    uint32_t metadataSize = 0;
};

// One upload: a face of a level at a byte offset from the start of the file.
struct Image
{
    uint32_t level = 0;
    uint32_t face = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t offset = 0;
    size_t size = 0;
};

struct Layout
{
    Header header;
    bool compressed = false;
    bool cubeMap = false;
    // Levels actually read: a texture one texel wide keeps only level 0.
    uint32_t levels = 0;
    std::vector<Image> images;
};

// The 13 header fields from the first 52 bytes; fails only on a short buffer.
VE_API Ve::Result<Header> ReadHeader(const uint8_t* data, size_t size);
// Bytes of one level's face: ceil(w/4) x ceil(h/4) blocks of 8 (BC1) or 16 (BC3)
// bytes, or w x h x 4 uncompressed.
VE_API size_t ImageSize(const Header& header, uint32_t width, uint32_t height);
// Checks every field against the accepted values and every image against the file's
// size; the reason names what is wrong. fileSize is the whole file's byte count.
VE_API Ve::Result<Layout> Describe(const Header& header, size_t fileSize);
} // namespace Qe::Pvr
