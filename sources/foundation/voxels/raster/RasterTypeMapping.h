#pragma once
#include "foundation/voxels/raster/DataType.h"
#include "foundation/voxels/raster/Raster.h"

// The raster voxel types as pairs of element type and channel count, both ways.
namespace ProjectIO
{
// Any value that is no raster type writes -1 to both.
inline void RasterTypeToDataTypeAndChannel(Raster::DataType type, DataType& dataType,
                                           Channels& channels)
{
    const int32_t t = int32_t(type);
    if (t >= Raster::R8 && t <= Raster::RGBA32)
    {
        dataType = DataType(t % 3);
        channels = Channels(t / 3 + 1);
    }
    else if (t >= Raster::RF && t <= Raster::RGBAF)
    {
        dataType = FLOAT;
        channels = Channels(t - Raster::RF + 1);
    }
    else if (t >= Raster::RHF && t <= Raster::RGBAHF)
    {
        dataType = HALF_FLOAT;
        channels = Channels(t - Raster::RHF + 1);
    }
    else
    {
        dataType = DataType(-1);
        channels = Channels(-1);
    }
}

// A pair that names no raster type gives the value -1, whose bytes per voxel are 0.
inline Raster::DataType DataTypeAndChannelToRasterType(DataType dataType, Channels channels)
{
    const int32_t c = int32_t(channels);
    if (c < 1 || c > 4)
    {
        return Raster::DataType(-1);
    }
    switch (dataType)
    {
    case UINT8:
    case UINT16:
    case UINT32:
        return Raster::DataType((c - 1) * 3 + int32_t(dataType));
    case FLOAT:
        return Raster::DataType(Raster::RF + c - 1);
    case HALF_FLOAT:
        return Raster::DataType(Raster::RHF + c - 1);
    }
    return Raster::DataType(-1);
}
} // namespace ProjectIO
