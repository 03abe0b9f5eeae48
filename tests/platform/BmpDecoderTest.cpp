// BMP decoding: every supported layout against files written byte by byte, and
// damaged or hostile files failing with a reason.
#include "platform/BmpDecoder.h"
#include "platform/BmpTestWriter.h"
#include "support/TempDir.h"

#include <climits>
#include <gtest/gtest.h>

using namespace BmpTest;
using Platform::BmpImage;

namespace
{
// 5-bit channels widen by repeating their top bits.
uint8_t Widen5(uint8_t c)
{
    const uint8_t v = uint8_t(c >> 3);
    return uint8_t(v << 3 | v >> 2);
}

// The picture of a file that must decode; an empty one (failing the checks) otherwise.
BmpImage Decoded(const std::string& path)
{
    Ve::Result<BmpImage> decoded = BmpImage::Decode(path);
    EXPECT_TRUE(decoded) << decoded.Reason();
    return decoded.ValueOr(BmpImage());
}

void ExpectPixels(const BmpImage& image, int width, int height,
                  const std::function<Rgb(int, int)>& expected)
{
    ASSERT_EQ(image.Width(), width);
    ASSERT_EQ(image.Height(), height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Rgb e = expected(x, y);
            ASSERT_EQ(image.Red(x, y), e.r) << x << "," << y;
            ASSERT_EQ(image.Green(x, y), e.g) << x << "," << y;
            ASSERT_EQ(image.Blue(x, y), e.b) << x << "," << y;
        }
}

std::vector<Rgb> Palette(int n)
{
    std::vector<Rgb> p;
    for (int i = 0; i < n; ++i)
        p.push_back(Rgb{uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7 + 1)});
    return p;
}
} // namespace

TEST(BmpDecoder, TrueColourLayouts)
{
    VeTest::TempDir dir;
    struct Case
    {
        const char* name;
        BmpSpec spec;
    };
    BmpSpec s24;
    s24.width = 5; // rows padded by 1 byte
    s24.height = 3;
    BmpSpec top = s24;
    top.topDown = true;
    BmpSpec s32 = s24;
    s32.bitsPerPixel = 32;
    BmpSpec s32top = s32;
    s32top.topDown = true;
    BmpSpec fields = s32;
    fields.bitFields = true;
    BmpSpec v5 = s24;
    v5.headerSize = 124;
    BmpSpec v5fields = s32;
    v5fields.headerSize = 124;
    v5fields.bitFields = true;
    BmpSpec core = s24;
    core.headerSize = 12;
    const Case cases[] = {{"24-bit", s24},
                          {"24-bit top-down", top},
                          {"32-bit", s32},
                          {"32-bit top-down", s32top},
                          {"32-bit fields", fields},
                          {"24-bit V5 header", v5},
                          {"32-bit V5 fields", v5fields},
                          {"24-bit old header", core}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "p.bmp").string();
        WriteFile(path, MakeBmp(c.spec, [](int x, int y) { return Pattern(x, y); }));
        ExpectPixels(Decoded(path), 5, 3, [](int x, int y) { return Pattern(x, y); });
    }
}

TEST(BmpDecoder, SixteenBitWidensFiveBitChannels)
{
    VeTest::TempDir dir;
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.bitsPerPixel = 16;
    const std::string path = (dir / "p.bmp").string();
    WriteFile(path, MakeBmp(s, [](int x, int y) { return Pattern(x, y); }));
    ExpectPixels(Decoded(path), 3, 2,
                 [](int x, int y)
                 {
                     const Rgb c = Pattern(x, y);
                     return Rgb{Widen5(c.r), Widen5(c.g), Widen5(c.b)};
                 });
}

TEST(BmpDecoder, PaletteLayouts)
{
    VeTest::TempDir dir;
    for (int bits : {1, 4, 8})
    {
        for (bool topDown : {false, true})
        {
            SCOPED_TRACE(testing::Message() << bits << " bits, top-down " << topDown);
            BmpSpec s;
            s.width = 13; // odd, and not a whole byte of 1- or 4-bit pixels
            s.height = 4;
            s.bitsPerPixel = bits;
            s.topDown = topDown;
            s.palette = Palette(1 << bits);
            const int n = 1 << bits;
            auto index = [n](int x, int y) { return (x * 5 + y * 3) % n; };
            const std::string path = (dir / "p.bmp").string();
            WriteFile(path, MakeBmp(s, nullptr, index));
            const std::vector<Rgb> palette = s.palette;
            ExpectPixels(Decoded(path), 13, 4,
                         [&](int x, int y) { return palette[size_t(index(x, y))]; });
        }
    }
}

TEST(BmpDecoder, ShortPaletteIsFineWhilePixelsStayInIt)
{
    VeTest::TempDir dir;
    BmpSpec s;
    s.bitsPerPixel = 8;
    s.palette = Palette(3);
    const std::string path = (dir / "p.bmp").string();
    WriteFile(path, MakeBmp(s, nullptr, [](int x, int) { return x % 3; }));
    ExpectPixels(Decoded(path), 4, 3, [&](int x, int) { return s.palette[size_t(x % 3)]; });

    WriteFile(path, MakeBmp(s, nullptr, [](int x, int y) { return x == 2 && y == 1 ? 7 : 0; }));
    const Ve::Result<BmpImage> beyond = BmpImage::Decode(path);
    ASSERT_FALSE(beyond) << "decoded a pixel beyond the palette";
    EXPECT_NE(beyond.Reason().find("colour 7 of a palette of 3"), std::string::npos)
        << beyond.Reason();
}

TEST(BmpDecoder, ResolutionComesFromTheInfoHeader)
{
    VeTest::TempDir dir;
    const std::string path = (dir / "p.bmp").string();
    BmpSpec s;
    s.xPixelsPerMetre = 3780;
    s.yPixelsPerMetre = 2000000;
    WriteFile(path, MakeBmp(s, [](int x, int y) { return Pattern(x, y); }));
    BmpImage image = Decoded(path);
    EXPECT_EQ(image.HorizontalPixelsPerMetre(), 3780);
    EXPECT_EQ(image.VerticalPixelsPerMetre(), 2000000);

    s.headerSize = 12; // the old header has no resolution
    WriteFile(path, MakeBmp(s, [](int x, int y) { return Pattern(x, y); }));
    image = Decoded(path);
    EXPECT_EQ(image.HorizontalPixelsPerMetre(), 0);
    EXPECT_EQ(image.VerticalPixelsPerMetre(), 0);
}

TEST(BmpDecoder, DamagedFilesFailWithAReason)
{
    VeTest::TempDir dir;
    BmpSpec s;
    s.width = 8;
    s.height = 8;
    const std::vector<uint8_t> good = MakeBmp(s, [](int x, int y) { return Pattern(x, y); });
    BmpSpec p8 = s;
    p8.bitsPerPixel = 8;
    p8.palette = Palette(256);
    const std::vector<uint8_t> good8 = MakeBmp(p8, nullptr, [](int x, int) { return x; });

    auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v, int bytes = 4)
    {
        for (int i = 0; i < bytes; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
        return b;
    };
    auto cut = [](std::vector<uint8_t> b, size_t n)
    {
        b.resize(n);
        return b;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", {}, "the file is empty"},
        {"wrong magic", with(good, 0, 'P' | 'K' << 8, 2), "no \"BM\" signature"},
        {"text file", {'h', 'e', 'l', 'l', 'o'}, "no \"BM\" signature"},
        {"only the signature", {'B', 'M'}, "file header is truncated"},
        {"truncated info header", cut(good, 30), "bitmap header is truncated"},
        {"unknown header size", with(good, 14, 77), "unsupported bitmap header of 77 bytes"},
        {"zero width", with(good, 18, 0), "implausible picture size 0 x 8"},
        {"negative width", with(good, 18, uint32_t(-8)), "implausible picture size -8 x 8"},
        {"zero height", with(good, 22, 0), "implausible picture size 8 x 0"},
        {"most negative height", with(good, 22, 0x80000000u), "implausible picture size"},
        {"absurd width", with(good, 18, 1u << 30), "implausible picture size"},
        {"huge but plausible size", with(with(good, 18, 60000), 22, 60000), "truncated"},
        {"truncated pixels", cut(good, good.size() - 1),
         "truncated: the pixels need 246 bytes, the file has 245"},
        {"two planes", with(good, 26, 2, 2), "2 planes"},
        {"bit depth 2", with(good, 28, 2, 2), "unsupported bit depth 2"},
        {"RLE", with(good8, 30, 1), "compressed BMP files are not supported (compression 1)"},
        {"JPEG inside", with(good, 30, 4), "compression 4"},
        {"bit fields on 24 bits", with(good, 30, 3), "compression 3"},
        {"pixels inside the headers", with(good, 10, 20), "overlaps the headers"},
        {"pixel offset beyond the file", with(good, 10, 0x7FFFFFF0u), "truncated"},
        {"no palette", with(good8, 10, 54), "corrupt palette (0 colours)"},
        {"palette too large", with(cut(good8, good8.size() + 1200), 10, 54 + 4 * 300),
         "corrupt palette (300 colours)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "bad.bmp").string();
        WriteFile(path, c.bytes);
        const Ve::Result<BmpImage> decoded = BmpImage::Decode(path);
        EXPECT_FALSE(decoded) << "decoded";
        const std::string& what = decoded.Reason();
        EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
        EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
}

TEST(BmpDecoder, MissingFileFails)
{
    VeTest::TempDir dir;
    const Ve::Result<BmpImage> missing = BmpImage::Decode((dir / "none.bmp").string());
    ASSERT_FALSE(missing) << "decoded a missing file";
    EXPECT_NE(missing.Reason().find("cannot open the file"), std::string::npos);
    EXPECT_FALSE(BmpImage::Decode(dir.Path().string())); // a folder
}
