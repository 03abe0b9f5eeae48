#include "virtualdisplay/vrselector/VRSelectorDetail.h"

#include "foundation/voxels/readers/png/PNGReader.h"
#include "logging/ThreadErrorCount.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VRSelectorDetail
{
glm::vec2 MapCursor(float x, float y, int32_t windowWidth, int32_t windowHeight)
{
    if (windowHeight <= 0)
        return glm::vec2(0.0f);
    const float h = float(windowHeight);
    return glm::vec2((2.0f * x - float(windowWidth)) / h, 1.0f - 2.0f * y / h);
}

const char* CaptionFontStyle(double areaPoints)
{
    if (areaPoints > 1200000.0)
        return "Heading2";
    if (areaPoints < 150000.0)
        return "Small";
    if (areaPoints < 250000.0)
        return "Regular";
    if (areaPoints < 1000000.0)
        return "Medium";
    return "Large";
}

int32_t CaptionAlpha(float seconds)
{
    const double alpha = std::trunc(200.0 - 150.0 * std::sqrt(double(std::max(seconds, 0.0f))));
    return alpha > 0.0 ? int32_t(alpha) : 0;
}

Raster PadToTelevisionAspect(const Raster& picture)
{
    const glm::ivec3 size = picture.GetSize();
    const int32_t w = size.x;
    const int32_t h = size.y;
    if (!picture.Valid() || w <= 0 || h <= 0)
        return Raster();
    int32_t width = w;
    int32_t height = h;
    if (float(w) / float(h) >= 1.5f)
        height = int32_t(float(w) * 0.6666667f);
    else
        width = int32_t(float(h) * 1.5f);
    // Rounding of the factors never makes the frame smaller than the picture.
    width = std::max(width, w);
    height = std::max(height, h);
    Raster padded = Raster::ConstructEmpty(picture.GetDataType(), glm::ivec3(width, height, 1));
    if (!padded.Valid())
        return Raster();
    const int32_t left = (width - w) / 2;
    const int32_t top = int32_t(float(height - h) * 0.5f);
    const size_t bytes = size_t(picture.GetBytesPerVoxel());
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(padded.GetScanLinePtr(row + top, 0, true) + size_t(left) * bytes,
                    picture.GetScanLinePtr(row, 0, true), size_t(w) * bytes);
    return padded;
}

Ve::Result<Raster> ReadTelevisionPicture(const std::string& absolutePath)
{
    const uint64_t errorsBefore = ErrorsLoggedOnThisThread();
    PNGReader reader;
    reader.OpenFiles({absolutePath});
    const glm::ivec3 size = reader.GetSize();
    if (ErrorsLoggedOnThisThread() != errorsBefore || size.x <= 0 || size.y <= 0)
        return Ve::Result<Raster>::Error("the picture " + absolutePath + " cannot be opened");
    const Raster picture = reader.ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0);
    if (ErrorsLoggedOnThisThread() != errorsBefore || !picture.Valid())
        return Ve::Result<Raster>::Error("the picture " + absolutePath + " cannot be decoded");
    return picture.MirrorY();
}

int32_t CatalogueWidth(int32_t configured, std::string& reason)
{
    const int32_t width = std::clamp(configured, kMinCatalogueWidth, kMaxCatalogueWidth);
    if (width != configured)
        reason = "\"cameraHorizontalRes\" " + std::to_string(configured) + " is outside " +
                 std::to_string(kMinCatalogueWidth) + " to " + std::to_string(kMaxCatalogueWidth) +
                 "; using " + std::to_string(width);
    return width;
}

std::string CatalogueFileName(const std::string& stamp, std::string& lastStamp, int32_t& counter)
{
    if (stamp == lastStamp)
        ++counter;
    else
        counter = 0;
    lastStamp = stamp;
    return counter == 0 ? stamp + ".png" : stamp + "_" + std::to_string(counter) + ".png";
}
} // namespace VRSelectorDetail
