#include "RasterTestUtil.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"

#include <gtest/gtest.h>
#include <vector>

using namespace RasterTest;

namespace
{
struct TypeRow
{
    Raster::DataType type;
    ProjectIO::DataType dataType;
    int channels;
    uint64_t bytesPerVoxel;
};

const std::vector<TypeRow> kTypes = {
    {Raster::R8, ProjectIO::UINT8, 1, 1},         {Raster::R16, ProjectIO::UINT16, 1, 2},
    {Raster::R32, ProjectIO::UINT32, 1, 4},       {Raster::RG8, ProjectIO::UINT8, 2, 2},
    {Raster::RG16, ProjectIO::UINT16, 2, 4},      {Raster::RG32, ProjectIO::UINT32, 2, 8},
    {Raster::RGB8, ProjectIO::UINT8, 3, 3},       {Raster::RGB16, ProjectIO::UINT16, 3, 6},
    {Raster::RGB32, ProjectIO::UINT32, 3, 12},    {Raster::RGBA8, ProjectIO::UINT8, 4, 4},
    {Raster::RGBA16, ProjectIO::UINT16, 4, 8},    {Raster::RGBA32, ProjectIO::UINT32, 4, 16},
    {Raster::RF, ProjectIO::FLOAT, 1, 4},         {Raster::RGF, ProjectIO::FLOAT, 2, 8},
    {Raster::RGBF, ProjectIO::FLOAT, 3, 12},      {Raster::RGBAF, ProjectIO::FLOAT, 4, 16},
    {Raster::RHF, ProjectIO::HALF_FLOAT, 1, 2},   {Raster::RGHF, ProjectIO::HALF_FLOAT, 2, 4},
    {Raster::RGBHF, ProjectIO::HALF_FLOAT, 3, 6}, {Raster::RGBAHF, ProjectIO::HALF_FLOAT, 4, 8},
};
} // namespace

TEST(RasterLayout, EveryTypeHasItsValueElementTypeChannelsAndBytes)
{
    ASSERT_EQ(kTypes.size(), 20u);
    for (size_t i = 0; i < kTypes.size(); ++i)
    {
        const TypeRow& t = kTypes[i];
        SCOPED_TRACE(int(t.type));
        EXPECT_EQ(int(t.type), int(i));
        EXPECT_EQ(Raster::GetBytesPerVoxel(t.type), t.bytesPerVoxel);

        ProjectIO::DataType d;
        ProjectIO::Channels c;
        ProjectIO::RasterTypeToDataTypeAndChannel(t.type, d, c);
        EXPECT_EQ(d, t.dataType);
        EXPECT_EQ(int(c), t.channels);
        EXPECT_EQ(
            ProjectIO::DataTypeAndChannelToRasterType(t.dataType, ProjectIO::Channels(t.channels)),
            t.type);

        // Width 3 makes the tight row a non-multiple of 4 for most types.
        const Raster r = Raster::ConstructEmpty(t.type, glm::ivec3(3, 2, 5));
        const uint64_t tight = t.bytesPerVoxel * 3;
        const uint64_t padded = (tight + 3) / 4 * 4;
        EXPECT_EQ(r.GetBytesPerVoxel(), t.bytesPerVoxel);
        EXPECT_EQ(r.GetScanLineSize(), tight);
        EXPECT_EQ(r.GetScanLineSizeAligned(), padded);
        EXPECT_EQ(r.GetDataSize(), padded * 2 * 5);
        EXPECT_EQ(r.size(), padded * 2 * 5 + 16);
        EXPECT_TRUE(r.Valid());
        EXPECT_FALSE(r.IsFileMapped());
        EXPECT_EQ(r.GetScanLinePtr(1, 3, true) - r.GetData(), int64_t(7 * padded));
        EXPECT_EQ(r.GetScanLinePtr(1, 3, false) - r.GetData(), int64_t(7 * tight));
        bool zero = true;
        for (uint64_t b = 0; b < r.GetDataSize(); ++b)
        {
            zero = zero && r.GetData()[b] == 0;
        }
        EXPECT_TRUE(zero);
    }
}

TEST(RasterLayout, ValuesThatAreNoTypeHaveNoBytesAndMapToNothing)
{
    for (int v : {-1, 20, 21, 1000})
    {
        const auto type = Raster::DataType(v);
        EXPECT_EQ(Raster::GetBytesPerVoxel(type), 0u);
        const Raster r = Raster::ConstructEmpty(type, glm::ivec3(4, 4, 4));
        EXPECT_EQ(r.GetDataSize(), 0u);
        EXPECT_FALSE(r.Valid());
        ProjectIO::DataType d;
        ProjectIO::Channels c;
        ProjectIO::RasterTypeToDataTypeAndChannel(type, d, c);
        EXPECT_EQ(int(d), -1);
        EXPECT_EQ(int(c), -1);
    }
    EXPECT_EQ(
        int(ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, ProjectIO::Channels(5))),
        -1);
    EXPECT_EQ(int(ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::DataType(7),
                                                            ProjectIO::SingleChannel)),
              -1);
}

TEST(RasterLayout, StridesOfTheDocumentedExamples)
{
    const Raster rgb = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(3, 2, 1));
    EXPECT_EQ(rgb.GetScanLineSize(), 9u);
    EXPECT_EQ(rgb.GetScanLineSizeAligned(), 12u);
    EXPECT_EQ(rgb.GetDataSize(), 24u);
    const Raster r16 = Raster::ConstructEmpty(Raster::R16, glm::ivec3(3, 1, 1));
    EXPECT_EQ(r16.GetScanLineSizeAligned(), 8u);
}

TEST(RasterLayout, DefaultRasterAndEmptySizesAreNotValid)
{
    const Raster none;
    EXPECT_FALSE(none.Valid());
    EXPECT_EQ(none.GetDataType(), Raster::R8);
    EXPECT_EQ(none.GetSize(), glm::ivec3(0));
    EXPECT_EQ(none.GetDataSize(), 0u);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_FALSE(Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 0, 4)).Valid());
    EXPECT_EQ(Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, -3, 4)).GetDataSize(), 0u);
}

TEST(RasterLayout, OctreeChildOffsets)
{
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(Raster::GetMask(i), glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    }
    EXPECT_EQ(Raster::GetMask(8), glm::ivec3(-1000));
    EXPECT_EQ(Raster::GetMask(-1), glm::ivec3(-1000));
}

TEST(RasterLayout, CopiesShareTheBufferAndConstructEmptyOfAnotherDoesNot)
{
    Raster a = Raster::ConstructEmpty(Raster::RG16, glm::ivec3(5, 3, 2));
    Raster b = a;
    Set<uint16_t>(b, 4, 2, 1, 1, 0xBEEF);
    EXPECT_EQ(Get<uint16_t>(a, 4, 2, 1, 1), 0xBEEF);

    Raster fresh = Raster::ConstructEmpty(a);
    EXPECT_EQ(fresh.GetDataType(), Raster::RG16);
    EXPECT_EQ(fresh.GetSize(), a.GetSize());
    EXPECT_EQ(fresh.GetDataSize(), a.GetDataSize());
    EXPECT_NE(fresh.GetData(), a.GetData());
    EXPECT_EQ(Get<uint16_t>(fresh, 4, 2, 1, 1), 0);

    Raster moved = std::move(b);
    EXPECT_EQ(moved.GetData(), a.GetData());

    a.SetDataType(Raster::R32);
    EXPECT_EQ(a.GetDataType(), Raster::R32);
    EXPECT_EQ(a.GetData(), moved.GetData()) << "changing the type leaves the buffer";
    EXPECT_TRUE(a.Valid()) << "RG16 and R32 have the same layout";
}

TEST(RasterLayout, ConstructFromDataAdoptsTheBufferWithoutCopying)
{
    std::shared_ptr<uint8_t[]> bytes = std::make_shared<uint8_t[]>(24);
    bytes.get()[12 + 3] = 77; // row 1, voxel 1, red
    Raster r = Raster::ConstructFromData(Raster::RGB8, glm::ivec3(3, 2, 1), bytes);
    EXPECT_EQ(r.GetData(), bytes.get());
    EXPECT_EQ(r.GetDataSize(), 24u);
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(Get<uint8_t>(r, 1, 1, 0), 77);

    // A buffer adopted with a byte size other than the padded one is not Valid.
    std::shared_ptr<uint8_t[]> tight = std::make_shared<uint8_t[]>(18);
    r.SetData(tight, 18);
    EXPECT_EQ(r.GetData(), tight.get());
    EXPECT_EQ(r.GetDataSize(), 18u);
    EXPECT_FALSE(r.Valid());
}
