#include "foundation/voxels/readers/czi/jxrdecoder/JpegXrDecoder.h"

#include <cstring>
#include <memory>

// Last: jxrlib defines min and max as macros.
#include <JXRGlue.h>
#undef min
#undef max

namespace JpegXr
{
namespace
{
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}
void PutLe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// jxrlib stops the process (assert) on many malformed container fields, so it
// never sees the stored container: only its pixel format and image bitstream
// are taken from it, checked, and handed over in a minimal container of our
// own, in `image`.
Ve::Status RebuildJpegXrContainer(const uint8_t* data, size_t size, int width, int height,
                                  std::vector<uint8_t>& image, size_t& bytesPerPixel)
{
    const Ve::Status damaged = Ve::Status::Error("the JPEG XR container is damaged");
    if (size < 8 || data[0] != 'I' || data[1] != 'I' || data[2] != 0xBC || data[3] > 1)
    {
        return damaged;
    }
    const size_t directory = Le32(data + 4);
    if (directory > size || size - directory < 2)
    {
        return damaged;
    }
    const size_t entries = Le16(data + directory);
    if (entries == 0 || (size - directory - 2) / 12 < entries)
    {
        return damaged;
    }
    const uint8_t* guid = nullptr;
    size_t imageOffset = 0, imageBytes = 0;
    bool alpha = false;
    for (size_t i = 0; i < entries; ++i)
    {
        const uint8_t* e = data + directory + 2 + 12 * i;
        const uint16_t tag = Le16(e);
        const uint32_t count = Le32(e + 4);
        const uint32_t value = Le32(e + 8);
        switch (tag)
        {
        case WMP_tagPixelFormat:
            if (count != 16 || value > size || size - value < 16)
            {
                return damaged;
            }
            guid = data + value;
            break;
        case WMP_tagImageOffset:
            imageOffset = value;
            break;
        case WMP_tagImageByteCount:
            imageBytes = value;
            break;
        case WMP_tagAlphaOffset:
        case WMP_tagAlphaByteCount:
            alpha = alpha || value != 0;
            break;
        default:
            break;
        }
    }
    static const char kSignature[8] = {'W', 'M', 'P', 'H', 'O', 'T', 'O', '\0'};
    if (!guid || imageOffset > size || imageBytes < sizeof(kSignature) ||
        size - imageOffset < imageBytes ||
        std::memcmp(data + imageOffset, kSignature, sizeof(kSignature)) != 0)
    {
        return damaged;
    }
    PKPixelFormatGUID format;
    format.Data1 = Le32(guid);
    format.Data2 = Le16(guid + 4);
    format.Data3 = Le16(guid + 6);
    std::memcpy(format.Data4, guid + 8, 8);
    // The formats CZI files use, each with the output colour format and bit
    // depth its bitstream must declare (the decoder asserts on a mismatch).
    struct Known
    {
        const PKPixelFormatGUID* format;
        uint8_t colourAndDepth;
        size_t bytesPerPixel;
    };
    const Known known[] = {{&GUID_PKPixelFormat8bppGray, uint8_t(Y_ONLY << 4 | BD_8), 1},
                           {&GUID_PKPixelFormat16bppGray, uint8_t(Y_ONLY << 4 | BD_16), 2},
                           {&GUID_PKPixelFormat24bppBGR, uint8_t(CF_RGB << 4 | BD_8), 3},
                           {&GUID_PKPixelFormat48bppRGB, uint8_t(CF_RGB << 4 | BD_16), 6}};
    const Known* match = nullptr;
    for (const Known& k : known)
    {
        match = IsEqualGUID(format, *k.format) ? &k : match;
    }
    if (!match || alpha)
    {
        return Ve::Status::Error(
            "JPEG XR pixel format other than 8- or 16-bit gray, BGR24 or BGR48");
    }
    // Bytes 8 to 11 of the image header: version and flags, then the output
    // colour format and bit depth.
    const uint8_t* header = data + imageOffset;
    if (imageBytes < 12 || header[11] != match->colourAndDepth || (header[10] & 1) != 0)
    {
        return Ve::Status::Error("the JPEG XR bitstream does not match its pixel format");
    }

    bytesPerPixel = match->bytesPerPixel;

    constexpr uint16_t kEntries = 5;
    constexpr uint32_t kGuidAt = 8 + 2 + 12 * kEntries + 4;
    constexpr uint32_t kImageAt = kGuidAt + 16;
    image.clear();
    image.reserve(kImageAt + imageBytes);
    image.insert(image.end(), {'I', 'I', 0xBC, 0x01});
    PutLe32(image, 8);
    PutLe16(image, kEntries);
    const uint32_t fields[kEntries][4] = {
        {WMP_tagPixelFormat, 1, 16, kGuidAt},
        {WMP_tagImageWidth, 4, 1, uint32_t(width)},
        {WMP_tagImageHeight, 4, 1, uint32_t(height)},
        {WMP_tagImageOffset, 4, 1, kImageAt},
        {WMP_tagImageByteCount, 4, 1, uint32_t(imageBytes)},
    };
    for (const auto& f : fields)
    {
        PutLe16(image, uint16_t(f[0]));
        PutLe16(image, uint16_t(f[1]));
        PutLe32(image, f[2]);
        PutLe32(image, f[3]);
    }
    PutLe32(image, 0); // no further directory
    image.insert(image.end(), guid, guid + 16);
    image.insert(image.end(), data + imageOffset, data + imageOffset + imageBytes);
    return Ve::Status::Ok();
}

// Decodes the rebuilt container into `buffer` (rows packed).
Ve::Status DecodeContainer(std::vector<uint8_t>& container, int width, int height,
                           size_t bytesPerPixel, uint8_t* buffer)
{
    struct WMPStream* stream = nullptr;
    PKImageDecode* decoder = nullptr;
    if (Failed(CreateWS_Memory(&stream, container.data(), container.size())))
    {
        return Ve::Status::Error("JPEG XR: cannot make a memory stream");
    }
    ERR err = PKCodecFactory_CreateCodec(&IID_PKImageWmpDecode, reinterpret_cast<void**>(&decoder));
    if (!Failed(err))
    {
        err = decoder->Initialize(decoder, stream);
    }
    I32 w = 0, h = 0;
    if (!Failed(err))
    {
        decoder->GetSize(decoder, &w, &h);
    }
    if (Failed(err) || w != width || h != height)
    {
        return Ve::Status::Error(
            Failed(err) ? "the data is no JPEG XR image (error " + std::to_string(err) + ")"
                        : "JPEG XR image of " + std::to_string(w) + " x " + std::to_string(h) +
                              " pixels in a sub-block of " + std::to_string(width) + " x " +
                              std::to_string(height)); // the process ends: nothing to release
    }
    // The codec works in macroblocks of 16 x 16 pixels: give it whole ones.
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    const size_t paddedRowBytes = (size_t(width + 15) / 16) * 16 * bytesPerPixel;
    const size_t paddedRows = (size_t(height + 15) / 16) * 16;
    std::unique_ptr<uint8_t[]> padded(new uint8_t[paddedRowBytes * paddedRows]());
    PKRect rect = {0, 0, width, height};
    err = decoder->Copy(decoder, &rect, padded.get(), U32(paddedRowBytes));
    if (Failed(err))
    {
        return Ve::Status::Error("JPEG XR: decoding failed (error " + std::to_string(err) + ")");
    }
    for (size_t y = 0; y < size_t(height); ++y)
    {
        std::memcpy(buffer + y * rowBytes, padded.get() + y * paddedRowBytes, rowBytes);
    }
    decoder->Release(&decoder);
    CloseWS_Memory(&stream);
    return Ve::Status::Ok();
}
} // namespace

Ve::Status Decode(const uint8_t* data, size_t size, int width, int height,
                  std::vector<uint8_t>& pixels, size_t& bytesPerPixel)
{
    if (width <= 0 || height <= 0)
    {
        return Ve::Status::Error("the JPEG XR container is damaged");
    }
    std::vector<uint8_t> container;
    if (Ve::Status rebuilt =
            RebuildJpegXrContainer(data, size, width, height, container, bytesPerPixel);
        !rebuilt)
    {
        return rebuilt;
    }
    pixels.resize(size_t(width) * size_t(height) * bytesPerPixel);
    return DecodeContainer(container, width, height, bytesPerPixel, pixels.data());
}
} // namespace JpegXr
