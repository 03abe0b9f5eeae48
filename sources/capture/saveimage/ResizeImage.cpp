#include "capture/saveimage/SaveImage.h"
#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

Raster Resize(Raster picture, glm::ivec2 size)
{
    VEASSERT(picture.GetSize().z == 1, "This function is only for images");
    if (size.x < 1 || size.y < 1)
    {
        VE_LOG_ERROR("Cannot resize a picture to %d x %d pixels", size.x, size.y);
        return Raster();
    }
    Raster result = Raster::ConstructEmpty(picture.GetDataType(), glm::ivec3(size, 1));
    int channels = 0;
    switch (picture.GetDataType())
    {
    case Raster::R8:
        channels = 1;
        break;
    case Raster::RGB8:
        channels = 3;
        break;
    case Raster::RGBA8:
        channels = 4;
        break;
    default:
        return result;
    }
    const glm::ivec3 from = picture.GetSize();
    if (from.x < 1 || from.y < 1 || picture.GetData() == nullptr ||
        picture.GetDataSize() < picture.GetScanLineSizeAligned() * uint64_t(from.y))
    {
        VE_LOG_ERROR("Cannot resize a picture of %d x %d pixels holding %llu bytes", from.x, from.y,
                     static_cast<unsigned long long>(picture.GetDataSize()));
        return result;
    }
    if (!stbir_resize_uint8(picture.GetData(), from.x, from.y,
                            int(picture.GetScanLineSizeAligned()), result.GetData(), size.x, size.y,
                            int(result.GetScanLineSizeAligned()), channels))
    {
        VE_LOG_ERROR("Resizing a picture of %d x %d pixels to %d x %d failed", from.x, from.y,
                     size.x, size.y);
    }
    return result;
}
