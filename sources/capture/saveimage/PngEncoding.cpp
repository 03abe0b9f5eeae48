#include "capture/saveimage/detail/ImageEncoding.h"

#include <csetjmp>
#include <png.h>

namespace SaveImageDetail
{
namespace
{
struct PngHeader
{
    int bitDepth;
    int colourType;
};

PngHeader HeaderFor(Raster::DataType type)
{
    switch (type)
    {
    case Raster::R16:
        return {16, PNG_COLOR_TYPE_GRAY};
    case Raster::RG8:
        return {8, PNG_COLOR_TYPE_GRAY_ALPHA};
    case Raster::RG16:
        return {16, PNG_COLOR_TYPE_GRAY_ALPHA};
    case Raster::RGB8:
        return {8, PNG_COLOR_TYPE_RGB};
    case Raster::RGBA8:
        return {8, PNG_COLOR_TYPE_RGB_ALPHA};
    default:
        return {8, PNG_COLOR_TYPE_GRAY};
    }
}

struct PngWriting
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> bytes;
    std::string error;

    ~PngWriting() { png_destroy_write_struct(&png, &info); }
};

void OnPngError(png_structp png, png_const_charp message)
{
    static_cast<PngWriting*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto& bytes = static_cast<PngWriting*>(png_get_io_ptr(png))->bytes;
    bytes.insert(bytes.end(), data, data + length);
}

// libpng calls longjmp out of this function only: nothing in its frame has a destructor.
bool Write(PngWriting& w, const Raster& picture, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(w.png)))
    {
        return false;
    }
    const glm::ivec3 size = picture.GetSize();
    const PngHeader header = HeaderFor(picture.GetDataType());
    png_set_write_fn(w.png, &w, &AppendBytes, nullptr);
    png_set_IHDR(w.png, w.info, png_uint_32(size.x), png_uint_32(size.y), header.bitDepth,
                 header.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    if (header.bitDepth == 16)
    {
        // Rasters hold little-endian samples; PNG files big-endian ones.
        png_set_swap(w.png);
    }
    png_write_image(w.png, rows);
    png_write_end(w.png, nullptr);
    return true;
}
} // namespace

Ve::Result<std::vector<uint8_t>> EncodePng(const Raster& picture)
{
    if (Ve::Status usable = CheckPicture(picture); !usable)
    {
        return usable;
    }
    PngWriting w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, &OnPngError, &OnPngWarning);
    if (w.png != nullptr)
    {
        w.info = png_create_info_struct(w.png);
    }
    if (w.png == nullptr || w.info == nullptr)
    {
        return Ve::Result<std::vector<uint8_t>>::Error("PNG encoder: out of memory");
    }
    // The renderer stores the bottom row first: the last stored row is the top of the image.
    const int height = picture.GetSize().y;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
    {
        rows[size_t(y)] = const_cast<png_bytep>(picture.GetScanLinePtr(height - 1 - y, 0, true));
    }
    if (!Write(w, picture, rows.data()))
    {
        return Ve::Result<std::vector<uint8_t>>::Error("PNG encoder: " + w.error);
    }
    return std::move(w.bytes);
}
} // namespace SaveImageDetail
