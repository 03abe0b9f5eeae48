#include "foundation/voxels/imageprocessing/filters/ValueFilters.h"

Raster LinearTransform::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    return ReadFrom(m_input, offset, size, frame).LinearTransform(m_scale, m_offset);
}

Raster ColorInverse::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    return ReadFrom(m_input, offset, size, frame).Inverse();
}
