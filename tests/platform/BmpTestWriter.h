#pragma once
// Writes Windows bitmap files for tests, byte by byte from the format's layout,
// so that decoding is checked against files made independently of the decoder.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace BmpTest
{
struct Rgb
{
    uint8_t r = 0, g = 0, b = 0;
};

struct BmpSpec
{
    int width = 4;
    int height = 3;
    int bitsPerPixel = 24; // 1, 4, 8 (palette), 16 (5-5-5), 24, 32
    bool topDown = false;
    int32_t xPixelsPerMetre = 0;
    int32_t yPixelsPerMetre = 0;
    uint32_t headerSize = 40; // 12, 40 or 124
    bool bitFields = false;   // 32-bit only: explicit masks (X8R8G8B8 as well)
    std::vector<Rgb> palette; // for 1, 4 and 8 bits
};

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// `colour` gives the pixel at column x of row y, row 0 on top as displayed;
// `index` the palette index for palette files.
inline std::vector<uint8_t> MakeBmp(const BmpSpec& s, const std::function<Rgb(int, int)>& colour,
                                    const std::function<int(int, int)>& index = nullptr)
{
    const bool core = s.headerSize == 12;
    const bool paletted = s.bitsPerPixel <= 8;
    const bool masks = s.bitFields && s.headerSize == 40;
    const size_t entry = core ? 3 : 4;
    const size_t paletteBytes = paletted ? s.palette.size() * entry : 0;
    const size_t offset = 14 + s.headerSize + (masks ? 12 : 0) + paletteBytes;
    const size_t rowBytes = (size_t(s.width) * size_t(s.bitsPerPixel) + 31) / 32 * 4;
    const size_t total = offset + rowBytes * size_t(s.height);

    std::vector<uint8_t> b(total, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, uint32_t(total));
    Put32(b, 10, uint32_t(offset));
    Put32(b, 14, s.headerSize);
    if (core)
    {
        Put16(b, 18, uint32_t(s.width));
        Put16(b, 20, uint32_t(s.height));
        Put16(b, 22, 1);
        Put16(b, 24, uint32_t(s.bitsPerPixel));
    }
    else
    {
        Put32(b, 18, uint32_t(s.width));
        Put32(b, 22, uint32_t(s.topDown ? -s.height : s.height));
        Put16(b, 26, 1);
        Put16(b, 28, uint32_t(s.bitsPerPixel));
        Put32(b, 30, s.bitFields ? 3 : 0);
        Put32(b, 34, uint32_t(rowBytes * size_t(s.height)));
        Put32(b, 38, uint32_t(s.xPixelsPerMetre));
        Put32(b, 42, uint32_t(s.yPixelsPerMetre));
        Put32(b, 46, paletted ? uint32_t(s.palette.size()) : 0);
        if (s.bitFields)
        {
            // Red, green, blue masks at byte 54: after the 40-byte header, or inside a larger one.
            Put32(b, 54, 0x00FF0000);
            Put32(b, 58, 0x0000FF00);
            Put32(b, 62, 0x000000FF);
        }
    }
    for (size_t i = 0; paletted && i < s.palette.size(); ++i)
    {
        const size_t at = 14 + s.headerSize + i * entry;
        b[at] = s.palette[i].b;
        b[at + 1] = s.palette[i].g;
        b[at + 2] = s.palette[i].r;
    }

    for (int y = 0; y < s.height; ++y)
    {
        // Stored bottom row first unless the file is top-down (never with the old header).
        const int fileRow = (s.topDown && !core) ? y : s.height - 1 - y;
        uint8_t* row = b.data() + offset + size_t(fileRow) * rowBytes;
        for (int x = 0; x < s.width; ++x)
        {
            if (paletted)
            {
                const int v = index(x, y);
                const int perByte = 8 / s.bitsPerPixel;
                const int shift = 8 - s.bitsPerPixel * (1 + x % perByte);
                row[x / perByte] = uint8_t(row[x / perByte] | (v << shift));
                continue;
            }
            const Rgb c = colour(x, y);
            uint8_t* p = row + size_t(x) * size_t(s.bitsPerPixel / 8);
            if (s.bitsPerPixel == 16)
            {
                const uint32_t v = uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | (c.b >> 3);
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
            }
            else
            {
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        }
    }
    return b;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A colour per pixel that differs along both axes and in every channel.
inline Rgb Pattern(int x, int y, int plane = 0)
{
    return Rgb{uint8_t(x * 7 + y * 3 + plane * 50), uint8_t(x * 11 + y * 5 + plane),
               uint8_t(255 - x * 13 - y * 2 - plane * 9)};
}
} // namespace BmpTest
