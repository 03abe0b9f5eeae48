#include "platform/BmpDecoder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stb_image.h>
#include <stdexcept>
#include <vector>

namespace Platform
{
namespace
{
// The decoder stops at its own limit; larger claims are corrupt headers.
constexpr int64_t kMaxDimension = int64_t(1) << 24;

// Why a file could not be opened or decoded. The checks nest several calls deep;
// the first fault ends them all, and Decode turns it into its result.
class DecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& path, const std::string& why)
{
    throw DecodeError(path + ": " + why);
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
    {
        Fail(path, std::string("cannot open the file (") + std::strerror(errno) + ")");
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
    {
        Fail(path, "cannot read the file");
    }
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
    {
        Fail(path, "cannot read the file");
    }
    // A bitmap records its sizes in 32 bits, and the decoder takes an int length.
    if (size > INT_MAX)
    {
        Fail(path, "the file is too large for a BMP file");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    {
        Fail(path, "cannot read the file");
    }
    return bytes;
}

struct Header
{
    uint32_t pixelOffset = 0;
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0; // negative for top-down files
    uint32_t bitsPerPixel = 0;
    uint32_t compression = 0;
    int32_t xPixelsPerMetre = 0;
    int32_t yPixelsPerMetre = 0;
};

// Reads and checks the headers, so that the decoder below never meets a file
// that claims more than it holds (it would fill the missing part with zeros) or
// pixels that name colours beyond the palette (it would read undefined entries).
Header CheckHeaders(const std::string& path, const std::vector<uint8_t>& b)
{
    if (b.empty())
    {
        Fail(path, "the file is empty");
    }
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M')
    {
        Fail(path, "not a BMP file (no \"BM\" signature)");
    }
    if (b.size() < 18)
    {
        Fail(path, "the file header is truncated");
    }
    Header h;
    h.pixelOffset = U32(b, 10);
    h.headerSize = U32(b, 14);
    if (h.headerSize != 12 && h.headerSize != 40 && h.headerSize != 56 && h.headerSize != 108 &&
        h.headerSize != 124)
    {
        Fail(path, "unsupported bitmap header of " + std::to_string(h.headerSize) + " bytes");
    }
    if (b.size() < 14 + uint64_t(h.headerSize))
    {
        Fail(path, "the bitmap header is truncated");
    }
    uint32_t planes = 0;
    if (h.headerSize == 12)
    {
        h.width = U16(b, 18);
        h.height = U16(b, 20);
        planes = U16(b, 22);
        h.bitsPerPixel = U16(b, 24);
    }
    else
    {
        h.width = int32_t(U32(b, 18));
        h.height = int32_t(U32(b, 22));
        planes = U16(b, 26);
        h.bitsPerPixel = U16(b, 28);
        h.compression = U32(b, 30);
        h.xPixelsPerMetre = int32_t(U32(b, 38));
        h.yPixelsPerMetre = int32_t(U32(b, 42));
    }
    const int64_t rows = h.height < 0 ? -h.height : h.height;
    if (h.width <= 0 || rows == 0 || h.width > kMaxDimension || rows > kMaxDimension)
    {
        Fail(path, "implausible picture size " + std::to_string(h.width) + " x " +
                       std::to_string(h.height));
    }
    if (planes != 1)
    {
        Fail(path, "corrupt header (" + std::to_string(planes) + " planes)");
    }
    const uint32_t bpp = h.bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    {
        Fail(path, "unsupported bit depth " + std::to_string(bpp));
    }
    if (h.compression != 0 && !(h.compression == 3 && (bpp == 16 || bpp == 32)))
    {
        Fail(path, "compressed BMP files are not supported (compression " +
                       std::to_string(h.compression) + ")");
    }

    // Bit-field masks follow a 40- or 56-byte header.
    uint64_t headersEnd = 14 + uint64_t(h.headerSize);
    if (h.compression == 3 && (h.headerSize == 40 || h.headerSize == 56))
    {
        headersEnd += 12;
    }
    if (h.pixelOffset < headersEnd)
    {
        Fail(path, "corrupt header (pixel data overlaps the headers)");
    }
    const uint64_t rowBytes = (uint64_t(h.width) * bpp + 31) / 32 * 4;
    const uint64_t end = uint64_t(h.pixelOffset) + rowBytes * uint64_t(rows);
    if (end > b.size())
    {
        Fail(path, "truncated: the pixels need " + std::to_string(end) + " bytes, the file has " +
                       std::to_string(b.size()));
    }

    if (bpp < 16)
    {
        // Palette entries between the headers and the pixels: 3 bytes each after
        // the old 12-byte header, 4 otherwise (counted as the decoder counts them).
        const int64_t colours = h.headerSize == 12 ? (int64_t(h.pixelOffset) - 38) / 3
                                                   : (int64_t(h.pixelOffset) - headersEnd) / 4;
        if (colours < 1 || colours > 256)
        {
            Fail(path, "corrupt palette (" + std::to_string(colours) + " colours)");
        }
        const uint32_t perByte = 8 / bpp;
        const uint32_t mask = (1u << bpp) - 1;
        for (int64_t y = 0; y < rows; ++y)
        {
            const uint8_t* row = b.data() + h.pixelOffset + uint64_t(y) * rowBytes;
            for (int64_t x = 0; x < h.width; ++x)
            {
                const uint32_t shift = 8 - bpp * (1 + uint32_t(x % perByte));
                const uint32_t index = (row[x / perByte] >> shift) & mask;
                if (int64_t(index) >= colours)
                {
                    Fail(path, "a pixel names colour " + std::to_string(index) +
                                   " of a palette of " + std::to_string(colours));
                }
            }
        }
    }
    return h;
}
} // namespace

Ve::Result<BmpImage> BmpImage::Decode(const std::string& path)
{
    try
    {
        return DecodeChecked(path);
    }
    catch (const DecodeError& e)
    {
        return Ve::Status::Error(e.what());
    }
    catch (const std::exception& e) // no memory for the file or its pixels
    {
        return Ve::Status::Error(path + ": " + e.what());
    }
}

BmpImage BmpImage::DecodeChecked(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    const Header header = CheckHeaders(path, bytes);

    int width = 0, height = 0, channels = 0;
    std::shared_ptr<const uint8_t> pixels(
        stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 3),
        [](const uint8_t* p) { stbi_image_free(const_cast<uint8_t*>(p)); });
    if (!pixels)
    {
        const char* reason = stbi_failure_reason();
        Fail(path, std::string("cannot decode: ") + (reason ? reason : "unknown reason"));
    }
    if (int64_t(width) != header.width ||
        int64_t(height) != (header.height < 0 ? -header.height : header.height))
    {
        Fail(path, "decoded picture does not match its header");
    }

    BmpImage image;
    image.m_width = width;
    image.m_height = height;
    image.m_xPixelsPerMetre = header.xPixelsPerMetre;
    image.m_yPixelsPerMetre = header.yPixelsPerMetre;
    image.m_rgb = std::move(pixels);
    return image;
}
} // namespace Platform
