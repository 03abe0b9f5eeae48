#include "RasterTestUtil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace RasterTest;
using VeTest::MessageBoxScript;

namespace
{
// A 3 x 2 x 2 raster (odd width, so most types have padded rows) whose elements
// are the given values in order, repeated.
template <class T> Raster WithValues(Raster::DataType type, const std::vector<T>& values)
{
    Raster r = Raster::ConstructEmpty(type, glm::ivec3(3, 2, 2));
    const int channels = int(r.GetBytesPerVoxel() / sizeof(T));
    size_t i = 0;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < channels; ++c)
                    Set<T>(r, x, y, z, c, values[i++ % values.size()]);
    return r;
}

// Element i of the result, in the same order.
template <class T> T Element(const Raster& r, size_t i)
{
    const int channels = int(r.GetBytesPerVoxel() / sizeof(T));
    const size_t voxel = i / size_t(channels);
    const int x = int(voxel % 3), y = int(voxel / 3 % 2), z = int(voxel / 6);
    return Get<T>(r, x, y, z, int(i % size_t(channels)));
}

constexpr size_t kElements(int channels)
{
    return size_t(12 * channels);
}
} // namespace

TEST(RasterConvert, To8BitFromEveryElementType)
{
    const std::vector<uint16_t> v16 = {0x1234, 0xFFFF, 0x00FF, 0x8000, 0};
    const Raster r16 = WithValues<uint16_t>(Raster::RGB16, v16).ConvertTo8Bit();
    EXPECT_EQ(r16.GetDataType(), Raster::RGB8);
    EXPECT_TRUE(r16.Valid());
    for (size_t i = 0; i < kElements(3); ++i)
    {
        EXPECT_EQ(Element<uint8_t>(r16, i), v16[i % v16.size()] >> 8);
    }

    const std::vector<uint32_t> v32 = {0x12345678u, 0xFFFFFFFFu, 0x00FFFFFFu};
    const Raster r32 = WithValues<uint32_t>(Raster::R32, v32).ConvertTo8Bit();
    EXPECT_EQ(r32.GetDataType(), Raster::R8);
    for (size_t i = 0; i < kElements(1); ++i)
    {
        EXPECT_EQ(Element<uint8_t>(r32, i), v32[i % v32.size()] >> 24);
    }

    // trunc(v * 255), low byte kept, no clamping.
    const std::vector<float> vf = {
        1.5f, 0.999f, 2.0f, -1.0f, 0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()};
    const std::vector<uint8_t> want = {126, 254, 254, 1, 0, 255, 0};
    const Raster rf = WithValues<float>(Raster::RGF, vf).ConvertTo8Bit();
    EXPECT_EQ(rf.GetDataType(), Raster::RG8);
    for (size_t i = 0; i < kElements(2); ++i)
    {
        EXPECT_EQ(Element<uint8_t>(rf, i), want[i % want.size()]) << i;
    }

    const Raster r8 = WithValues<uint8_t>(Raster::RGBA8, {1, 2, 3, 250});
    const Raster copy = r8.ConvertTo8Bit();
    EXPECT_NE(copy.GetData(), r8.GetData());
    EXPECT_EQ(std::memcmp(copy.GetData(), r8.GetData(), r8.GetDataSize()), 0);
}

TEST(RasterConvert, To16BitFromEveryElementType)
{
    const std::vector<uint8_t> v8 = {255, 0, 1, 128};
    const Raster r8 = WithValues<uint8_t>(Raster::RGB8, v8).ConvertTo16Bit();
    EXPECT_EQ(r8.GetDataType(), Raster::RGB16);
    for (size_t i = 0; i < kElements(3); ++i)
    {
        EXPECT_EQ(Element<uint16_t>(r8, i), v8[i % v8.size()]) << "widened, not scaled";
    }

    const std::vector<uint32_t> v32 = {0x12345678u, 0xFFFFFFFFu, 0x0000FFFFu};
    const Raster r32 = WithValues<uint32_t>(Raster::RG32, v32).ConvertTo16Bit();
    EXPECT_EQ(r32.GetDataType(), Raster::RG16);
    for (size_t i = 0; i < kElements(2); ++i)
    {
        EXPECT_EQ(Element<uint16_t>(r32, i), v32[i % v32.size()] >> 16);
    }

    const std::vector<float> vf = {0.5f, 1.5f, -0.25f, 1.0f};
    const std::vector<uint16_t> want = {32767, 32766, uint16_t(-16383), 65535};
    const Raster rf = WithValues<float>(Raster::RF, vf).ConvertTo16Bit();
    for (size_t i = 0; i < kElements(1); ++i)
    {
        EXPECT_EQ(Element<uint16_t>(rf, i), want[i % want.size()]) << i;
    }

    const Raster r16 = WithValues<uint16_t>(Raster::RGBA16, {9, 8, 7});
    const Raster copy = r16.ConvertTo16Bit();
    EXPECT_EQ(copy.GetDataType(), Raster::RGBA16);
    EXPECT_EQ(std::memcmp(copy.GetData(), r16.GetData(), r16.GetDataSize()), 0);
}

TEST(RasterConvert, ToFloatUsesTheSinglePrecisionMultipliers)
{
    std::vector<uint8_t> all8(256);
    for (int i = 0; i < 256; ++i)
    {
        all8[size_t(i)] = uint8_t(i);
    }
    Raster many8 = Raster::ConstructEmpty(Raster::R8, glm::ivec3(256, 1, 1));
    std::memcpy(many8.GetData(), all8.data(), 256);
    const Raster f8 = many8.ConvertToFloat();
    EXPECT_EQ(f8.GetDataType(), Raster::RF);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(Get<float>(f8, i, 0, 0), float(i) * 0.003921569f) << i;
    }

    const std::vector<uint16_t> v16 = {65535, 1, 32768, 12345};
    const Raster f16 = WithValues<uint16_t>(Raster::RGB16, v16).ConvertToFloat();
    EXPECT_EQ(f16.GetDataType(), Raster::RGBF);
    for (size_t i = 0; i < kElements(3); ++i)
    {
        EXPECT_EQ(Element<float>(f16, i), float(v16[i % v16.size()]) * 1.5259022e-05f);
    }

    const std::vector<uint32_t> v32 = {0x80000000u, 0xFFFFFFFFu, 1u};
    const Raster f32 = WithValues<uint32_t>(Raster::R32, v32).ConvertToFloat();
    EXPECT_EQ(Element<float>(f32, 0), 0.5f);
    for (size_t i = 0; i < kElements(1); ++i)
    {
        EXPECT_EQ(Element<float>(f32, i), float(v32[i % v32.size()]) * 2.3283064e-10f);
    }

    const Raster rf = WithValues<float>(Raster::RGBAF, {0.25f, -3.0f});
    const Raster copy = rf.ConvertToFloat();
    EXPECT_EQ(std::memcmp(copy.GetData(), rf.GetData(), rf.GetDataSize()), 0);
}

TEST(RasterConvert, HalfFloatIsNotConverted)
{
    MessageBoxScript boxes;
    const Raster hf = Raster::ConstructEmpty(Raster::RGBHF, glm::ivec3(2, 2, 2));
    EXPECT_FALSE(hf.ConvertTo8Bit().Valid());
    EXPECT_FALSE(hf.ConvertTo16Bit().Valid());
    EXPECT_FALSE(hf.ConvertToFloat().Valid());
    EXPECT_FALSE(hf.Inverse().Valid());
    EXPECT_FALSE(hf.LinearTransform(2, 1).Valid());
    ASSERT_EQ(boxes.AssertCount(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(AssertText(boxes, i), Report("Data type not supported", "false"));
    }
}

TEST(RasterConvert, ToR16BitTakesOneChannel)
{
    MessageBoxScript boxes;
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60};
    const Raster green = WithValues<uint8_t>(Raster::RGB8, rgb).ConvertToR16Bit(1);
    EXPECT_EQ(green.GetDataType(), Raster::R16);
    EXPECT_EQ(boxes.AssertCount(), 0u);
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(Element<uint16_t>(green, i), rgb[(3 * i + 1) % rgb.size()] << 8);
    }

    const Raster top = WithValues<uint32_t>(Raster::RG32, {0xABCD1234u, 7u}).ConvertToR16Bit(0);
    EXPECT_EQ(Element<uint16_t>(top, 0), 0xABCD);
    const Raster fromFloat = WithValues<float>(Raster::RF, {1.5f}).ConvertToR16Bit(0);
    EXPECT_EQ(Element<uint16_t>(fromFloat, 0), 32766);

    // Redundant, reported, and still done.
    const Raster same = WithValues<uint16_t>(Raster::R16, {4242}).ConvertToR16Bit(0);
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0),
              Report("This conversion is redundant.",
                     "m_dataType != Raster::R16 && m_dataType != Raster::RHF"));
    EXPECT_EQ(Element<uint16_t>(same, 5), 4242);

    const Raster hf = Raster::ConstructEmpty(Raster::RHF, glm::ivec3(2, 2, 2)).ConvertToR16Bit(0);
    ASSERT_EQ(boxes.AssertCount(), 3u);
    EXPECT_EQ(AssertText(boxes, 2), Report("Wrong data type for conversion.", "false"));
    EXPECT_FALSE(hf.Valid());

    EXPECT_FALSE(WithValues<uint8_t>(Raster::RG8, {1}).ConvertToR16Bit(2).Valid());
    EXPECT_FALSE(WithValues<uint8_t>(Raster::RG8, {1}).ConvertToR16Bit(-1).Valid());
    EXPECT_EQ(boxes.AssertCount(), 5u);
}

TEST(RasterConvert, InverseComplementsWholeNumbersAndSubtractsFloatsFromOne)
{
    const Raster i8 = WithValues<uint8_t>(Raster::RGB8, {0, 200, 255}).Inverse();
    EXPECT_EQ(i8.GetDataType(), Raster::RGB8);
    EXPECT_EQ(Element<uint8_t>(i8, 0), 255);
    EXPECT_EQ(Element<uint8_t>(i8, 1), 55);
    EXPECT_EQ(Element<uint8_t>(i8, 2), 0);
    const Raster i16 = WithValues<uint16_t>(Raster::R16, {1000}).Inverse();
    EXPECT_EQ(Element<uint16_t>(i16, 11), 64535);
    const Raster i32 = WithValues<uint32_t>(Raster::RG32, {5u}).Inverse();
    EXPECT_EQ(Element<uint32_t>(i32, 23), 0xFFFFFFFAu);
    const Raster f = WithValues<float>(Raster::RF, {0.25f, 3.0f}).Inverse();
    EXPECT_EQ(Element<float>(f, 0), 0.75f);
    EXPECT_EQ(Element<float>(f, 1), -2.0f);
}

TEST(RasterConvert, LinearTransformClampsSmallTypesOnly)
{
    const Raster a = WithValues<uint8_t>(Raster::R8, {0, 200, 100}).LinearTransform(2, 10);
    EXPECT_EQ(Element<uint8_t>(a, 0), 10);
    EXPECT_EQ(Element<uint8_t>(a, 1), 255);
    EXPECT_EQ(Element<uint8_t>(a, 2), 210);
    const Raster neg = WithValues<uint8_t>(Raster::R8, {100, 3}).LinearTransform(-1, 0.5f);
    EXPECT_EQ(Element<uint8_t>(neg, 0), 0);
    EXPECT_EQ(Element<uint8_t>(neg, 1), 0) << "trunc(-2.5) = -2, clamped to 0";

    const Raster b = WithValues<uint16_t>(Raster::RG16, {40000, 7}).LinearTransform(2, 0.9f);
    EXPECT_EQ(Element<uint16_t>(b, 0), 65535);
    EXPECT_EQ(Element<uint16_t>(b, 1), 14);

    // UINT32: through float, trunc to 64 bits, low 32 bits kept.
    const Raster c = WithValues<uint32_t>(Raster::R32, {5u, 0xFFFFFFFFu}).LinearTransform(1, -10);
    EXPECT_EQ(Element<uint32_t>(c, 0), 0xFFFFFFFBu);
    EXPECT_EQ(Element<uint32_t>(c, 1), 0u) << "float(2^32 - 1) is 2^32";
    const Raster d = WithValues<uint32_t>(Raster::R32, {0xFFFFFFFFu}).LinearTransform(0.5f, 0);
    EXPECT_EQ(Element<uint32_t>(d, 0), 0x80000000u);

    const Raster e = WithValues<float>(Raster::RGBF, {1.5f, -2.0f}).LinearTransform(3, 0.25f);
    EXPECT_EQ(Element<float>(e, 0), 4.75f);
    EXPECT_EQ(Element<float>(e, 1), -5.75f);
}

TEST(RasterChannels, ExtractChannelGivesOneChannelOfTheSameElementType)
{
    MessageBoxScript boxes;
    const std::vector<uint16_t> rgb = {100, 200, 300, 400, 500, 600, 700, 800, 900};
    const Raster src = WithValues<uint16_t>(Raster::RGB16, rgb);
    const Raster green = src.ExtractChannel(1);
    EXPECT_EQ(green.GetDataType(), Raster::R16);
    EXPECT_EQ(green.GetSize(), src.GetSize());
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(Element<uint16_t>(green, i), rgb[(3 * i + 1) % rgb.size()]);
    }
    const Raster alpha = WithValues<float>(Raster::RGBAF, {1, 2, 3, 4}).ExtractChannel(3);
    EXPECT_EQ(alpha.GetDataType(), Raster::RF);
    EXPECT_EQ(Element<float>(alpha, 7), 4.0f);

    EXPECT_EQ(boxes.AssertCount(), 0u);
    EXPECT_FALSE(src.ExtractChannel(3).Valid());
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0), Report("Wrong channel to extract", "channel < (int)channels"));
    EXPECT_FALSE(src.ExtractChannel(-1).Valid());
    EXPECT_EQ(boxes.AssertCount(), 2u);
}

TEST(RasterChannels, CombinePutsTheInputsSideBySide)
{
    const Raster a = WithValues<uint8_t>(Raster::R8, {1, 2, 3});
    const Raster b = WithValues<uint8_t>(Raster::RG8, {10, 20, 30, 40});
    const Raster ab = Raster::Combine(a, b);
    EXPECT_EQ(ab.GetDataType(), Raster::RGB8);
    EXPECT_EQ(ab.GetSize(), a.GetSize());
    for (size_t v = 0; v < 12; ++v)
    {
        EXPECT_EQ(Element<uint8_t>(ab, 3 * v), Element<uint8_t>(a, v));
        EXPECT_EQ(Element<uint8_t>(ab, 3 * v + 1), Element<uint8_t>(b, 2 * v));
        EXPECT_EQ(Element<uint8_t>(ab, 3 * v + 2), Element<uint8_t>(b, 2 * v + 1));
    }

    const Raster r = WithValues<float>(Raster::RF, {1}), g = WithValues<float>(Raster::RF, {2}),
                 bl = WithValues<float>(Raster::RF, {3}), al = WithValues<float>(Raster::RF, {4});
    const Raster rgb = Raster::Combine(r, g, bl);
    EXPECT_EQ(rgb.GetDataType(), Raster::RGBF);
    const Raster rgba = Raster::Combine(r, g, bl, al);
    EXPECT_EQ(rgba.GetDataType(), Raster::RGBAF);
    for (size_t i = 0; i < kElements(4); ++i)
    {
        EXPECT_EQ(Element<float>(rgba, i), float(i % 4 + 1));
    }
}

TEST(RasterChannels, CombineReportsMismatchesAndReturnsNothing)
{
    MessageBoxScript boxes;
    const Raster r8 = WithValues<uint8_t>(Raster::R8, {1});
    const Raster r16 = WithValues<uint16_t>(Raster::R16, {1});
    const Raster rgb8 = WithValues<uint8_t>(Raster::RGB8, {1});
    const Raster small = Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, 2, 2));

    EXPECT_FALSE(Raster::Combine(r8, r16).Valid());
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0), Report("Different datatypes!", "ad == bd"));
    EXPECT_FALSE(Raster::Combine(r8, small).Valid());
    ASSERT_EQ(boxes.AssertCount(), 2u);
    EXPECT_EQ(AssertText(boxes, 1), Report("Different size!", "a.GetSize() == b.GetSize()"));
    EXPECT_FALSE(Raster::Combine(rgb8, r8, r8).Valid());
    ASSERT_EQ(boxes.AssertCount(), 3u);
    EXPECT_EQ(AssertText(boxes, 2), Report("Too many channels. 4 is maximum!", "channels < 5"));
    EXPECT_FALSE(Raster::Combine(r8, r8, r8, r16).Valid());
    ASSERT_EQ(boxes.AssertCount(), 4u);
    EXPECT_EQ(AssertText(boxes, 3), Report("Different datatypes!", "ad == dd"));
    EXPECT_FALSE(Raster::Combine(r8, r8, small).Valid());
    ASSERT_EQ(boxes.AssertCount(), 5u);
    EXPECT_EQ(AssertText(boxes, 4), Report("Different size!", "a.GetSize() == c.GetSize()"));
}
