#pragma once
#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes the PVR version 3 textures the engine reads (qetexture/PvrFormat.h): BC1 or
// BC3 blocks encoded with libsquish, or plain 8-bit RGBA; 2-D or cube maps (six faces
// in the order +X, -X, +Y, -Y, +Z, -Z), with or without a MIP chain. A build tool and a
// test helper, not part of the engine library.
namespace PvrWriter
{
enum class Format
{
    BC1,
    BC3,
    RGBA8,
};

// Rows top first, 4 bytes per texel, no padding.
struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

struct Options
{
    Format format = Format::RGBA8;
    bool sRGB = false;
    // A box-filtered chain down to 1 x 1; otherwise level 0 only.
    bool mipmaps = false;
    // The header's count, when it should differ from the levels written (test files).
    int forcedMipCount = -1;
};

// The level below: each texel the mean of a 2 x 2 block (edges repeated on odd sides).
Image HalfSize(const Image& image);

// The file's bytes for one face (2-D) or six (cube map) of equal size.
Ve::Result<std::vector<uint8_t>> Encode(const std::vector<Image>& faces, const Options& options);

// The blocks libsquish makes of one image (what Encode stores per level and face).
std::vector<uint8_t> CompressBlocks(const Image& image, Format format);
// The texels a GPU decodes from blocks (libsquish's decoder), for comparisons.
Image DecompressBlocks(const uint8_t* blocks, uint32_t width, uint32_t height, Format format);

// Writes the bytes whole or not at all (a temporary file renamed into place), making the
// folders on the way. The model writer writes its files through it too.
Ve::Status WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Format from its name: "bc1", "bc3" or "rgba8".
Ve::Result<Format> ParseFormat(const std::string& name);
} // namespace PvrWriter
