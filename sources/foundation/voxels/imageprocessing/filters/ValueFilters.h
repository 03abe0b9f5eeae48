#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/imageprocessing/filters/IFilter.h"

// Filters that change values and keep the voxel type.

// Each element becomes scale x value + offset, clamped and rounded per type as
// Raster::LinearTransform does.
class VE_API LinearTransform : public IFilter
{
public:
    LinearTransform(IReaderPtr input, float scale, float offset)
        : IFilter(std::move(input)), m_scale(scale), m_offset(offset)
    {
    }
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;

private:
    float m_scale;
    float m_offset;
};

// Integers become maximum - value, floats 1 - value (Raster::Inverse).
class VE_API ColorInverse : public IFilter
{
public:
    explicit ColorInverse(IReaderPtr input) : IFilter(std::move(input)) {}
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
};
