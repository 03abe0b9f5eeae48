#include "capture/saveimage/detail/ImageEncoding.h"
#include "logging/Print.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

namespace SaveImageDetail
{
namespace
{
// libjpeg's default error exit ends the process; ours jumps back with the message.
struct JpegErrors
{
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

void OnJpegError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// The encoder's warnings go to the engine's log instead of standard error.
void OnJpegOutput(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    Print(LogLevel::Warning, "JPEG encoder: %s", text);
}

// Owns what the compressor allocates, whichever way the encoding ends.
struct JpegCompression
{
    jpeg_compress_struct info{};
    JpegErrors errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    ~JpegCompression()
    {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

// The compressor calls longjmp out of this function only: no object with a destructor
// lives in its frame.
bool Compress(JpegCompression& c, const Raster& picture, int quality)
{
    const glm::ivec3 size = picture.GetSize();
    c.info.err = jpeg_std_error(&c.errors.manager);
    c.errors.manager.error_exit = &OnJpegError;
    c.errors.manager.output_message = &OnJpegOutput;
    if (setjmp(c.errors.jump))
    {
        return false;
    }
    jpeg_create_compress(&c.info);
    jpeg_mem_dest(&c.info, &c.buffer, &c.size);
    c.info.image_width = JDIMENSION(size.x);
    c.info.image_height = JDIMENSION(size.y);
    c.info.input_components = 3;
    c.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, quality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    // The renderer stores the bottom row first: the last stored row is the top of the image.
    while (c.info.next_scanline < c.info.image_height)
    {
        const int row = size.y - 1 - int(c.info.next_scanline);
        JSAMPROW line = const_cast<JSAMPROW>(picture.GetScanLinePtr(row, 0, true));
        jpeg_write_scanlines(&c.info, &line, 1);
    }
    jpeg_finish_compress(&c.info);
    return true;
}
} // namespace

Ve::Result<std::vector<uint8_t>> EncodeJpeg(const Raster& picture, uint8_t quality)
{
    if (Ve::Status usable = CheckPicture(picture); !usable)
    {
        return usable;
    }
    if (picture.GetDataType() != Raster::RGB8)
    {
        return Ve::Result<std::vector<uint8_t>>::Error(
            "JPEG pictures must be RGB8, this one is of type " +
            std::to_string(int(picture.GetDataType())));
    }
    JpegCompression c;
    if (!Compress(c, picture, quality))
    {
        return Ve::Result<std::vector<uint8_t>>::Error(std::string("JPEG encoder: ") +
                                                       c.errors.message);
    }
    return std::vector<uint8_t>(c.buffer, c.buffer + c.size);
}
} // namespace SaveImageDetail
