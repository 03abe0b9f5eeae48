#include "foundation/voxels/reader/EmptyReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"

EmptyReader::EmptyReader(glm::ivec3 size, int frameCount, ProjectIO::DataType dataType,
                         ProjectIO::Channels channels)
    : m_size(size), m_frameCount(frameCount), m_dataType(dataType), m_channels(channels)
{
}

Raster EmptyReader::ReadBlock(glm::ivec3 /*offset*/, glm::ivec3 size, int /*frame*/)
{
    if (size.x < 0 || size.y < 0 || size.z < 0)
    {
        return Raster();
    }
    return Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_dataType, m_channels),
                                  size);
}

DataProvider OpenEmptyReader(glm::ivec3 size, int frameCount, ProjectIO::DataType dataType,
                             ProjectIO::Channels channels)
{
    return DataProvider(std::make_shared<EmptyReader>(size, frameCount, dataType, channels));
}
