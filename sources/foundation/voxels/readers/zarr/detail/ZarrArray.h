#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/readers/common/SampleElement.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// One Zarr (version 2) array on disk: its ".zarray" metadata and its chunks.
namespace ZarrDetail
{
// The element type stored, before it becomes a voxel type.
using Element = ReaderCommon::SampleElement;
using ReaderCommon::DataTypeOfElement;
using ReaderCommon::DeliveredBytes;

enum class Compressor
{
    None,
    Blosc, // c-blosc, with whatever codec and shuffle its header names
    Zlib,
    Gzip,
};

struct ArrayMeta
{
    std::filesystem::path folder;
    std::vector<int64_t> shape;
    std::vector<int64_t> chunks;
    Element element = Element::U8;
    size_t elementBytes = 1; // in the file
    bool bigEndian = false;
    bool fortranOrder = false;
    char separator = '.';
    Compressor compressor = Compressor::None;
    // The fill value as one delivered element (little-endian, converted).
    std::array<uint8_t, 4> fill = {0, 0, 0, 0};
    uint64_t chunkBytes = 0; // one decoded chunk
};

// Which axis of an array is time, channel, z, y and x (-1: the array has none).
struct Axes
{
    int t = -1;
    int c = -1;
    int z = -1;
    int y = -1;
    int x = -1;
};

// Reads and checks "<folder>/.zarray"; throws std::runtime_error with the reason
// when the array cannot be read (unsupported type, compressor or filters, shapes
// and chunks that are not sensible).
ArrayMeta ReadArrayMeta(const std::filesystem::path& folder);

// Copies the box [lo, lo + count) (x, y, z) of one frame of the array into the
// raster, starting at `rasterStart`; delivered channel k comes from the array's
// channel channels[k] (the raster holds channels.size() channels per voxel).
// Chunks that do not exist give the fill value; chunks that cannot be decoded are
// reported in `errors` and give 0. Never reads or writes outside either buffer.
void ReadBox(const ArrayMeta& meta, const Axes& axes, int frame, const std::vector<int>& channels,
             const glm::ivec3& lo, const glm::ivec3& count, const glm::ivec3& rasterStart,
             Raster& raster, std::vector<std::string>& errors);
} // namespace ZarrDetail
