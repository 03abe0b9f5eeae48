#include "foundation/voxels/readers/common/CombineChannels.h"

namespace ReaderCommon
{
Raster CombineChannels(const std::vector<Raster>& channels)
{
    switch (channels.size())
    {
    case 1:
        return channels[0];
    case 2:
        return Raster::Combine(channels[0], channels[1]);
    case 3:
        return Raster::Combine(channels[0], channels[1], channels[2]);
    case 4:
        return Raster::Combine(channels[0], channels[1], channels[2], channels[3]);
    default:
        return Raster();
    }
}
} // namespace ReaderCommon
