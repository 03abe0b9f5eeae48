#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <string>

namespace VoxelProjectDetail
{
// The first plane of an 8-bit raster (one to four channels) as PNG bytes; empty for any
// other raster. The library thumbnails need it before the capture module's image
// writers exist.
std::string EncodePng(const Raster& image);
} // namespace VoxelProjectDetail
