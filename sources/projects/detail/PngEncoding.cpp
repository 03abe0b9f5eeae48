#include "projects/detail/PngEncoding.h"

#include "logging/Print.h"

#include <csetjmp>
#include <png.h>

namespace VoxelProjectDetail
{
namespace
{
void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

int ColourType(Raster::DataType type)
{
    switch (type)
    {
    case Raster::R8:
        return PNG_COLOR_TYPE_GRAY;
    case Raster::RG8:
        return PNG_COLOR_TYPE_GRAY_ALPHA;
    case Raster::RGB8:
        return PNG_COLOR_TYPE_RGB;
    case Raster::RGBA8:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    default:
        return -1;
    }
}
} // namespace

std::string EncodePng(const Raster& image)
{
    const int colourType = ColourType(image.GetDataType());
    const glm::ivec3 size = image.GetSize();
    if (!image.Valid() || colourType < 0 || size.x <= 0 || size.y <= 0)
        return std::string();
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return std::string();
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        VE_LOG_ERROR("A thumbnail could not be encoded as PNG.");
        return std::string();
    }
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, png_uint_32(size.x), png_uint_32(size.y), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size.y; ++y)
        png_write_row(png, const_cast<png_bytep>(image.GetScanLinePtr(y, 0, true)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
} // namespace VoxelProjectDetail
