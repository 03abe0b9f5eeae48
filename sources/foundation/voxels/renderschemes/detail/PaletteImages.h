#pragma once
#include "common/Result.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qetexture/Texture.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Palette images of the catalogue: the user's PNG files, the read-back of palette
// textures and their ids. GL work on the thread of the context.
namespace PaletteImages
{
// Larger palettes are refused: a colour table needs no more.
constexpr uint32_t k_maxSide = 4096;
constexpr uint64_t k_maxTexels = uint64_t(1) << 20;

struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;            // 3 or 4
    std::vector<uint8_t> pixels; // rows top first, packed
};

bool IsUsableSize(uint64_t width, uint64_t height);

// A PNG file as 8-bit RGB (without alpha) or RGBA; other depths, grey and indexed images
// are converted. Fails with the reason for files that are no PNG or too large.
Ve::Result<Image> ReadPng(const std::filesystem::path& path);

// A 2-D texture holding the image (linear filtering), its size recorded in the texture.
Qe::TexturePtr Upload(const Image& image);
// The image as a raster of type RGB8 or RGBA8 (rows padded as rasters are).
Raster ToRaster(const Image& image);

// Level 0 of a 2-D texture as an RGBA8 raster of the texture's recorded size.
Raster ReadBack(const Qe::TexturePtr& texture);

// The id of a palette: the lowercase hex SHA-256 of its pixel bytes.
std::string Id(const void* pixels, size_t bytes);
} // namespace PaletteImages
