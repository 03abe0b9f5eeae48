#include "projectfileio/detail/HistogramEstimate.h"

#include "foundation/voxels/octree/OctreeLayout.h"
#include "projectfileio/detail/ProjectImpl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <glm/gtc/packing.hpp>

namespace ProjectIO
{
namespace
{
constexpr int kBins = 256;
// The finest level with at most 64 blocks per frame.
constexpr int kSampleLevel = 2;

int FloatBin(float v)
{
    if (!(v > 0.0f))
    {
        return 0; // negative values and NaN
    }
    return std::min(kBins - 1, int(std::min(v, 1.0f) * float(kBins)));
}

// The bin of the voxel value at `voxel` of a data type.
int BinOf(DataType type, const uint8_t* voxel)
{
    switch (type)
    {
    case UINT8:
        return *voxel;
    case UINT16:
    {
        uint16_t v;
        std::memcpy(&v, voxel, sizeof(v));
        return v >> 8;
    }
    case UINT32:
    {
        uint32_t v;
        std::memcpy(&v, voxel, sizeof(v));
        return int(v >> 24);
    }
    case HALF_FLOAT:
    {
        uint16_t v;
        std::memcpy(&v, voxel, sizeof(v));
        return FloatBin(glm::unpackHalf1x16(v));
    }
    case FLOAT:
    {
        float v;
        std::memcpy(&v, voxel, sizeof(v));
        return FloatBin(v);
    }
    }
    return 0;
}
} // namespace

std::vector<glm::vec4> EstimateProjectHistogram(ProjectImpl& project)
{
    std::vector<glm::vec4> bins(kBins, glm::vec4(0.0f));
    const OctreeLayout layout(project.GetBlockSize(), project.GetPyramidHeight());
    const DataType type = project.GetDataType();
    const int channels = std::clamp(int(project.GetChannelCount()), 0, 4);
    const uint64_t sampleBytes = BytesPerSample(type);
    if (!layout.Valid() || project.GetFrameCount() < 1 || channels == 0 || sampleBytes == 0)
    {
        return bins;
    }
    const glm::ivec3 blockSize = layout.GetBlockSize();
    const int height = layout.GetPyramidHeight();
    const int level = std::min(height, kSampleLevel);
    // One voxel of a block of this level covers 2^(H - level) full-resolution voxels.
    const int step = 1 << (height - level);
    glm::ivec3 image = project.GetUnpaddedImageDimensions();
    if (image.x <= 0 || image.y <= 0 || image.z <= 0)
    {
        image = layout.GetPaddedSize();
    }
    const uint64_t voxelBytes = sampleBytes * uint64_t(channels);
    const uint64_t rowBytes = (uint64_t(blockSize.x) * voxelBytes + 3) & ~uint64_t(3);
    const uint64_t blockBytes = rowBytes * uint64_t(blockSize.y) * uint64_t(blockSize.z);

    std::array<std::vector<uint64_t>, 4> counts;
    for (auto& c : counts)
    {
        c.assign(kBins, 0);
    }
    uint64_t sampled = 0;
    const int first = OctreeLayout::GetLevelFirstPath(level);
    const int last = OctreeLayout::GetLevelFirstPath(level + 1);
    for (int path = first; path < last; ++path)
    {
        if (!project.DoesBlockExist(0, path))
        {
            continue;
        }
        const Raster block = project.GetBlockSynchronous(
            0, path, project.GetReserver().MakeAReservation(blockBytes), true);
        if (!block.Valid() || block.GetSize() != blockSize || block.GetDataSize() < blockBytes)
        {
            continue;
        }
        const glm::ivec3 offset = layout.GetNodeOffset(path);
        // Voxels of the block that lie over the image.
        const glm::ivec3 inside =
            glm::clamp((image - offset + step - 1) / step, glm::ivec3(0), blockSize);
        const uint8_t* data = block.GetData();
        for (int z = 0; z < inside.z; ++z)
        {
            for (int y = 0; y < inside.y; ++y)
            {
                const uint8_t* row =
                    data + (uint64_t(z) * uint64_t(blockSize.y) + uint64_t(y)) * rowBytes;
                for (int x = 0; x < inside.x; ++x)
                {
                    const uint8_t* voxel = row + uint64_t(x) * voxelBytes;
                    for (int c = 0; c < channels; ++c)
                    {
                        ++counts[size_t(c)][size_t(BinOf(type, voxel + uint64_t(c) * sampleBytes))];
                    }
                }
            }
        }
        sampled += uint64_t(inside.x) * uint64_t(inside.y) * uint64_t(inside.z);
    }
    if (sampled == 0)
    {
        return bins;
    }
    for (int b = 0; b < kBins; ++b)
    {
        for (int c = 0; c < channels; ++c)
        {
            bins[size_t(b)][c] = float(double(counts[size_t(c)][size_t(b)]) / double(sampled));
        }
    }
    return bins;
}
} // namespace ProjectIO
