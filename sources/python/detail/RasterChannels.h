#pragma once
#include "foundation/voxels/raster/Raster.h"

namespace Dorvask::Detail
{
// The channels of a raster type: 2, 3 or 4 for the colour types, 1 for the others.
inline int ChannelsOf(Raster::DataType type)
{
    switch (type)
    {
    case Raster::RG8:
    case Raster::RG16:
    case Raster::RG32:
    case Raster::RGF:
    case Raster::RGHF:
        return 2;
    case Raster::RGB8:
    case Raster::RGB16:
    case Raster::RGB32:
    case Raster::RGBF:
    case Raster::RGBHF:
        return 3;
    case Raster::RGBA8:
    case Raster::RGBA16:
    case Raster::RGBA32:
    case Raster::RGBAF:
    case Raster::RGBAHF:
        return 4;
    default:
        return 1;
    }
}
} // namespace Dorvask::Detail
