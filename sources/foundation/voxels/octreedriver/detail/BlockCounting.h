#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <utility>
#include <vector>

// The histogram and per-ID counts of one block computed on the CPU, voxel for voxel as the
// counting compute programs do them: on a software renderer the same loop on the worker
// threads costs a fraction of a compute dispatch. The voxels are a block's texture level
// read back (rows padded to 4 bytes, channels interleaved), the mask its 16-bit IDs.
namespace OctreeDriverDetail
{
constexpr uint32_t kNotCounted = 0xFFFFFFFFu;

// The region test of the programs: a voxel's centre, placed in the block's box in
// normalised volume coordinates, lies within the unit cube after the region's inverse.
struct RegionTest
{
    bool active = false;
    glm::mat4 inverse{1.0f};
    glm::vec3 bbMin{0.0f};
    glm::vec3 bbMax{1.0f};

    bool Inside(const glm::ivec3& voxel, const glm::ivec3& size) const;
};

// For each channel and raw value: the block's counter it adds to (channel x bins + bin) or
// kNotCounted outside the thresholds; and whether a raw value of channel 0 lies below its
// low threshold.
struct HistogramTable
{
    int channels = 1;
    int bins = 256;
    int bytesPerElement = 1;
    std::array<std::vector<uint32_t>, 4> counter;
    std::vector<uint8_t> below;
    // Whether any raw value lies below the low threshold (most passes have none).
    bool anyBelow = false;
};

// Values are raw / (2^(8 x bytesPerElement) - 1); bins of 65536 are the 16-bit values,
// other bins value x binScale cut at the last bin.
HistogramTable MakeHistogramTable(int channels, int bins, int bytesPerElement,
                                  const glm::vec4& thresholdLow, const glm::vec4& thresholdHigh,
                                  const glm::vec4& binScale);

struct BlockVoxels
{
    const uint8_t* data = nullptr;
    glm::ivec3 size{0};
    // Null when the block has no mask; the IDs of a mask of maskSize otherwise.
    const uint16_t* mask = nullptr;
    glm::ivec3 maskSize{0};
};

// Adds the block's voxels to counters[channel x bins + bin] and the voxels of channel 0
// below its threshold to *below. With `masked`, only voxels whose mask ID (read at the
// voxel's own index, 0 beyond the mask or without one) is maskId are counted.
void CountHistogram(const HistogramTable& table, const BlockVoxels& block, const RegionTest& region,
                    bool masked, uint16_t maskId, uint32_t* counters, uint32_t* below);

// The voxels per mask ID of a block of `size` voxels whose mask has `maskSize` (its index
// scaled when the sizes differ; no mask counts every voxel as ID 0), as (ID, count) pairs
// of the IDs met, by ID. `scratch` holds 65536 zeros and is left so.
std::vector<std::pair<uint16_t, uint32_t>>
CountMaskIds(const BlockVoxels& block, const RegionTest& region, uint32_t* scratch);

// Runs produce(i) on the calling thread for i in 0..count-1, in order, and consume(i,
// worker) for each produced item on `workers` threads, at most `inFlight` items produced
// and not consumed at any time (item i may reuse what item i - inFlight held). Returns
// once every item is consumed.
void PipelineOverWorkers(size_t count, unsigned workers, size_t inFlight,
                         const std::function<void(size_t)>& produce,
                         const std::function<void(size_t, unsigned)>& consume);
} // namespace OctreeDriverDetail
