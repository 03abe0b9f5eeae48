#pragma once
#include "foundation/voxels/maskstats/MaskStat.h"
#include "foundation/voxels/maskstats/MaskStatsStatus.h"
#include "foundation/voxels/raster/Raster.h"

#include <atomic>
#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

namespace MaskStatsDetail
{
// One image block of a region walk with the mask block that covers it.
struct BlockPiece
{
    // The image voxels inside the region: overlap voxel (x, y, z) of the block.
    const Raster* image = nullptr;
    // 16-bit labels; without data every voxel has label 0.
    const Raster* mask = nullptr;
    // Mask voxel of overlap voxel x (y, z): -1 where the mask block has none.
    const int* maskX = nullptr;
    const int* maskY = nullptr;
    const int* maskZ = nullptr;
    // Position of overlap voxel 0 relative to the region's centre, per axis.
    glm::dvec3 fromCenter{0.0};
    // Labels touching the overlap's first row, column or slice along a flagged axis are
    // excluded (stereology).
    bool excludeAt[3] = {false, false, false};
};

// Gathers the statistics of the labels of one run, record by record, into `results`: a
// record per (frame, label) found by label through a table of the current frame, in the
// order the labels are first met.
class MaskStatsAccumulator
{
public:
    MaskStatsAccumulator(std::vector<MaskStat>& results, const std::atomic<int32_t>& status,
                         std::atomic<uint64_t>& voxelsProcessed, double voxelVolume);

    // Starts a frame: labels found from now on get records of `frame`.
    void BeginFrame(int frame);

    // Adds the voxels of one block (overlap voxels z slowest, x fastest), publishing
    // progress after each row, then refreshes centroid and variance of every record.
    // False at once when a stop was requested (without the refresh), or when the image's
    // data type is not one of the 20 voxel types (after telling the user).
    bool AddBlock(const BlockPiece& piece);

private:
    template <typename Sample, int Channels> bool Accumulate(const BlockPiece& piece);
    MaskStat& RecordOf(uint16_t label);
    void Refresh();

    std::vector<MaskStat>& m_results;
    const std::atomic<int32_t>& m_status;
    std::atomic<uint64_t>& m_voxelsProcessed;
    double m_voxelVolume;
    int m_frame = 0;
    // Index in m_results of the record of each label of the current frame, -1 for none.
    std::vector<int32_t> m_recordOfLabel;
};
} // namespace MaskStatsDetail
