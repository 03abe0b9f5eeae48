// Every filter, for every element type, against values computed here from the
// documented mappings.
#include "FilterTestUtil.h"
#include "foundation/voxels/imageprocessing/filters/FilterFactories.h"
#include "support/MessageBoxScript.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <type_traits>

using namespace FilterTest;

namespace
{
const glm::ivec3 kOffset(1, 1, 1);
const glm::ivec3 kBox(3, 2, 1);
constexpr int kFrame = 1;

const std::vector<uint8_t> k8 = {0, 1, 2, 127, 128, 200, 254, 255, 37};
const std::vector<uint16_t> k16 = {0, 1, 0x00FF, 0x1234, 0x8000, 0xFFFE, 0xFFFF, 777};
const std::vector<uint32_t> k32 = {0u, 1u, 0xFFFFu, 0x12345678u, 0x80000000u, 0xFFFFFFFFu, 99999u};
const std::vector<float> kF = {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, -0.5f, 0.1f, 2.75f, -3.2f};

// Reads the box through `filtered` and checks every element of every channel
// against f of the input element at the same place of the same frame.
template <class In, class Out, class F>
void ExpectMapped(DataProvider filtered, const VolumeReader& input, Raster::DataType outType, F f)
{
    const Raster out = filtered.ReadBlock(kOffset, kBox, kFrame);
    ASSERT_TRUE(out.Valid());
    ASSERT_EQ(out.GetDataType(), outType);
    ASSERT_EQ(out.GetSize(), kBox);
    const Raster& in = input.Frame(kFrame);
    const int channels = int(in.GetBytesPerVoxel() / sizeof(In));
    ASSERT_EQ(out.GetBytesPerVoxel(), uint64_t(channels) * sizeof(Out));
    for (int z = 0; z < kBox.z; ++z)
        for (int y = 0; y < kBox.y; ++y)
            for (int x = 0; x < kBox.x; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    const glm::ivec3 p(x, y, z);
                    const In v = Get<In>(in, kOffset + p, c);
                    const auto where = testing::Message() << "element " << +v << " at " << x << ","
                                                          << y << "," << z << " c" << c;
                    if constexpr (std::is_floating_point_v<Out>)
                    {
                        // Within 4 units in the last place: the constants may round apart.
                        EXPECT_FLOAT_EQ(Get<Out>(out, p, c), f(v)) << where;
                    }
                    else
                    {
                        EXPECT_EQ(Get<Out>(out, p, c), f(v)) << where;
                    }
                }
}

// The low bits of trunc(v), as the float conversions keep them.
template <class T> T LowBits(float v)
{
    return T(uint64_t(int64_t(v)));
}

template <class T> T Clamped(float v, int64_t max)
{
    return T(std::clamp<int64_t>(int64_t(v), 0, max));
}
} // namespace

TEST(FilterValues, ConvertTo8Bit)
{
    auto u8 = Volume<uint8_t>(Raster::RGB8, k8);
    ExpectMapped<uint8_t, uint8_t>(ConvertTo8Bit(DataProvider(u8)), *u8, Raster::RGB8,
                                   [](uint8_t v) { return v; });
    auto u16 = Volume<uint16_t>(Raster::RG16, k16);
    ExpectMapped<uint16_t, uint8_t>(ConvertTo8Bit(DataProvider(u16)), *u16, Raster::RG8,
                                    [](uint16_t v) { return uint8_t(v >> 8); });
    auto u32 = Volume<uint32_t>(Raster::R32, k32);
    ExpectMapped<uint32_t, uint8_t>(ConvertTo8Bit(DataProvider(u32)), *u32, Raster::R8,
                                    [](uint32_t v) { return uint8_t(v >> 24); });
    auto f = Volume<float>(Raster::RGBAF, kF);
    ExpectMapped<float, uint8_t>(ConvertTo8Bit(DataProvider(f)), *f, Raster::RGBA8,
                                 [](float v) { return LowBits<uint8_t>(v * 255.0f); });
}

TEST(FilterValues, ConvertTo16Bit)
{
    auto u8 = Volume<uint8_t>(Raster::R8, k8);
    ExpectMapped<uint8_t, uint16_t>(ConvertTo16Bit(DataProvider(u8)), *u8, Raster::R16,
                                    [](uint8_t v) { return uint16_t(v); });
    auto u16 = Volume<uint16_t>(Raster::RGB16, k16);
    ExpectMapped<uint16_t, uint16_t>(ConvertTo16Bit(DataProvider(u16)), *u16, Raster::RGB16,
                                     [](uint16_t v) { return v; });
    auto u32 = Volume<uint32_t>(Raster::RG32, k32);
    ExpectMapped<uint32_t, uint16_t>(ConvertTo16Bit(DataProvider(u32)), *u32, Raster::RG16,
                                     [](uint32_t v) { return uint16_t(v >> 16); });
    auto f = Volume<float>(Raster::RF, kF);
    ExpectMapped<float, uint16_t>(ConvertTo16Bit(DataProvider(f)), *f, Raster::R16,
                                  [](float v) { return LowBits<uint16_t>(v * 65535.0f); });
}

TEST(FilterValues, ConvertToFloat)
{
    auto u8 = Volume<uint8_t>(Raster::RG8, k8);
    ExpectMapped<uint8_t, float>(ConvertToFloat(DataProvider(u8)), *u8, Raster::RGF,
                                 [](uint8_t v) { return float(double(v) / 255.0); });
    auto u16 = Volume<uint16_t>(Raster::R16, k16);
    ExpectMapped<uint16_t, float>(ConvertToFloat(DataProvider(u16)), *u16, Raster::RF,
                                  [](uint16_t v) { return float(double(v) / 65535.0); });
    auto u32 = Volume<uint32_t>(Raster::RGBA32, k32);
    ExpectMapped<uint32_t, float>(ConvertToFloat(DataProvider(u32)), *u32, Raster::RGBAF,
                                  [](uint32_t v) { return float(std::ldexp(double(v), -32)); });
    auto f = Volume<float>(Raster::RGBF, kF);
    ExpectMapped<float, float>(ConvertToFloat(DataProvider(f)), *f, Raster::RGBF,
                               [](float v) { return v; });
}

TEST(FilterValues, ApplyTransform)
{
    struct Params
    {
        float scale, offset;
    };
    for (const Params t : {Params{2.0f, 10.0f}, Params{-1.5f, 100.0f}, Params{0.5f, -3.0f}})
    {
        SCOPED_TRACE(testing::Message() << "scale " << t.scale << " offset " << t.offset);
        const float s = t.scale, o = t.offset;
        auto u8 = Volume<uint8_t>(Raster::RGB8, k8);
        ExpectMapped<uint8_t, uint8_t>(ApplyTransform(DataProvider(u8), s, o), *u8, Raster::RGB8,
                                       [&](uint8_t v) { return Clamped<uint8_t>(v * s + o, 255); });
        auto u16 = Volume<uint16_t>(Raster::R16, k16);
        ExpectMapped<uint16_t, uint16_t>(ApplyTransform(DataProvider(u16), s, o), *u16, Raster::R16,
                                         [&](uint16_t v)
                                         { return Clamped<uint16_t>(float(v) * s + o, 65535); });
        auto u32 = Volume<uint32_t>(Raster::RG32, k32);
        ExpectMapped<uint32_t, uint32_t>(
            ApplyTransform(DataProvider(u32), s, o), *u32, Raster::RG32,
            [&](uint32_t v) { return LowBits<uint32_t>(float(v) * s + o); });
        auto f = Volume<float>(Raster::RGF, kF);
        ExpectMapped<float, float>(ApplyTransform(DataProvider(f), s, o), *f, Raster::RGF,
                                   [&](float v) { return s * v + o; });
    }

    // The documented examples: (2, 10) on 8-bit maps 0 to 10 and 200 to 255.
    auto u8 = Volume<uint8_t>(Raster::R8, {0, 200}, glm::ivec3(2, 1, 1));
    const Raster r = ApplyTransform(DataProvider(u8), 2.0f, 10.0f)
                         .ReadBlock(glm::ivec3(0), glm::ivec3(2, 1, 1), 0);
    EXPECT_EQ(Get<uint8_t>(r, glm::ivec3(0, 0, 0)), 10);
    EXPECT_EQ(Get<uint8_t>(r, glm::ivec3(1, 0, 0)), 255);
}

TEST(FilterValues, Invert)
{
    auto u8 = Volume<uint8_t>(Raster::RGBA8, k8);
    ExpectMapped<uint8_t, uint8_t>(Invert(DataProvider(u8)), *u8, Raster::RGBA8,
                                   [](uint8_t v) { return uint8_t(255 - v); });
    auto u16 = Volume<uint16_t>(Raster::RG16, k16);
    ExpectMapped<uint16_t, uint16_t>(Invert(DataProvider(u16)), *u16, Raster::RG16,
                                     [](uint16_t v) { return uint16_t(65535 - v); });
    auto u32 = Volume<uint32_t>(Raster::R32, k32);
    ExpectMapped<uint32_t, uint32_t>(Invert(DataProvider(u32)), *u32, Raster::R32,
                                     [](uint32_t v) { return uint32_t(0xFFFFFFFFu - v); });
    auto f = Volume<float>(Raster::RGBF, kF);
    ExpectMapped<float, float>(Invert(DataProvider(f)), *f, Raster::RGBF,
                               [](float v) { return 1.0f - v; });
}

TEST(FilterValues, ConversionsOfHalfFloatAreUnsupported)
{
    auto half = Volume<uint16_t>(Raster::RGHF, k16);
    const std::vector<std::pair<const char*, DataProvider>> filters = {
        {"ConvertTo8Bit", ConvertTo8Bit(DataProvider(half))},
        {"ConvertTo16Bit", ConvertTo16Bit(DataProvider(half))},
        {"ConvertToFloat", ConvertToFloat(DataProvider(half))},
        {"ApplyTransform", ApplyTransform(DataProvider(half), 2.0f, 1.0f)},
        {"Invert", Invert(DataProvider(half))},
    };
    for (auto [name, filter] : filters)
    {
        VeTest::MessageBoxScript boxes;
        const Raster r = filter.ReadBlock(kOffset, kBox, kFrame);
        EXPECT_FALSE(r.Valid()) << name;
        EXPECT_EQ(r.GetDataSize(), 0u) << name;
        ASSERT_EQ(boxes.AssertCount(), 1u) << name;
        EXPECT_EQ(boxes.Shown()[0].text, "Data type not supported\nfalse - is false\n") << name;
    }
}

TEST(FilterValues, ExtractChannelOfEveryType)
{
    auto rgb8 = Volume<uint8_t>(Raster::RGB8, k8);
    for (int c = 0; c < 3; ++c)
    {
        const Raster out = ExtractChannel(DataProvider(rgb8), c).ReadBlock(kOffset, kBox, kFrame);
        ASSERT_EQ(out.GetDataType(), Raster::R8);
        for (int y = 0; y < kBox.y; ++y)
            for (int x = 0; x < kBox.x; ++x)
                EXPECT_EQ(Get<uint8_t>(out, glm::ivec3(x, y, 0)),
                          Get<uint8_t>(rgb8->Frame(kFrame), kOffset + glm::ivec3(x, y, 0), c));
    }

    auto check = [](auto sample, Raster::DataType in, Raster::DataType outType, int channel,
                    const auto& values)
    {
        using T = decltype(sample);
        auto volume = Volume<T>(in, values);
        const Raster out =
            ExtractChannel(DataProvider(volume), channel).ReadBlock(kOffset, kBox, kFrame);
        ASSERT_EQ(out.GetDataType(), outType);
        for (int y = 0; y < kBox.y; ++y)
            for (int x = 0; x < kBox.x; ++x)
                EXPECT_EQ(Get<T>(out, glm::ivec3(x, y, 0)),
                          Get<T>(volume->Frame(kFrame), kOffset + glm::ivec3(x, y, 0), channel));
    };
    check(uint16_t(), Raster::RG16, Raster::R16, 1, k16);
    check(uint32_t(), Raster::RGBA32, Raster::R32, 3, k32);
    check(float(), Raster::RGBF, Raster::RF, 2, kF);
    check(uint16_t(), Raster::RGBAHF, Raster::RHF, 2, k16); // bytes only: half floats pass
}

TEST(FilterValues, CombineKeepsInputOrderForEveryType)
{
    // Two inputs whose values differ, so that their order in the result shows.
    auto r8 = Volume<uint8_t>(Raster::R8, k8);
    auto rg8 = Volume<uint8_t>(Raster::RG8, {9, 8, 7, 6, 5});
    const Raster c2 = Combine2(DataProvider(r8), DataProvider(rg8)).ReadBlock(kOffset, kBox, 1);
    ASSERT_EQ(c2.GetDataType(), Raster::RGB8);

    auto r16a = Volume<uint16_t>(Raster::R16, k16);
    auto r16b = Volume<uint16_t>(Raster::R16, {11, 22, 33});
    auto r16c = Volume<uint16_t>(Raster::R16, {4000, 5000});
    const Raster c3 = Combine3(DataProvider(r16a), DataProvider(r16b), DataProvider(r16c))
                          .ReadBlock(kOffset, kBox, 1);
    ASSERT_EQ(c3.GetDataType(), Raster::RGB16);

    std::vector<std::shared_ptr<VolumeReader>> floats;
    for (int i = 0; i < 4; ++i)
    {
        std::vector<float> v = kF;
        for (float& e : v)
            e += float(i) * 10.0f;
        floats.push_back(Volume<float>(Raster::RF, v));
    }
    const Raster c4 = Combine4(DataProvider(floats[0]), DataProvider(floats[1]),
                               DataProvider(floats[2]), DataProvider(floats[3]))
                          .ReadBlock(kOffset, kBox, 1);
    ASSERT_EQ(c4.GetDataType(), Raster::RGBAF);

    auto r32a = Volume<uint32_t>(Raster::R32, k32);
    auto r32b = Volume<uint32_t>(Raster::R32, {5u, 6u});
    const Raster c32 = Combine2(DataProvider(r32a), DataProvider(r32b)).ReadBlock(kOffset, kBox, 1);
    ASSERT_EQ(c32.GetDataType(), Raster::RG32);

    auto ha = Volume<uint16_t>(Raster::RHF, k16);
    auto hb = Volume<uint16_t>(Raster::RGHF, {1, 2, 3, 4});
    const Raster ch = Combine2(DataProvider(ha), DataProvider(hb)).ReadBlock(kOffset, kBox, 1);
    ASSERT_EQ(ch.GetDataType(), Raster::RGBHF);

    for (int y = 0; y < kBox.y; ++y)
        for (int x = 0; x < kBox.x; ++x)
        {
            const glm::ivec3 p(x, y, 0), q = kOffset + p;
            EXPECT_EQ(Get<uint8_t>(c2, p, 0), Get<uint8_t>(r8->Frame(1), q, 0));
            EXPECT_EQ(Get<uint8_t>(c2, p, 1), Get<uint8_t>(rg8->Frame(1), q, 0));
            EXPECT_EQ(Get<uint8_t>(c2, p, 2), Get<uint8_t>(rg8->Frame(1), q, 1));
            EXPECT_EQ(Get<uint16_t>(c3, p, 0), Get<uint16_t>(r16a->Frame(1), q));
            EXPECT_EQ(Get<uint16_t>(c3, p, 1), Get<uint16_t>(r16b->Frame(1), q));
            EXPECT_EQ(Get<uint16_t>(c3, p, 2), Get<uint16_t>(r16c->Frame(1), q));
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(Get<float>(c4, p, i), Get<float>(floats[size_t(i)]->Frame(1), q));
            EXPECT_EQ(Get<uint32_t>(c32, p, 0), Get<uint32_t>(r32a->Frame(1), q));
            EXPECT_EQ(Get<uint32_t>(c32, p, 1), Get<uint32_t>(r32b->Frame(1), q));
            EXPECT_EQ(Get<uint16_t>(ch, p, 0), Get<uint16_t>(ha->Frame(1), q));
            EXPECT_EQ(Get<uint16_t>(ch, p, 1), Get<uint16_t>(hb->Frame(1), q, 0));
            EXPECT_EQ(Get<uint16_t>(ch, p, 2), Get<uint16_t>(hb->Frame(1), q, 1));
        }
}

TEST(FilterValues, FiltersChain)
{
    // 16-bit, inverted, to 8 bit: the high byte of 65535 - v.
    auto u16 = Volume<uint16_t>(Raster::R16, k16);
    ExpectMapped<uint16_t, uint8_t>(ConvertTo8Bit(Invert(DataProvider(u16))), *u16, Raster::R8,
                                    [](uint16_t v) { return uint8_t((65535 - v) >> 8); });
}
