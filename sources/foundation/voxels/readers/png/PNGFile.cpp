#include "foundation/voxels/readers/png/detail/PNGFile.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace PNGDetail
{
namespace
{
uint32_t BigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
} // namespace

PNGFile::~PNGFile()
{
    if (m_png != nullptr)
    {
        png_destroy_read_struct(&m_png, m_info != nullptr ? &m_info : nullptr, nullptr);
    }
    if (m_file != nullptr)
    {
        std::fclose(m_file);
    }
}

void PNGFile::OnError(png_structp png, png_const_charp message)
{
    PNGFile* self = static_cast<PNGFile*>(png_get_error_ptr(png));
    std::snprintf(self->m_error, sizeof(self->m_error), "%s", message);
    png_longjmp(png, 1);
}

void PNGFile::OnWarning(png_structp /*png*/, png_const_charp /*message*/)
{
    // Ancillary chunks that are damaged or too large are skipped; the pixels are fine.
}

bool PNGFile::Open(const std::string& path, PixelFormat& format)
{
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr)
    {
        std::snprintf(m_error, sizeof(m_error), "%s", std::strerror(errno));
        return false;
    }
    m_png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PNGFile::OnError, &PNGFile::OnWarning);
    if (m_png == nullptr)
    {
        std::snprintf(m_error, sizeof(m_error), "out of memory");
        return false;
    }
    m_info = png_create_info_struct(m_png);
    if (m_info == nullptr)
    {
        std::snprintf(m_error, sizeof(m_error), "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(m_png)))
    {
        return false;
    }
    png_init_io(m_png, m_file);
    png_read_info(m_png, m_info);

    const int colourType = png_get_color_type(m_png, m_info);
    const bool transparency = png_get_valid(m_png, m_info, PNG_INFO_tRNS) != 0;
    format.width = png_get_image_width(m_png, m_info);
    format.height = png_get_image_height(m_png, m_info);
    format.bitDepth = png_get_bit_depth(m_png, m_info) == 16 ? 16 : 8;
    switch (colourType)
    {
    case PNG_COLOR_TYPE_GRAY:
        format.channels = transparency ? 2 : 1;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        format.channels = 2;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        format.channels = transparency ? 4 : 3;
        format.bitDepth = 8;
        break;
    case PNG_COLOR_TYPE_RGB:
        format.channels = transparency ? 4 : 3;
        break;
    default:
        format.channels = 4;
        break;
    }
    return true;
}

bool PNGFile::Convert(const PixelFormat& target)
{
    if (setjmp(png_jmpbuf(m_png)))
    {
        return false;
    }
    const int colourType = png_get_color_type(m_png, m_info);
    const int bitDepth = png_get_bit_depth(m_png, m_info);
    const bool transparency = png_get_valid(m_png, m_info, PNG_INFO_tRNS) != 0;
    int channels = 0;
    switch (colourType)
    {
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(m_png);
        channels = 3;
        break;
    case PNG_COLOR_TYPE_GRAY:
        if (bitDepth < 8)
        {
            png_set_expand_gray_1_2_4_to_8(m_png);
        }
        channels = 1;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        channels = 2;
        break;
    case PNG_COLOR_TYPE_RGB:
        channels = 3;
        break;
    default:
        channels = 4;
        break;
    }
    if (transparency)
    {
        png_set_tRNS_to_alpha(m_png);
        ++channels;
    }
    const int depth = bitDepth == 16 ? 16 : 8;
    if (depth == 16 && target.bitDepth == 8)
    {
        png_set_scale_16(m_png);
    }
    else if (depth == 8 && target.bitDepth == 16)
    {
        png_set_expand_16(m_png);
    }
    const bool colour = channels >= 3;
    const bool targetColour = target.channels >= 3;
    if (colour && !targetColour)
    {
        png_set_rgb_to_gray_fixed(m_png, 1, -1, -1);
    }
    else if (!colour && targetColour)
    {
        png_set_gray_to_rgb(m_png);
    }
    const bool alpha = channels == 2 || channels == 4;
    const bool targetAlpha = target.channels == 2 || target.channels == 4;
    if (alpha && !targetAlpha)
    {
        png_set_strip_alpha(m_png);
    }
    else if (!alpha && targetAlpha)
    {
        png_set_add_alpha(m_png, 0xFFFF, PNG_FILLER_AFTER);
    }
    if (target.bitDepth == 16)
    {
        png_set_swap(m_png);
    }
    png_set_interlace_handling(m_png);
    png_read_update_info(m_png, m_info);

    const uint64_t rowBytes = uint64_t(png_get_image_width(m_png, m_info)) *
                              uint64_t(target.channels) * uint64_t(target.bitDepth / 8);
    if (png_get_channels(m_png, m_info) != target.channels ||
        png_get_bit_depth(m_png, m_info) != target.bitDepth ||
        uint64_t(png_get_rowbytes(m_png, m_info)) != rowBytes)
    {
        std::snprintf(m_error, sizeof(m_error), "its pixels cannot be converted to the stack's");
        return false;
    }
    return true;
}

bool PNGFile::ReadImage(png_bytep* rows)
{
    if (setjmp(png_jmpbuf(m_png)))
    {
        return false;
    }
    png_read_image(m_png, rows);
    return true;
}

Ve::Status CheckChunks(std::FILE* file, uint64_t size)
{
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    {
        return Ve::Status::Error("it is not a PNG file");
    }
    uint64_t position = 8;
    for (;;)
    {
        unsigned char header[8];
        if (std::fread(header, 1, 8, file) != 8)
        {
            return Ve::Status::Error("it ends before its last chunk (the file is truncated)");
        }
        const uint64_t length = BigEndian32(header);
        if (length > 0x7FFFFFFFu)
        {
            return Ve::Status::Error("a chunk claims more than 2 GiB");
        }
        position += 12 + length; // length, type, data, CRC
        if (position > size)
        {
            return Ve::Status::Error(
                "a chunk reaches past the end of the file (the file is truncated)");
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0)
        {
            return Ve::Status::Ok();
        }
        if (std::fseek(file, long(position), SEEK_SET) != 0)
        {
            return Ve::Status::Error("it cannot be read");
        }
    }
}
} // namespace PNGDetail
