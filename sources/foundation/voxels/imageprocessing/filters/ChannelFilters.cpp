#include "foundation/voxels/imageprocessing/filters/ChannelFilters.h"

Raster ChannelExtracter::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    return ReadFrom(m_input, offset, size, frame).ExtractChannel(m_channel);
}

Raster ChannelCombiner2::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    const Raster a = ReadFrom(m_input, offset, size, frame);
    const Raster b = ReadFrom(m_second, offset, size, frame);
    return Raster::Combine(a, b);
}

ProjectIO::Channels ChannelCombiner2::GetChannelsCount() const
{
    return ProjectIO::Channels(ChannelsOf(m_input) + ChannelsOf(m_second));
}

Raster ChannelCombiner3::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    const Raster a = ReadFrom(m_input, offset, size, frame);
    const Raster b = ReadFrom(m_second, offset, size, frame);
    const Raster c = ReadFrom(m_third, offset, size, frame);
    return Raster::Combine(a, b, c);
}

ProjectIO::Channels ChannelCombiner3::GetChannelsCount() const
{
    return ProjectIO::Channels(ChannelsOf(m_input) + ChannelsOf(m_second) + ChannelsOf(m_third));
}

Raster ChannelCombiner4::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    const Raster a = ReadFrom(m_input, offset, size, frame);
    const Raster b = ReadFrom(m_second, offset, size, frame);
    const Raster c = ReadFrom(m_third, offset, size, frame);
    const Raster d = ReadFrom(m_fourth, offset, size, frame);
    return Raster::Combine(a, b, c, d);
}

ProjectIO::Channels ChannelCombiner4::GetChannelsCount() const
{
    return ProjectIO::Channels(ChannelsOf(m_input) + ChannelsOf(m_second) + ChannelsOf(m_third) +
                               ChannelsOf(m_fourth));
}
