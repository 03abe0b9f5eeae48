#pragma once
#include "common/Result.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <png.h>

namespace PNGDetail
{
// How the pixels of a PNG file come out of the decoder: palettes expanded to red,
// green and blue, transparency (tRNS) to an alpha channel, grey of fewer than
// 8 bits scaled to 8.
struct PixelFormat
{
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int bitDepth = 8; // 8 or 16

    uint64_t RowBytes() const { return uint64_t(width) * uint64_t(channels) * (bitDepth / 8); }
};

// One PNG file being decoded. libpng reports errors by a long jump: every call into
// it is made from a member that sets the jump target itself and holds no object
// with a destructor, so the jump never passes over C++ frames that need unwinding.
// The failure is then the member's false result with the message in Error().
class PNGFile
{
public:
    PNGFile() = default;
    ~PNGFile();
    PNGFile(const PNGFile&) = delete;
    PNGFile& operator=(const PNGFile&) = delete;

    // Opens the file and reads its header. `format` is what it decodes to.
    bool Open(const std::string& path, PixelFormat& format);
    // Asks the decoder to deliver `target`'s channels and depth whatever the file
    // holds (grey and colour, 8 and 16 bits, alpha added as opaque or dropped), the
    // 16-bit samples little-endian. Call once, after Open.
    bool Convert(const PixelFormat& target);
    // Decodes the whole picture into `rows` (height pointers to rows of the target's
    // bytes), top row first. Rows decoded before a failure keep their pixels.
    bool ReadImage(png_bytep* rows);

    const char* Error() const { return m_error; }

private:
    static void OnError(png_structp png, png_const_charp message);
    static void OnWarning(png_structp png, png_const_charp message);

    FILE* m_file = nullptr;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    char m_error[256] = {};
};

// Walks the chunks of the file: fails when it is no PNG file, a chunk reaches past
// its end or it ends before the image end chunk (a truncated file).
Ve::Status CheckChunks(std::FILE* file, uint64_t size);
} // namespace PNGDetail
