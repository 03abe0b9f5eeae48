#pragma once
#include "common/Result.h"
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <string>

// The computations of the start screen and of the headset activation, apart from the
// selector so that they can be checked on their own.
namespace VRSelectorDetail
{
// A cursor in window pixels (from the top-left corner) in the start screen's
// coordinates: y from 1 at the top to -1 at the bottom, x scaled alike, 0 at the centre.
glm::vec2 MapCursor(float x, float y, int32_t windowWidth, int32_t windowHeight);

// The caption's font style for a frame buffer of `areaPoints` square points.
const char* CaptionFontStyle(double areaPoints);

// The caption's opacity, 0 to 200, `seconds` after the intro sequence stopped.
int32_t CaptionAlpha(float seconds);

// The picture centred on a raster of the same voxel type and 3:2 aspect, the rest zero.
Raster PadToTelevisionAspect(const Raster& picture);

// A PNG file read whole and turned upside down (rows bottom-up, as the room's TV draws
// them), or the reason it cannot be shown.
Ve::Result<Raster> ReadTelevisionPicture(const std::string& absolutePath);

// The catalogue picture's width from the setting, clamped to what a capture can make;
// `reason` says why when it had to be clamped.
int32_t CatalogueWidth(int32_t configured, std::string& reason);
constexpr int32_t kMinCatalogueWidth = 16;
constexpr int32_t kMaxCatalogueWidth = 8192;

// The catalogue file's name: the date stamp, and a counter when the stamp was used by the
// picture before (`lastStamp` and `counter` carry that from call to call).
std::string CatalogueFileName(const std::string& stamp, std::string& lastStamp, int32_t& counter);
} // namespace VRSelectorDetail
