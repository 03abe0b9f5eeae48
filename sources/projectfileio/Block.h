#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <glm/vec3.hpp>

// A block of a project's tree with where it lies: `offset` is the block's origin in
// voxels of the level it was asked for (full-resolution voxels for the finest
// level), `timepoint` its frame.
struct Block : public Raster
{
    Block() = default;
    Block(Raster raster, const glm::vec3& offset, int32_t timepoint)
        : Raster(std::move(raster)), offset(offset), timepoint(timepoint)
    {
    }

    glm::vec3 offset = glm::vec3(0.0f);
    int32_t timepoint = 0;
};

// A block of 16-bit mask labels.
struct MaskBlock : public Block
{
    using Block::Block;
};
