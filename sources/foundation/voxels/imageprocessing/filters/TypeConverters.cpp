#include "foundation/voxels/imageprocessing/filters/TypeConverters.h"

Raster ConvertorTo8Bit::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    return ReadFrom(m_input, offset, size, frame).ConvertTo8Bit();
}

Raster ConverterTo16Bit::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    return ReadFrom(m_input, offset, size, frame).ConvertTo16Bit();
}

Raster ConverterToFloat::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    return ReadFrom(m_input, offset, size, frame).ConvertToFloat();
}
