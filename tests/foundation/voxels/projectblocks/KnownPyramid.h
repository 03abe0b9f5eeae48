#pragma once
// Small projects whose every voxel is known: each block of each level is filled from a
// formula of (frame, level, position in the level, channel), so a read can be checked
// voxel by voxel against what it should return.
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/shared/OctreeCells.h"
#include "projectfileio/Project.h"
#include "projectfileio/ProjectIO.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace KnownPyramid
{
inline int ChannelsOf(Raster::DataType type)
{
    ProjectIO::DataType dataType;
    ProjectIO::Channels channels;
    ProjectIO::RasterTypeToDataTypeAndChannel(type, dataType, channels);
    return int(channels);
}

// The bytes of one channel element; never all zero, so a voxel left empty shows.
inline uint32_t Element(int frame, int level, const glm::ivec3& p, int channel, int bytes)
{
    const uint32_t v = uint32_t(p.x) * 1u + uint32_t(p.y) * 37u + uint32_t(p.z) * 1009u +
                       uint32_t(level) * 7919u + uint32_t(frame) * 104729u +
                       uint32_t(channel) * 13u;
    return bytes == 1 ? v % 251u + 1u : bytes == 2 ? v % 65521u + 1u : v + 1u;
}

inline void SetVoxel(Raster& r, const glm::ivec3& at, int frame, int level, const glm::ivec3& p)
{
    const int channels = ChannelsOf(r.GetDataType());
    const int bytes = int(r.GetBytesPerVoxel()) / channels;
    uint8_t* voxel = r.GetScanLinePtr(at.y, at.z, true) + uint64_t(at.x) * r.GetBytesPerVoxel();
    for (int c = 0; c < channels; ++c)
    {
        const uint32_t e = Element(frame, level, p, c, bytes);
        std::memcpy(voxel + c * bytes, &e, size_t(bytes)); // little-endian
    }
}

// The box [offset, offset + size) of a level of the known volume, zero outside [0, extent).
inline Raster Expected(Raster::DataType type, int frame, int level, const glm::ivec3& offset,
                       const glm::ivec3& size, const glm::ivec3& extent)
{
    Raster r = Raster::ConstructEmpty(type, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const glm::ivec3 p = offset + glm::ivec3(x, y, z);
                if (p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x < extent.x && p.y < extent.y &&
                    p.z < extent.z)
                {
                    SetVoxel(r, glm::ivec3(x, y, z), frame, level, p);
                }
            }
    return r;
}

using OctreeCells::CellOf;
using OctreeCells::FirstPath;

// The first difference between two rasters, or "" when they hold the same voxels.
inline std::string Difference(const Raster& actual, const Raster& expected)
{
    std::ostringstream out;
    if (actual.GetDataType() != expected.GetDataType() || actual.GetSize() != expected.GetSize() ||
        actual.Valid() != expected.Valid())
    {
        out << "type " << actual.GetDataType() << " size " << actual.GetSize().x << "x"
            << actual.GetSize().y << "x" << actual.GetSize().z << " valid " << actual.Valid()
            << ", expected type " << expected.GetDataType() << " size " << expected.GetSize().x
            << "x" << expected.GetSize().y << "x" << expected.GetSize().z;
        return out.str();
    }
    const glm::ivec3 s = expected.GetSize();
    const uint64_t bpv = expected.GetBytesPerVoxel();
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y)
            for (int x = 0; x < s.x; ++x)
            {
                const uint8_t* a = actual.GetScanLinePtr(y, z, true) + x * bpv;
                const uint8_t* e = expected.GetScanLinePtr(y, z, true) + x * bpv;
                if (std::memcmp(a, e, bpv) != 0)
                {
                    out << "voxel (" << x << ", " << y << ", " << z << ") differs: " << int(a[0])
                        << " instead of " << int(e[0]);
                    return out.str();
                }
            }
    return "";
}

// A new project of `frames` frames of an octree of `height` levels below the root, every
// block added except those listed as (frame, path).
inline ProjectIO::Project Build(const std::filesystem::path& folder, const std::string& name,
                                Raster::DataType type, const glm::ivec3& blockSize, int frames,
                                int height, const std::set<std::pair<int, int>>& skip = {})
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
    ProjectIO::DataType dataType;
    ProjectIO::Channels channels;
    ProjectIO::RasterTypeToDataTypeAndChannel(type, dataType, channels);
    project.Init(dataType, channels, blockSize, frames, height);
    for (int f = 0; f < frames; ++f)
        for (int level = 0; level <= height; ++level)
            for (int i = 0; i < (1 << (3 * level)); ++i)
            {
                const int path = FirstPath(level) + i;
                if (skip.count({f, path}))
                {
                    continue;
                }
                const glm::ivec3 at = CellOf(level, i) * blockSize;
                EXPECT_TRUE(
                    project.AddBlock(Expected(type, f, level, at, blockSize, at + blockSize), f,
                                     path, MemoryReservation(), false));
            }
    project.FinilizeConversion();
    EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
    return project;
}
} // namespace KnownPyramid
