#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <vector>

namespace ReaderCommon
{
// One raster of one to four rasters of a single channel each, channel k from
// channels[k] (one is returned as it is); the default raster for any other count.
Raster CombineChannels(const std::vector<Raster>& channels);
} // namespace ReaderCommon
