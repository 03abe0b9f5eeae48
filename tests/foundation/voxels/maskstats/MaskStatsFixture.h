#pragma once
// Small converted projects with a mask file whose every voxel and label is known, and a
// plain loop over the same voxels that computes what mask statistics should report.
#include "foundation/voxels/maskstats/MaskStat.h"
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/shared/OctreeCells.h"
#include "projectfileio/BlockIndex.h"
#include "projectfileio/MaskOctreeFile.h"
#include "projectfileio/Project.h"
#include "projectfileio/ProjectIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace MaskStatsTest
{
// The value of channel c of full-resolution voxel p of frame f.
using ImageFn = std::function<double(int f, const glm::ivec3& p, int c)>;
// The label of full-resolution voxel p of frame f.
using LabelFn = std::function<uint16_t(int f, const glm::ivec3& p)>;

struct Volume
{
    Raster::DataType type = Raster::R8;
    glm::ivec3 blockSize{8, 8, 8};
    int height = 1;
    int frames = 1;
    glm::vec3 voxelSize{1.0f, 1.0f, 1.0f};
    ImageFn image;
    LabelFn label;
    // Frames whose mask file holds no root block.
    std::set<int> framesWithoutMask;
    // Levels below this one get entries marked 1 (no record of their own): the reader
    // walks up to it, and labels come from its coarser blocks.
    int maskLevel = -1;

    glm::ivec3 Extent() const { return blockSize * (1 << height); }
    int MaskLevel() const { return maskLevel < 0 ? height : maskLevel; }
    // Label of full-resolution voxel p as the mask file holds it: at a coarser level a
    // voxel of that level covers 2^d voxels along each axis.
    uint16_t StoredLabel(int f, const glm::ivec3& p) const
    {
        const int d = height - MaskLevel();
        return label(f, (p >> d) << d);
    }
};

inline int ChannelsOf(Raster::DataType type)
{
    ProjectIO::DataType dataType;
    ProjectIO::Channels channels;
    ProjectIO::RasterTypeToDataTypeAndChannel(type, dataType, channels);
    return int(channels);
}

inline size_t SampleBytes(Raster::DataType type)
{
    return size_t(Raster::GetBytesPerVoxel(type)) / size_t(ChannelsOf(type));
}

inline bool IsHalf(Raster::DataType type)
{
    return type >= Raster::RHF && type <= Raster::RGBAHF;
}

inline bool IsFloat(Raster::DataType type)
{
    return type >= Raster::RF && type <= Raster::RGBAF;
}

using OctreeCells::CellOf;
using OctreeCells::FirstPath;

// Block (of the leaf level) with corner `at`, voxels from the image function; coarser
// levels hold zeros (statistics read the leaves only).
inline Raster ImageBlock(const Volume& v, int f, int level, const glm::ivec3& at)
{
    Raster r = Raster::ConstructEmpty(v.type, v.blockSize);
    if (level != v.height)
    {
        return r;
    }
    const int channels = ChannelsOf(v.type);
    const size_t bytes = SampleBytes(v.type);
    for (int z = 0; z < v.blockSize.z; ++z)
        for (int y = 0; y < v.blockSize.y; ++y)
            for (int x = 0; x < v.blockSize.x; ++x)
            {
                uint8_t* voxel = r.GetScanLinePtr(y, z, true) + size_t(x) * r.GetBytesPerVoxel();
                for (int c = 0; c < channels; ++c)
                {
                    const double value = v.image(f, at + glm::ivec3(x, y, z), c);
                    uint8_t* out = voxel + size_t(c) * bytes;
                    if (IsFloat(v.type))
                    {
                        const float s = float(value);
                        std::memcpy(out, &s, 4);
                    }
                    else
                    {
                        const uint32_t s = uint32_t(value);
                        std::memcpy(out, &s, bytes); // little-endian
                    }
                }
            }
    return r;
}

inline std::vector<uint16_t> MaskBody(const Volume& v, int f, int level, const glm::ivec3& cell)
{
    const glm::ivec3 padded = (v.blockSize + 3) & ~3;
    const size_t row = size_t(((2 * padded.x + 3) & ~3) / 2);
    std::vector<uint16_t> body(ProjectIO::MaskOctreeFile::BodySize(padded) / 2, 0);
    const int d = v.height - level;
    for (int z = 0; z < v.blockSize.z; ++z)
        for (int y = 0; y < v.blockSize.y; ++y)
            for (int x = 0; x < v.blockSize.x; ++x)
            {
                // Voxel of this level -> its first full-resolution voxel.
                const glm::ivec3 p = (cell * v.blockSize + glm::ivec3(x, y, z)) << d;
                body[(size_t(z) * size_t(padded.y) + size_t(y)) * row + size_t(x)] = v.label(f, p);
            }
    return body;
}

// The project "p" in `folder` with its default mask file beside it.
inline ProjectIO::Project Build(const std::filesystem::path& folder, const Volume& v)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, "p", false);
    ProjectIO::DataType dataType;
    ProjectIO::Channels channels;
    ProjectIO::RasterTypeToDataTypeAndChannel(v.type, dataType, channels);
    project.Init(dataType, channels, v.blockSize, v.frames, v.height);
    for (int f = 0; f < v.frames; ++f)
        for (int level = 0; level <= v.height; ++level)
            for (int i = 0; i < (1 << (3 * level)); ++i)
            {
                EXPECT_TRUE(
                    project.AddBlock(ImageBlock(v, f, level, CellOf(level, i) * v.blockSize), f,
                                     FirstPath(level) + i, MemoryReservation(), false));
            }
    project.FinilizeConversion();
    EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
    project.SetVoxelSize(v.voxelSize.x, v.voxelSize.y, v.voxelSize.z);

    const std::filesystem::path mask = project.GetPathToVekFile();
    ProjectIO::MaskOctreeFile::Header header;
    header.blockSize = (v.blockSize + 3) & ~3;
    header.frameCount = v.frames;
    header.pyramidHeight = v.height;
    ProjectIO::BlockIndex index(ProjectIO::BlockIndex::kAbsentInMaskFile);
    EXPECT_TRUE(index.Init(8, v.frames, v.height));
    EXPECT_TRUE(ProjectIO::MaskOctreeFile::Create(mask, header, index).IsOk());
    const uint64_t record = ProjectIO::MaskOctreeFile::RecordSize(header.blockSize);
    for (int f = 0; f < v.frames; ++f)
    {
        if (v.framesWithoutMask.count(f))
        {
            continue;
        }
        for (int level = 0; level <= v.height; ++level)
            for (int i = 0; i < (1 << (3 * level)); ++i)
            {
                const int path = FirstPath(level) + i;
                if (level > v.MaskLevel())
                {
                    index.SetOffset(f, path, 1);
                    continue;
                }
                const std::vector<uint16_t> body = MaskBody(v, f, level, CellOf(level, i));
                const uint64_t offset = index.GetIndexOffset();
                index.SetOffset(f, path, offset);
                index.SetIndexOffset(offset + record);
                EXPECT_TRUE(ProjectIO::MaskOctreeFile::WriteRecord(mask, offset, f, path,
                                                                   body.data(), body.size() * 2)
                                .IsOk());
            }
    }
    EXPECT_TRUE(ProjectIO::MaskOctreeFile::Commit(mask, index).IsOk());
    return project;
}

// A stored region of interest of the experiment "default", corners in voxels from the
// volume's centre.
inline void PutRegion(ProjectIO::Project& project, int32_t id, const glm::vec3& min,
                      const glm::vec3& max, const std::string& experiment = "default")
{
    std::string bytes(28, '\0');
    const float c[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
    std::memcpy(bytes.data(), &id, 4);
    std::memcpy(bytes.data() + 4, c, 24);
    EXPECT_TRUE(
        project.GetDBAccessor().PutRaw(experiment + "::roiMeta::" + std::to_string(id), bytes));
}

// What the statistics of one (frame, label) should be, from all its voxels at once.
struct Expected
{
    uint64_t count = 0;
    glm::dvec3 positionSum{0.0};
    std::vector<double> values[4];
    bool touchesLowFace = false;

    double Min(int c) const { return *std::min_element(values[c].begin(), values[c].end()); }
    double Max(int c) const { return *std::max_element(values[c].begin(), values[c].end()); }
    double Sum(int c) const
    {
        long double sum = 0.0L;
        for (const double value : values[c])
        {
            sum += value;
        }
        return double(sum);
    }
    double Mean(int c) const { return Sum(c) / double(values[c].size()); }
    // Two passes: the deviations from the finished mean.
    double Variance(int c) const
    {
        if (values[c].size() < 2)
        {
            return 0.0;
        }
        const long double mean = Sum(c) / (long double)(values[c].size());
        long double squares = 0.0L;
        for (const double value : values[c])
        {
            squares += (value - mean) * (value - mean);
        }
        return double(squares / (long double)(values[c].size() - 1));
    }
};

// (frame, label) -> expected figures over the box [origin, origin + size).
inline std::map<std::pair<int, int>, Expected> Reference(const Volume& v, const glm::ivec3& origin,
                                                         const glm::ivec3& size)
{
    std::map<std::pair<int, int>, Expected> out;
    const int channels = IsHalf(v.type) ? 0 : ChannelsOf(v.type);
    const glm::dvec3 center = (glm::dvec3(size) - 1.0) * 0.5;
    for (int f = 0; f < v.frames; ++f)
    {
        if (v.framesWithoutMask.count(f))
        {
            continue;
        }
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                {
                    const glm::ivec3 p = origin + glm::ivec3(x, y, z);
                    const int label = v.StoredLabel(f, p);
                    Expected& e = out[{f, label}];
                    for (int c = 0; c < channels; ++c)
                    {
                        const double value = v.image(f, p, c);
                        e.values[c].push_back(IsFloat(v.type) ? double(float(value)) : value);
                    }
                    ++e.count;
                    e.positionSum += glm::dvec3(x, y, z) - center;
                    e.touchesLowFace = e.touchesLowFace || x == 0 || y == 0 || z == 0;
                }
    }
    return out;
}

inline double Tolerance(double expected)
{
    return 1e-9 * std::max(1.0, std::abs(expected));
}
} // namespace MaskStatsTest
