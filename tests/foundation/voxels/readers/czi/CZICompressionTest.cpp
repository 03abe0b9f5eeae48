#include "CziTestFile.h"
#include "foundation/voxels/readers/czi/CZIReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace CziTest;

namespace
{
constexpr int kWidth = 19; // not a multiple of the 16-pixel macroblocks
constexpr int kHeight = 7;

struct Built
{
    VeTest::TempDir dir;
    CZIReader reader;
    bool ok = false;
};

// One plane of kWidth x kHeight, stored with `compression` as `data`.
void Open(Built& b, const char* pixelType, int32_t compression, std::vector<uint8_t> data)
{
    CziFile file;
    Description d;
    d.pixelType = pixelType;
    file.xml = MakeXml(d);
    SubBlockPlan s;
    s.dims = {{"X", 0, kWidth}, {"Y", 0, kHeight}, {"Z", 0, 1}, {"T", 0, 1}, {"C", 0, 1}};
    s.compression = compression;
    s.data = std::move(data);
    file.subBlocks = {s};
    file.Write(b.dir / "c.czi");
    b.ok = b.reader.OpenFile((b.dir / "c.czi").string());
}

// The plane's bytes, rows packed.
std::vector<uint8_t> PlaneBytes(const Raster& r)
{
    std::vector<uint8_t> out;
    const size_t row = size_t(r.GetSize().x) * r.GetBytesPerVoxel();
    for (int y = 0; y < r.GetSize().y; ++y)
    {
        const uint8_t* p = r.GetScanLinePtr(y, 0, true);
        out.insert(out.end(), p, p + row);
    }
    return out;
}
} // namespace

TEST(CZICompression, DecodesEveryStoredForm)
{
    VeTest::TempDir scratch;
    const std::vector<uint8_t> gray8 = Pixels8(kWidth, kHeight, 7);
    const std::vector<uint8_t> gray16 = Pixels16(kWidth, kHeight, 9);
    struct Case
    {
        const char* name;
        const char* pixelType;
        int32_t compression;
        std::vector<uint8_t> stored;
        const std::vector<uint8_t>* expected;
    };
    const Case cases[] = {
        {"raw 8", "Gray8", 0, gray8, &gray8},
        {"raw 16", "Gray16", 0, gray16, &gray16},
        {"zstd0 8", "Gray8", 5, Zstd0(gray8), &gray8},
        {"zstd0 16", "Gray16", 5, Zstd0(gray16), &gray16},
        {"zstd1 8", "Gray8", 6, Zstd1(gray8, false), &gray8},
        {"zstd1 16 hi-lo", "Gray16", 6, Zstd1(gray16, true), &gray16},
        {"jpeg xr 8", "Gray8", 4, JpegXr(gray8, kWidth, kHeight, 1, scratch / "a.jxr"), &gray8},
        {"jpeg xr 16", "Gray16", 4, JpegXr(gray16, kWidth, kHeight, 2, scratch / "b.jxr"), &gray16},
    };
    for (const Case& c : cases)
    {
        ASSERT_FALSE(c.stored.empty()) << c.name;
        VeTest::LogCapture log;
        Built b;
        Open(b, c.pixelType, c.compression, c.stored);
        ASSERT_TRUE(b.ok) << c.name;
        const Raster plane = b.reader.ReadBlock({0, 0, 0}, {kWidth, kHeight, 1}, 0);
        EXPECT_EQ(PlaneBytes(plane), *c.expected) << c.name;
        EXPECT_EQ(log.Text(), "") << c.name;
    }
}

TEST(CZICompression, HiLoPackingIsUndone)
{
    // The same stream read without its hi-lo flag gives the packed order: the
    // flag is what restores the samples.
    const std::vector<uint8_t> gray16 = Pixels16(kWidth, kHeight, 3);
    std::vector<uint8_t> stored = Zstd1(gray16, true);
    stored[2] = 0;
    Built b;
    Open(b, "Gray16", 6, stored);
    ASSERT_TRUE(b.ok);
    EXPECT_NE(PlaneBytes(b.reader.ReadBlock({0, 0, 0}, {kWidth, kHeight, 1}, 0)), gray16);
}

TEST(CZICompression, UndecodableSubBlocksReadAsZerosWithOneError)
{
    const std::vector<uint8_t> gray8 = Pixels8(kWidth, kHeight, 1);
    for (const int32_t compression : {1, 2, 3, 100})
    {
        VeTest::LogCapture log;
        Built b;
        Open(b, "Gray8", compression, gray8);
        ASSERT_TRUE(b.ok);
        for (int i = 0; i < 2; ++i)
        {
            const Raster plane = b.reader.ReadBlock({0, 0, 0}, {kWidth, kHeight, 1}, 0);
            EXPECT_EQ(PlaneBytes(plane), std::vector<uint8_t>(gray8.size(), 0));
        }
        const std::string text = log.Text();
        const std::string needle = "compression " + std::to_string(compression);
        const size_t first = text.find(needle);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(needle, first + 1), std::string::npos) << "reported twice: " << text;
    }
}

TEST(CZICompression, DamagedCompressedDataIsReportedAndReadsAsZeros)
{
    VeTest::TempDir scratch;
    const std::vector<uint8_t> gray8 = Pixels8(kWidth, kHeight, 1);
    const std::vector<uint8_t> gray16 = Pixels16(kWidth, kHeight, 1);
    const std::vector<uint8_t> zstd = Zstd0(gray8);
    const std::vector<uint8_t> jxr = JpegXr(gray8, kWidth, kHeight, 1, scratch / "a.jxr");
    const std::vector<uint8_t> smallJxr = JpegXr(Pixels8(8, 8, 1), 8, 8, 1, scratch / "b.jxr");
    auto cut = [](std::vector<uint8_t> v, size_t n)
    {
        v.resize(n);
        return v;
    };
    struct Case
    {
        const char* name;
        const char* pixelType;
        int32_t compression;
        std::vector<uint8_t> stored;
        const char* error;
    };
    const Case cases[] = {
        {"zstd garbage", "Gray8", 5, std::vector<uint8_t>(40, 0x5A), "cannot be decoded"},
        {"zstd cut short", "Gray8", 5, cut(zstd, zstd.size() - 3), "cannot be decoded"},
        {"zstd of too few bytes", "Gray16", 5, zstd, "its pixels need"},
        {"zstd1 unknown header", "Gray8", 6, std::vector<uint8_t>{7, 1, 2, 3},
         "unknown zstd1 header"},
        {"zstd1 empty", "Gray8", 6, std::vector<uint8_t>{3, 1}, "unknown zstd1 header"},
        {"zstd1 hi-lo odd", "Gray16", 6, Zstd1(cut(gray16, 9), true), "odd byte count"},
        {"jpeg xr garbage", "Gray8", 4, std::vector<uint8_t>(64, 0x49), "cannot be decoded"},
        {"jpeg xr cut short", "Gray8", 4, cut(jxr, jxr.size() / 2), "cannot be decoded"},
        {"jpeg xr of another size", "Gray8", 4, smallJxr, "8 x 8 pixels"},
        {"jpeg xr of too few bytes", "Gray16", 4, jxr, "its pixels need"},
    };
    for (const Case& c : cases)
    {
        VeTest::LogCapture log;
        Built b;
        Open(b, c.pixelType, c.compression, c.stored);
        ASSERT_TRUE(b.ok) << c.name;
        const Raster plane = b.reader.ReadBlock({0, 0, 0}, {kWidth, kHeight, 1}, 0);
        const std::vector<uint8_t> bytes = PlaneBytes(plane);
        EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0)) << c.name;
        EXPECT_TRUE(log.Contains(c.error)) << c.name << ": " << log.Text();
    }
}

TEST(CZICompression, AJpegXrBitstreamThatBreaksTheDecoderIsContained)
{
    // An image plane header with an internal colour format and band set the
    // decoder does not survive; it runs in its own process, so the reader only
    // reports it.
    VeTest::TempDir scratch;
    std::vector<uint8_t> jxr =
        JpegXr(Pixels8(kWidth, kHeight, 3), kWidth, kHeight, 1, scratch / "a.jxr");
    const char signature[] = "WMPHOTO";
    const auto at = std::search(jxr.begin(), jxr.end(), signature, signature + 8);
    ASSERT_NE(at, jxr.end());
    *(at + 16) = 0xB5;
    VeTest::LogCapture log;
    Built b;
    Open(b, "Gray8", 4, jxr);
    ASSERT_TRUE(b.ok);
    const std::vector<uint8_t> bytes =
        PlaneBytes(b.reader.ReadBlock({0, 0, 0}, {kWidth, kHeight, 1}, 0));
    EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0));
    EXPECT_TRUE(log.Contains("the JPEG XR decoder broke down on this data")) << log.Text();
}

TEST(CZICompression, DamagedJpegXrBitstreamsNeverTakeTheProcessDown)
{
    VeTest::TempDir scratch;
    const std::vector<uint8_t> jxr =
        JpegXr(Pixels8(kWidth, kHeight, 3), kWidth, kHeight, 1, scratch / "a.jxr");
    VeTest::LogCapture log;
    uint64_t state = 12345;
    auto next = [&]()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    };
    for (int round = 0; round < 60; ++round)
    {
        std::vector<uint8_t> damaged = jxr;
        for (int i = 0; i <= round % 3; ++i)
        {
            damaged[next() % damaged.size()] = uint8_t(next());
        }
        Built b;
        Open(b, "Gray8", 4, damaged);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.reader.ReadBlock({0, 0, 0}, {kWidth, kHeight, 1}, 0).GetSize(),
                  glm::ivec3(kWidth, kHeight, 1));
    }
}
