#include "qeframework/qetexture/PvrFormat.h"

#include <string>

namespace Qe::Pvr
{
namespace
{
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string Field(const char* name, uint32_t value)
{
    return std::string(name) + " " + std::to_string(value);
}

uint32_t MaxLevels(uint32_t width, uint32_t height)
{
    uint32_t side = width > height ? width : height;
    uint32_t levels = 1;
    while (side > 1)
    {
        side >>= 1;
        ++levels;
    }
    return levels;
}
} // namespace

Ve::Result<Header> ReadHeader(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize)
        return Ve::Result<Header>::Error("file of " + std::to_string(size) +
                                         " bytes is shorter than the 52-byte header");
    Header h;
    uint32_t* fields[] = {&h.version,     &h.flags,       &h.pixelFormat, &h.channelLayout,
                          &h.colourSpace, &h.channelType, &h.height,      &h.width,
                          &h.depth,       &h.surfaces,    &h.faces,       &h.mipCount,
                          &h.metadataSize};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        *fields[i] = ReadU32(data + 4 * i);
    return h;
}

size_t ImageSize(const Header& header, uint32_t width, uint32_t height)
{
    if (header.channelLayout != 0)
        return size_t(width) * height * 4;
    const size_t blocks = size_t((width + 3) / 4) * ((height + 3) / 4);
    return blocks * (header.pixelFormat == kFormatBC1 ? 8 : 16);
}

Ve::Result<Layout> Describe(const Header& h, size_t fileSize)
{
    using R = Ve::Result<Layout>;
    if (h.version != kVersion)
        return R::Error(Field("unknown version", h.version));
    if (h.flags != 0 && h.flags != 2)
        return R::Error(Field("unsupported flags", h.flags));
    const bool compressed = h.channelLayout == 0;
    if (compressed && h.pixelFormat != kFormatBC1 && h.pixelFormat != kFormatBC3)
        return R::Error(Field("unsupported compressed format", h.pixelFormat));
    if (!compressed && (h.pixelFormat != kRGBA8Letters || h.channelLayout != kRGBA8Bits))
        return R::Error("uncompressed data that is not 8-bit RGBA");
    if (h.colourSpace > 1)
        return R::Error(Field("unknown colour space", h.colourSpace));
    if (h.channelType != 0)
        return R::Error(Field("unsupported channel type", h.channelType));
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide)
        return R::Error("size " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                        " outside 1 to " + std::to_string(kMaxSide));
    if (h.depth != 1)
        return R::Error(Field("depth", h.depth));
    if (h.surfaces != 1)
        return R::Error(Field("number of surfaces", h.surfaces));
    if (h.faces != 1 && h.faces != 6)
        return R::Error(Field("number of faces", h.faces));
    if (h.faces == 6 && h.width != h.height)
        return R::Error("cube map faces that are not square");
    if (h.mipCount == 0 || h.mipCount > MaxLevels(h.width, h.height))
        return R::Error(Field("MIP-map count", h.mipCount));
    if (h.metadataSize > fileSize - kHeaderSize)
        return R::Error(Field("metadata size beyond the file:", h.metadataSize));

    Layout layout;
    layout.header = h;
    layout.compressed = compressed;
    layout.cubeMap = h.faces == 6;
    layout.levels = h.width == 1 ? 1 : h.mipCount;
    size_t offset = size_t(kHeaderSize) + h.metadataSize;
    for (uint32_t level = 0; level < layout.levels; ++level)
    {
        const uint32_t w = h.width >> level ? h.width >> level : 1;
        const uint32_t hgt = h.height >> level ? h.height >> level : 1;
        const size_t size = ImageSize(h, w, hgt);
        for (uint32_t face = 0; face < h.faces; ++face)
        {
            if (size > fileSize - offset)
                return R::Error("texel data of level " + std::to_string(level) +
                                " ends beyond the file (" + std::to_string(fileSize) + " bytes)");
            layout.images.push_back({level, face, w, hgt, offset, size});
            offset += size;
        }
    }
    return layout;
}
} // namespace Qe::Pvr
