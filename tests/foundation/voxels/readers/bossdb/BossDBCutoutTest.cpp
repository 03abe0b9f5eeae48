#include "foundation/voxels/readers/bossdb/detail/BossDBCutout.h"
#include "FakeBossDB.h"
#include "foundation/voxels/readers/bossdb/detail/BossDBJson.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <blosc.h>
#include <climits>
#include <cstring>

using namespace BossDBDetail;
using namespace BossDBTest;

TEST(BossDBCutout, PackedRowsArePaddedToTheRastersStride)
{
    // 3 voxels of 8 bits: 3-byte rows in the answer, 4-byte rows in the raster.
    const glm::ivec3 size(3, 2, 2);
    const std::string raw = BoxBytes("c", 1, glm::ivec3(0), size);
    const std::string body = Blosc(raw, 1);
    const Ve::Result<Raster> decoded = DecodeCutout(body.data(), body.size(), Raster::R8, size);
    ASSERT_TRUE(decoded) << decoded.Reason();
    const Raster& raster = *decoded;
    ASSERT_TRUE(raster.Valid());
    EXPECT_EQ(raster.GetDataSize(), 16u);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
        {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(RasterVoxel(raster, x, y, z), VoxelValue("c", x, y, z) & 0xFF);
            EXPECT_EQ(raster.GetScanLinePtr(y, z, true)[3], 0); // padding stays 0
        }
}

TEST(BossDBCutout, SizesThatCannotBeOneCutout)
{
    EXPECT_EQ(CutoutBytes(Raster::R16, glm::ivec3(2, 3, 4)), 48u);
    EXPECT_EQ(CutoutBytes(Raster::R16, glm::ivec3(0, 3, 4)), 0u);
    EXPECT_EQ(CutoutBytes(Raster::R16, glm::ivec3(-2, 3, 4)), 0u);
    EXPECT_EQ(CutoutBytes(Raster::DataType(-1), glm::ivec3(2, 3, 4)), 0u);
    EXPECT_EQ(CutoutBytes(Raster::R32, glm::ivec3(INT_MAX, INT_MAX, INT_MAX)), 0u);
    EXPECT_EQ(CutoutBytes(Raster::R8, glm::ivec3(1024, 1024, 2048)), 0u); // 2 GiB
    const Ve::Result<Raster> nothing = DecodeCutout(nullptr, 0, Raster::R8, glm::ivec3(1));
    EXPECT_FALSE(nothing);
    EXPECT_FALSE(nothing.Reason().empty());
}

TEST(BossDBJsonAccess, AnyValueIsReadWithoutThrowing)
{
    Json::Value value;
    Json::Reader().parse(R"({"i": 42, "neg": -7, "f": 4.7, "nf": -4.7, "big": 1e300,
                             "u": 18446744073709551615, "s": "text", "b": true,
                             "a": ["x", 3, null, {"o": 1}], "o": {"k": 1}})",
                         value);
    EXPECT_EQ(AsInteger(Member(value, "i")), 42);
    EXPECT_EQ(AsInteger(Member(value, "neg")), -7);
    EXPECT_EQ(AsInteger(Member(value, "f")), 4);
    EXPECT_EQ(AsInteger(Member(value, "nf")), -4);
    EXPECT_EQ(AsInteger(Member(value, "big")), std::nullopt);
    EXPECT_EQ(AsInteger(Member(value, "u")), std::nullopt);
    EXPECT_EQ(AsInteger(Member(value, "s")), std::nullopt);
    EXPECT_EQ(AsInteger(Member(value, "b")), std::nullopt);
    EXPECT_EQ(AsInteger(Member(value, "missing")), std::nullopt);
    EXPECT_EQ(AsString(Member(value, "s")), "text");
    EXPECT_EQ(AsString(Member(value, "i")), "42");
    EXPECT_EQ(AsString(Member(value, "o")), "");
    EXPECT_EQ(StringElements(value, "a"), (std::vector<std::string>{"x", "3", "", ""}));
    EXPECT_TRUE(StringElements(value, "o").empty());
    // Members of things that are no objects.
    EXPECT_TRUE(Member(Member(value, "a"), "x").isNull());
    EXPECT_TRUE(Member(Member(value, "s"), "x").isNull());
    EXPECT_TRUE(StringElements(Json::Value(), "a").empty());
}
