#include "RasterTestUtil.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace RasterTest;
using VeTest::MessageBoxScript;

namespace
{
// The eight source positions of result voxel p, in child order, as documented:
// an axis takes part only where p is below (result size - border).
std::vector<glm::ivec3> Samples(glm::ivec3 p, glm::ivec3 out, glm::ivec3 border)
{
    std::vector<glm::ivec3> s;
    for (int l = 0; l < 8; ++l)
    {
        glm::ivec3 q = 2 * p;
        const glm::ivec3 d(l & 1, (l >> 1) & 1, (l >> 2) & 1);
        for (int k = 0; k < 3; ++k)
        {
            if (p[k] < out[k] - border[k])
            {
                q[k] += d[k];
            }
        }
        s.push_back(q);
    }
    return s;
}

// The mean as a plain computation: whole numbers averaged in double and
// rounded half away from zero; floats summed in child order.
double ExpectedMean(const Raster& src, ProjectIO::DataType dt, const std::vector<glm::ivec3>& s,
                    int c)
{
    if (dt == ProjectIO::FLOAT)
    {
        float sum = 0;
        for (const auto& q : s)
        {
            sum += Get<float>(src, q.x, q.y, q.z, c);
        }
        return std::round(sum * 0.125f);
    }
    double sum = 0;
    for (const auto& q : s)
    {
        switch (dt)
        {
        case ProjectIO::UINT8:
            sum += Get<uint8_t>(src, q.x, q.y, q.z, c);
            break;
        case ProjectIO::UINT16:
            sum += Get<uint16_t>(src, q.x, q.y, q.z, c);
            break;
        default:
            sum += Get<uint32_t>(src, q.x, q.y, q.z, c);
            break;
        }
    }
    return std::round(sum / 8.0);
}

double GetAsDouble(const Raster& r, ProjectIO::DataType dt, glm::ivec3 p, int c)
{
    switch (dt)
    {
    case ProjectIO::UINT8:
        return Get<uint8_t>(r, p.x, p.y, p.z, c);
    case ProjectIO::UINT16:
        return Get<uint16_t>(r, p.x, p.y, p.z, c);
    case ProjectIO::UINT32:
        return Get<uint32_t>(r, p.x, p.y, p.z, c);
    default:
        return Get<float>(r, p.x, p.y, p.z, c);
    }
}

Raster Source(Raster::DataType type, glm::ivec3 size, unsigned seed)
{
    Raster r = Raster::ConstructEmpty(type, size);
    FillRandom(r, seed);
    ProjectIO::DataType dt;
    ProjectIO::Channels ch;
    ProjectIO::RasterTypeToDataTypeAndChannel(type, dt, ch);
    if (dt == ProjectIO::FLOAT)
    {
        // Values with fractions and both signs, nothing that is not a number.
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> value(-300.0f, 300.0f);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    for (int c = 0; c < int(ch); ++c)
                        Set<float>(r, x, y, z, c, value(gen));
    }
    return r;
}
} // namespace

TEST(RasterDownSample, MeanOfEveryTypeMatchesAPlainComputation)
{
    const Raster::DataType types[] = {Raster::R8,  Raster::RG8,   Raster::RGB8, Raster::RGBA8,
                                      Raster::R16, Raster::RGB16, Raster::R32,  Raster::RGBA32,
                                      Raster::RF,  Raster::RGBF};
    const glm::ivec3 borders[] = {glm::ivec3(0), glm::ivec3(1, 2, 0), glm::ivec3(0, 0, 3)};
    for (Raster::DataType type : types)
    {
        for (const glm::ivec3& border : borders)
        {
            SCOPED_TRACE(testing::Message()
                         << "type " << int(type) << " border " << border.x << border.y << border.z);
            const Raster src = Source(type, glm::ivec3(9, 6, 7), unsigned(type) + 20);
            const Raster half = src.DownSample2X(border);
            ASSERT_EQ(half.GetSize(), glm::ivec3(4, 3, 3));
            ASSERT_EQ(half.GetDataType(), type);
            ASSERT_TRUE(half.Valid());
            ProjectIO::DataType dt;
            ProjectIO::Channels ch;
            ProjectIO::RasterTypeToDataTypeAndChannel(type, dt, ch);
            int mismatches = 0;
            for (int z = 0; z < 3; ++z)
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 4; ++x)
                        for (int c = 0; c < int(ch); ++c)
                        {
                            const auto s = Samples({x, y, z}, half.GetSize(), border);
                            mismatches +=
                                GetAsDouble(half, dt, {x, y, z}, c) != ExpectedMean(src, dt, s, c);
                        }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

TEST(RasterDownSample, HalvingChosenAxesAveragesTheDistinctSamples)
{
    const Raster::DataType types[] = {Raster::R8, Raster::RG16, Raster::R32, Raster::RF};
    const glm::ivec3 border(1, 0, 2);
    for (Raster::DataType type : types)
    {
        for (int mask = 1; mask < 8; ++mask)
        {
            const glm::bvec3 halve((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0);
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " axes " << mask);
            const Raster src = Source(type, glm::ivec3(9, 6, 7), unsigned(type) + 40 + mask);
            const glm::ivec3 step(halve.x ? 2 : 1, halve.y ? 2 : 1, halve.z ? 2 : 1);
            const Raster half = src.DownSample2X(border, false, halve);
            ASSERT_EQ(half.GetSize(), glm::ivec3(9, 6, 7) / step);
            ProjectIO::DataType dt;
            ProjectIO::Channels ch;
            ProjectIO::RasterTypeToDataTypeAndChannel(type, dt, ch);
            const glm::ivec3 out = half.GetSize();
            int mismatches = 0;
            for (int z = 0; z < out.z; ++z)
                for (int y = 0; y < out.y; ++y)
                    for (int x = 0; x < out.x; ++x)
                    {
                        // The distinct sources: two per halved axis below the border.
                        std::vector<glm::ivec3> sources{step * glm::ivec3(x, y, z)};
                        for (int k = 0; k < 3; ++k)
                        {
                            if (step[k] == 2 && glm::ivec3(x, y, z)[k] < out[k] - border[k])
                            {
                                const size_t n = sources.size();
                                for (size_t i = 0; i < n; ++i)
                                {
                                    glm::ivec3 q = sources[i];
                                    q[k] += 1;
                                    sources.push_back(q);
                                }
                            }
                        }
                        for (int c = 0; c < int(ch); ++c)
                        {
                            double sum = 0;
                            for (const glm::ivec3& q : sources)
                            {
                                sum += GetAsDouble(src, dt, q, c);
                            }
                            const double mean = sum / double(sources.size());
                            const double got = GetAsDouble(half, dt, {x, y, z}, c);
                            mismatches += dt == ProjectIO::FLOAT
                                              ? std::fabs(got - std::round(mean)) > 0.5
                                              : got != std::round(mean);
                        }
                    }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

TEST(RasterDownSample, OddLastColumnRowAndSliceAreNeverRead)
{
    Raster src = Source(Raster::R16, glm::ivec3(5, 5, 5), 30);
    const Raster first = src.DownSample2X();
    EXPECT_EQ(first.GetSize(), glm::ivec3(2, 2, 2));
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                if (x == 4 || y == 4 || z == 4)
                {
                    Set<uint16_t>(src, x, y, z, 0, 0xFFFF);
                }
    const Raster second = src.DownSample2X();
    EXPECT_EQ(std::memcmp(first.GetData(), second.GetData(), first.GetDataSize()), 0);

    const Raster flat = Source(Raster::R8, glm::ivec3(4, 4, 1), 31).DownSample2X();
    EXPECT_EQ(flat.GetSize(), glm::ivec3(2, 2, 0));
    EXPECT_EQ(flat.GetDataSize(), 0u);
    EXPECT_FALSE(flat.Valid());
}

TEST(RasterDownSample, DocumentedRoundingCases)
{
    Raster r8 = Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, 2, 2));
    Set<uint8_t>(r8, 1, 1, 1, 0, 4);
    EXPECT_EQ(Get<uint8_t>(r8.DownSample2X(), 0, 0, 0), 1) << "0.5 rounds away from zero";

    Raster rf = Raster::ConstructEmpty(Raster::RF, glm::ivec3(4, 2, 2));
    for (int i = 0; i < 8; ++i)
    {
        const glm::ivec3 m = Raster::GetMask(i);
        Set<float>(rf, m.x, m.y, m.z, 0, 0.4f);
        Set<float>(rf, m.x + 2, m.y, m.z, 0, 2.6f);
    }
    const Raster half = rf.DownSample2X();
    EXPECT_EQ(Get<float>(half, 0, 0, 0), 0.0f);
    EXPECT_EQ(Get<float>(half, 1, 0, 0), 3.0f);

    Raster r32 = Raster::ConstructEmpty(Raster::R32, glm::ivec3(2, 2, 2));
    for (int i = 0; i < 8; ++i)
    {
        const glm::ivec3 m = Raster::GetMask(i);
        Set<uint32_t>(r32, m.x, m.y, m.z, 0, 0xFFFFFFFFu);
    }
    EXPECT_EQ(Get<uint32_t>(r32.DownSample2X(), 0, 0, 0), 0xFFFFFFFFu) << "no overflow";
}

TEST(RasterDownSample, BorderMakesTheLastColumnAverageItsEvenSourceWithItself)
{
    Raster src = Raster::ConstructEmpty(Raster::R16, glm::ivec3(8, 2, 2));
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x)
                Set<uint16_t>(src, x, y, z, 0, uint16_t(x == 7 ? 1000 : 10 * x));
    const Raster plain = src.DownSample2X();
    const Raster bordered = src.DownSample2X(glm::ivec3(1, 0, 0));
    EXPECT_EQ(Get<uint16_t>(plain, 3, 0, 0), 530);   // (60 + 1000) / 2
    EXPECT_EQ(Get<uint16_t>(bordered, 3, 0, 0), 60); // column 6 with itself
    EXPECT_EQ(Get<uint16_t>(bordered, 2, 0, 0), 45); // columns 4 and 5
}

TEST(RasterDownSample, ModeTakesTheLabelThatReachedTheHighestCountFirst)
{
    struct Case
    {
        uint16_t samples[8];
        uint16_t mode;
    };
    const Case cases[] = {
        {{7, 7, 3, 3, 3, 3, 7, 7}, 3}, {{1, 2, 3, 4, 5, 6, 7, 8}, 1},
        {{0, 0, 9, 9, 0, 9, 9, 0}, 9}, {{5, 6, 6, 5, 5, 6, 2, 2}, 5},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0}, {{65535, 2, 65535, 2, 2, 1, 1, 1}, 2},
    };
    for (const Case& c : cases)
    {
        Raster src = Raster::ConstructEmpty(Raster::R16, glm::ivec3(2, 2, 2));
        for (int l = 0; l < 8; ++l)
        {
            const glm::ivec3 m = Raster::GetMask(l);
            Set<uint16_t>(src, m.x, m.y, m.z, 0, c.samples[l]);
        }
        EXPECT_EQ(Get<uint16_t>(src.DownSample2X(glm::ivec3(0), true), 0, 0, 0), c.mode)
            << c.samples[0] << " " << c.samples[1] << " " << c.samples[2];
    }

    // One-byte voxels are their own labels; wider ones use their first 16 bits.
    Raster r8 = Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, 2, 2));
    const uint8_t bytes[8] = {4, 9, 9, 4, 4, 1, 1, 1};
    for (int l = 0; l < 8; ++l)
    {
        const glm::ivec3 m = Raster::GetMask(l);
        Set<uint8_t>(r8, m.x, m.y, m.z, 0, bytes[l]);
    }
    EXPECT_EQ(Get<uint8_t>(r8.DownSample2X(glm::ivec3(0), true), 0, 0, 0), 4);
    Raster rgba = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(2, 2, 2));
    for (int l = 0; l < 8; ++l)
    {
        const glm::ivec3 m = Raster::GetMask(l);
        Set<uint16_t>(rgba, m.x, m.y, m.z, 0, uint16_t(l < 3 ? 0x0102 : l));
        Set<uint8_t>(rgba, m.x, m.y, m.z, 3, 0xAA);
    }
    const Raster modeOfRgba = rgba.DownSample2X(glm::ivec3(0), true);
    EXPECT_EQ(Get<uint16_t>(modeOfRgba, 0, 0, 0), 0x0102);
    EXPECT_EQ(Get<uint8_t>(modeOfRgba, 0, 0, 0, 3), 0) << "only the label is written";
}

TEST(RasterDownSample, HalfFloatMeanIsReportedForEveryVoxelAndStaysZero)
{
    MessageBoxScript boxes;
    Raster src = Raster::ConstructEmpty(Raster::RGHF, glm::ivec3(4, 2, 2));
    FillRandom(src, 40);
    const Raster half = src.DownSample2X();
    EXPECT_EQ(boxes.AssertCount(), 2u);
    EXPECT_EQ(AssertText(boxes, 0), Report("Data type not supported", "false"));
    EXPECT_EQ(half.GetSize(), glm::ivec3(2, 1, 1));
    for (uint64_t b = 0; b < half.GetDataSize(); ++b)
    {
        EXPECT_EQ(half.GetData()[b], 0);
    }
}

TEST(RasterDownSample, SlabsHalvedIntoATargetMatchTheWholeHalvingPlacedThere)
{
    struct Case
    {
        Raster::DataType type;
        glm::ivec3 border;
        bool mode;
    };
    const Case cases[] = {{Raster::R16, glm::ivec3(0), false},
                          {Raster::R16, glm::ivec3(1, 2, 1), false},
                          {Raster::RGB8, glm::ivec3(0, 1, 0), false},
                          {Raster::RF, glm::ivec3(0), false},
                          {Raster::R16, glm::ivec3(1, 0, 0), true}};
    const glm::ivec3 at(3, 1, 2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " mode " << c.mode);
        const Raster src = Source(c.type, glm::ivec3(10, 6, 9), unsigned(c.type) + 7);
        Raster expected = Source(c.type, glm::ivec3(9, 5, 7), 99);
        Raster target = expected.Crop(glm::ivec3(0), expected.GetSize());
        expected.Place(src.DownSample2X(c.border, c.mode), at);
        // Slabs of 1, 0 and 3 planes, in no particular order.
        for (const auto& [from, to] : {std::pair{1, 4}, std::pair{4, 4}, std::pair{0, 1}})
        {
            ASSERT_TRUE(src.DownSample2XInto(target, at, c.border, c.mode, from, to));
        }
        int mismatches = 0;
        for (int z = 0; z < 7; ++z)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 9; ++x)
                    mismatches += !SameVoxel(target, {x, y, z}, expected, {x, y, z});
        EXPECT_EQ(mismatches, 0) << "the slabs differ from the halving, or wrote around it";
    }
}

TEST(RasterDownSample, HalvingIntoATargetItDoesNotFitWritesNothing)
{
    const Raster src = Source(Raster::R16, glm::ivec3(8, 8, 8), 5);
    Raster target = Source(Raster::R16, glm::ivec3(6, 6, 6), 6);
    const Raster before = target.Crop(glm::ivec3(0), target.GetSize());
    EXPECT_FALSE(src.DownSample2XInto(target, glm::ivec3(3, 0, 0), glm::ivec3(0), false, 0, 4));
    EXPECT_FALSE(src.DownSample2XInto(target, glm::ivec3(0), glm::ivec3(0), false, 2, 5));
    EXPECT_FALSE(src.DownSample2XInto(target, glm::ivec3(0), glm::ivec3(0), false, 3, 2));
    {
        MessageBoxScript boxes;
        Raster bytes = Raster::ConstructEmpty(Raster::R8, glm::ivec3(6, 6, 6));
        EXPECT_FALSE(src.DownSample2XInto(bytes, glm::ivec3(0), glm::ivec3(0), false, 0, 4));
        EXPECT_EQ(boxes.AssertCount(), 1u);
    }
    EXPECT_EQ(std::memcmp(target.GetData(), before.GetData(), target.GetDataSize()), 0);
    EXPECT_TRUE(src.DownSample2XInto(target, glm::ivec3(2, 2, 2), glm::ivec3(0), false, 0, 4));
}
