#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/autoannotation/autocounting/IGpuFilter.h"

#include <memory>

class VoxelTexture3D;

// Turns a smoothed 8-bit tile into its distance field, in place: every voxel at or above
// the threshold gets 128 plus its distance to the nearest voxel below it in half steps of
// the smallest voxel side (at most 127: 255 also where the tile holds no voxel below the
// threshold), every other voxel 0. The nearest voxels are found by jump flooding
// ("ProcessDF.cs" before and after, "DistanceField.cs" with halving strides), distances
// measured with the voxel size. The texture and the raster (the convolution's output and
// result) both end up holding the field.
//
// GL thread only.
class VE_API DistanceFieldFilter : public IGpuFilter
{
public:
    DistanceFieldFilter(const glm::vec3& voxelSize, float threshold)
        : IGpuFilter(voxelSize, threshold)
    {
    }

    void SetTexture(std::shared_ptr<VoxelTexture3D> texture) { m_texture = std::move(texture); }
    void SetRaster(std::shared_ptr<Raster> raster) { m_raster = std::move(raster); }
    void ReleaseInputs();

    // The raster that was set, now the field; null without texture, raster or program.
    std::shared_ptr<Raster> Apply() override;

    // The strides of the propagation passes of a tile: halved (rounding up) from the tile's
    // size while their sum exceeds 3, so the last is (1, 1, 1).
    static std::vector<glm::ivec3> PassStrides(const glm::ivec3& tileSize);

private:
    std::shared_ptr<VoxelTexture3D> m_texture;
    std::shared_ptr<Raster> m_raster;
};
