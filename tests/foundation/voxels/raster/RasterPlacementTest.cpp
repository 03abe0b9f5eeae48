#include "RasterTestUtil.h"
#include "support/LogCapture.h"

#include <glm/vector_relational.hpp>

#include <cmath>
#include <gtest/gtest.h>

using namespace RasterTest;
using VeTest::MessageBoxScript;

namespace
{
const std::string kBounds = "glm::all(glm::lessThanEqual(size + pos, GetSize()))";
const std::string kPlaceBounds = "glm::all(glm::lessThanEqual(r.GetSize() + pos, GetSize()))";
const std::string kSameTypeCondition = "r.m_dataType == m_dataType";

bool Inside(glm::ivec3 p, glm::ivec3 lo, glm::ivec3 size)
{
    return glm::all(glm::greaterThanEqual(p, lo)) && glm::all(glm::lessThan(p, lo + size));
}

Raster Random(Raster::DataType type, glm::ivec3 size, unsigned seed)
{
    Raster r = Raster::ConstructEmpty(type, size);
    FillRandom(r, seed);
    return r;
}

// The raster's bytes, for "nothing changed" checks.
std::vector<uint8_t> Bytes(const Raster& r)
{
    return std::vector<uint8_t>(r.GetData(), r.GetData() + r.GetDataSize());
}

// trunc(from / to * (i + 0.5)) in single precision, as the resampling defines it.
int Nearest(int from, int to, int i)
{
    return int(std::trunc(float(from) / float(to) * (float(i) + 0.5f)));
}
} // namespace

TEST(RasterClear, ZeroesTheBoxOnly)
{
    Raster r = Random(Raster::RGB8, glm::ivec3(5, 4, 3), 1);
    Raster before = Raster::ConstructEmpty(r);
    before.Place(r, glm::ivec3(0));
    r.Clear(glm::ivec3(1, 1, 1), glm::ivec3(3, 2, 2));
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
            {
                const bool cleared = Inside({x, y, z}, {1, 1, 1}, {3, 2, 2});
                for (int c = 0; c < 3; ++c)
                {
                    EXPECT_EQ(Get<uint8_t>(r, x, y, z, c),
                              cleared ? 0 : Get<uint8_t>(before, x, y, z, c));
                }
            }
}

TEST(RasterClear, OutOfBoundsIsReportedAndClearsNothing)
{
    MessageBoxScript boxes;
    VeTest::LogCapture log;
    Raster r = Random(Raster::R16, glm::ivec3(4, 4, 4), 2);
    const auto before = Bytes(r);
    r.Clear(glm::ivec3(2, 0, 0), glm::ivec3(3, 1, 1));
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0), Report("Can not clear region, out of bounds!", kBounds));
    r.Clear(glm::ivec3(-1, 0, 0), glm::ivec3(2, 1, 1));
    EXPECT_EQ(boxes.AssertCount(), 1u) << "a negative corner is logged, not asked about";
    EXPECT_TRUE(log.Contains("Can not clear region, out of bounds!"));
    EXPECT_EQ(Bytes(r), before);
}

TEST(RasterCrop, CopiesTheBoxIntoANewRaster)
{
    for (Raster::DataType type : {Raster::R8, Raster::RGB8, Raster::RGB16, Raster::RGBAF})
    {
        SCOPED_TRACE(int(type));
        const Raster r = Random(type, glm::ivec3(7, 5, 4), 3);
        const glm::ivec3 pos(2, 1, 1), size(3, 4, 2);
        const Raster c = r.Crop(pos, size);
        EXPECT_EQ(c.GetSize(), size);
        EXPECT_EQ(c.GetDataType(), type);
        EXPECT_TRUE(c.Valid());
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                {
                    EXPECT_TRUE(SameVoxel(c, {x, y, z}, r, pos + glm::ivec3(x, y, z)));
                }
        const Raster whole = r.Crop(glm::ivec3(0), r.GetSize());
        EXPECT_NE(whole.GetData(), r.GetData());
        EXPECT_EQ(Bytes(whole), Bytes(r));
    }
}

TEST(RasterCrop, OutOfBoundsIsReportedAndKeepsOnlyWhatLiesInside)
{
    MessageBoxScript boxes;
    const Raster r = Random(Raster::RG8, glm::ivec3(4, 4, 4), 4);
    const glm::ivec3 pos(2, 3, -1), size(4, 2, 3);
    const Raster c = r.Crop(pos, size);
    EXPECT_EQ(boxes.AssertCount(), 0u) << "a negative corner is logged, not asked about";
    const Raster d = r.Crop(glm::ivec3(2, 3, 1), size);
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0), Report("Can not crop, out of bounds!", kBounds));

    for (const auto& [crop, at] : {std::pair{&c, pos}, std::pair{&d, glm::ivec3(2, 3, 1)}})
    {
        EXPECT_EQ(crop->GetSize(), size);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                {
                    const glm::ivec3 src = at + glm::ivec3(x, y, z);
                    if (Inside(src, glm::ivec3(0), r.GetSize()))
                    {
                        EXPECT_TRUE(SameVoxel(*crop, {x, y, z}, r, src));
                    }
                    else
                    {
                        EXPECT_EQ(Get<uint16_t>(*crop, x, y, z), 0);
                    }
                }
    }
}

TEST(RasterPlace, WritesTheSourceAtThePositionAndLeavesTheRest)
{
    for (Raster::DataType type : {Raster::R8, Raster::RGB8, Raster::R16, Raster::RGB32})
    {
        SCOPED_TRACE(int(type));
        Raster dst = Random(type, glm::ivec3(6, 5, 4), 5);
        const Raster before = dst.Crop(glm::ivec3(0), dst.GetSize());
        const Raster src = Random(type, glm::ivec3(3, 2, 3), 6);
        const glm::ivec3 pos(3, 2, 1);
        dst.Place(src, pos);
        for (int z = 0; z < 4; ++z)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x)
                {
                    const glm::ivec3 p(x, y, z);
                    if (Inside(p, pos, src.GetSize()))
                    {
                        EXPECT_TRUE(SameVoxel(dst, p, src, p - pos));
                    }
                    else
                    {
                        EXPECT_TRUE(SameVoxel(dst, p, before, p));
                    }
                }
    }
}

TEST(RasterPlace, FullSizeAtTheOriginCopiesEveryByte)
{
    Raster dst = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(3, 3, 2));
    const Raster src = Random(Raster::RGB8, glm::ivec3(3, 3, 2), 7);
    dst.Place(src, glm::ivec3(0));
    EXPECT_EQ(Bytes(dst), Bytes(src));
    EXPECT_NE(dst.GetData(), src.GetData());
}

TEST(RasterPlace, MismatchesAndEmptySourcesChangeNothing)
{
    MessageBoxScript boxes;
    Raster dst = Random(Raster::R16, glm::ivec3(4, 4, 4), 8);
    const auto before = Bytes(dst);

    dst.Place(Random(Raster::R8, glm::ivec3(2, 2, 2), 9), glm::ivec3(0));
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0), Report("Different datatypes!", kSameTypeCondition));

    dst.Place(Random(Raster::R16, glm::ivec3(2, 2, 2), 9), glm::ivec3(3, 0, 0));
    ASSERT_EQ(boxes.AssertCount(), 2u);
    EXPECT_EQ(AssertText(boxes, 1), Report("Can not place, out of bounds!", kPlaceBounds));

    Raster empty;
    empty.SetDataType(Raster::R16);
    dst.Place(empty, glm::ivec3(1, 1, 1));
    dst.Place(Random(Raster::R16, glm::ivec3(1, 1, 1), 9), glm::ivec3(-1, 0, 0));
    EXPECT_EQ(boxes.AssertCount(), 2u);
    EXPECT_EQ(Bytes(dst), before);
}

TEST(RasterPlace, ReadsASourceWithPackedRowsByItsByteSize)
{
    // RGB8 3 x 2 x 2 packed: 9 bytes a row, 36 in all. 36 / 2 / 2 = 9 is no
    // multiple of 4, so its rows are read 9 bytes apart.
    std::shared_ptr<uint8_t[]> packed = std::make_shared_for_overwrite<uint8_t[]>(36);
    for (int i = 0; i < 36; ++i)
    {
        packed.get()[i] = uint8_t(i + 1);
    }
    Raster src = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(3, 2, 2));
    src.SetData(packed, 36);
    ASSERT_FALSE(src.Valid());

    Raster dst = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(4, 3, 2));
    dst.Place(src, glm::ivec3(1, 1, 0));
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    EXPECT_EQ(Get<uint8_t>(dst, x + 1, y + 1, z, c),
                              (z * 2 + y) * 9 + x * 3 + c + 1);
                }
    EXPECT_EQ(Get<uint8_t>(dst, 0, 0, 0), 0);
}

TEST(RasterPlaceResized, WritesTheNearestSourceVoxels)
{
    const Raster src = Random(Raster::RGB16, glm::ivec3(3, 2, 5), 10);
    Raster dst = Raster::ConstructEmpty(Raster::RGB16, glm::ivec3(8, 8, 8));
    const glm::ivec3 pos(1, 2, 0), size(7, 5, 3);
    dst.PlaceResized(src, pos, size);
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const glm::ivec3 p(x, y, z);
                if (!Inside(p, pos, size))
                {
                    EXPECT_EQ(Get<uint16_t>(dst, x, y, z), 0);
                    continue;
                }
                const glm::ivec3 q = p - pos;
                const glm::ivec3 s(Nearest(3, 7, q.x), Nearest(2, 5, q.y), Nearest(5, 3, q.z));
                EXPECT_TRUE(SameVoxel(dst, p, src, s)) << x << "," << y << "," << z;
            }
}

TEST(RasterPlaceResized, SameSizesCopyAndMismatchesAreReported)
{
    MessageBoxScript boxes;
    const Raster src = Random(Raster::R32, glm::ivec3(3, 3, 3), 11);
    Raster dst = Raster::ConstructEmpty(Raster::R32, glm::ivec3(3, 3, 3));
    dst.PlaceResized(src, glm::ivec3(0), glm::ivec3(3));
    EXPECT_EQ(Bytes(dst), Bytes(src));

    Raster other = Raster::ConstructEmpty(Raster::R32, glm::ivec3(3, 3, 3));
    other.PlaceResized(src, glm::ivec3(1, 0, 0), glm::ivec3(3, 1, 1));
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0), Report("Can not place, out of bounds!", kBounds));
    other.PlaceResized(Random(Raster::R8, glm::ivec3(3), 1), glm::ivec3(0), glm::ivec3(3));
    ASSERT_EQ(boxes.AssertCount(), 2u);
    EXPECT_EQ(AssertText(boxes, 1), Report("Different datatypes!", kSameTypeCondition));
    EXPECT_EQ(Bytes(other), Bytes(Raster::ConstructEmpty(Raster::R32, glm::ivec3(3))));
}

TEST(RasterPlaceUpSampled, CornerCaseWritesOnlyWhatFits)
{
    Raster src = Raster::ConstructEmpty(Raster::R16, glm::ivec3(2, 2, 2));
    for (int i = 0; i < 8; ++i)
    {
        const glm::ivec3 m = Raster::GetMask(i);
        Set<uint16_t>(src, m.x, m.y, m.z, 0, uint16_t(100 + i));
    }
    Raster dst = Raster::ConstructEmpty(Raster::R16, glm::ivec3(8, 8, 8));
    dst.PlaceUpSampled(src, glm::ivec3(4, 4, 4), glm::ivec3(6, 6, 6));
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const bool corner = x >= 6 && y >= 6 && z >= 6;
                EXPECT_EQ(Get<uint16_t>(dst, x, y, z), corner ? 100 : 0);
            }
}

TEST(RasterPlaceUpSampled, RepeatsEachVoxelByTheFactors)
{
    const Raster src = Random(Raster::RGB8, glm::ivec3(3, 2, 2), 12);
    Raster dst = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(9, 9, 3));
    const glm::ivec3 factor(2, 3, 1), pos(1, 2, 0);
    dst.PlaceUpSampled(src, factor, pos);
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
            {
                const glm::ivec3 p(x, y, z);
                if (Inside(p, pos, factor * src.GetSize()))
                {
                    EXPECT_TRUE(SameVoxel(dst, p, src, (p - pos) / factor));
                }
                else
                {
                    EXPECT_EQ(Get<uint8_t>(dst, x, y, z), 0);
                }
            }

    // Factor one is Place, out-of-bounds report included.
    MessageBoxScript boxes;
    Raster a = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(5, 4, 3));
    Raster b = Raster::ConstructEmpty(a);
    a.PlaceUpSampled(src, glm::ivec3(1), glm::ivec3(2, 1, 1));
    b.Place(src, glm::ivec3(2, 1, 1));
    EXPECT_EQ(Bytes(a), Bytes(b));
    a.PlaceUpSampled(src, glm::ivec3(1), glm::ivec3(3, 3, 3));
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0), Report("Can not place, out of bounds!", kPlaceBounds));
    a.PlaceUpSampled(Random(Raster::R8, glm::ivec3(1), 1), glm::ivec3(2), glm::ivec3(0));
    ASSERT_EQ(boxes.AssertCount(), 2u);
    EXPECT_EQ(AssertText(boxes, 1), Report("Different datatypes!", kSameTypeCondition));
    EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST(RasterResize, SamplesTheNearestVoxelWithPaddedOrPackedRows)
{
    Raster src = Random(Raster::RGB8, glm::ivec3(5, 3, 2), 13);
    const glm::ivec3 size(3, 7, 4);
    const Raster padded = src.Resize(size);
    const Raster packed = src.Resize(size, false);
    EXPECT_EQ(padded.GetSize(), size);
    EXPECT_EQ(packed.GetDataSize(), padded.GetDataSize());
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const glm::ivec3 s(Nearest(5, 3, x), Nearest(3, 7, y), Nearest(2, 4, z));
                EXPECT_TRUE(SameVoxel(padded, {x, y, z}, src, s));
            }

    // Unaligned: rows 9 bytes apart at the start of the buffer, the rest zero,
    // and the source read with its tight stride too.
    const uint64_t tight = 9;
    for (int row = 0; row < size.y * size.z; ++row)
    {
        const int y = row % size.y, z = row / size.y;
        const int sy = Nearest(3, 7, y), sz = Nearest(2, 4, z);
        for (int x = 0; x < size.x; ++x)
        {
            const uint8_t* got = packed.GetData() + row * tight + 3 * x;
            const uint8_t* want =
                src.GetData() + (sz * 3 + sy) * 15 + 3 * Nearest(5, 3, x); // tight 15
            EXPECT_EQ(std::memcmp(got, want, 3), 0) << row << "," << x;
        }
    }
    for (uint64_t b = tight * size.y * size.z; b < packed.GetDataSize(); ++b)
    {
        EXPECT_EQ(packed.GetData()[b], 0);
    }
}

TEST(RasterResize, NoSlicesGiveAnEmptyRaster)
{
    Raster src = Random(Raster::R8, glm::ivec3(4, 4, 4), 14);
    for (int z : {0, -2})
    {
        const Raster r = src.Resize(glm::ivec3(4, 4, z));
        EXPECT_EQ(r.GetSize(), glm::ivec3(4, 4, z));
        EXPECT_EQ(r.GetDataSize(), 0u);
    }
}

TEST(RasterMirrorY, ReversesTheRowsOfEverySlice)
{
    Raster src = Random(Raster::RGB16, glm::ivec3(3, 4, 2), 15);
    const Raster m = src.MirrorY();
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x)
            {
                EXPECT_TRUE(SameVoxel(m, {x, 3 - y, z}, src, {x, y, z}));
            }
}
