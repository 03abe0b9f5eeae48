#include "BossDBFixture.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "foundation/voxels/readers/shared/ReaderExpectations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace BossDBTest;
using Strings = std::vector<std::string>;

namespace
{
class BossDBRead : public BossDBFixture
{
protected:
    // Every voxel of `raster` (channel c) is the service's voxel of `channel` at
    // `frameOffset` + its position, or 0 outside [inside, inside + insideSize).
    static void ExpectVoxels(const Raster& raster, const std::string& channel, uint32_t mask,
                             glm::ivec3 frameOffset, int c = 0, glm::ivec3 inside = glm::ivec3(0),
                             glm::ivec3 insideSize = glm::ivec3(1 << 30))
    {
        // Positions counted from `inside`, so that the image is the inside box.
        ReaderTest::ExpectBoxVoxels(
            raster, -inside, insideSize, 1,
            [&](glm::ivec3 p, int)
            {
                const glm::ivec3 f = frameOffset + inside + p;
                return VoxelValue(channel, f.x, f.y, f.z) & mask;
            },
            [&](int x, int y, int z, int) { return RasterVoxel(raster, x, y, z, c); });
    }
};
} // namespace

TEST_F(BossDBRead, ABlockIsOneCutoutRelativeToTheBox)
{
    fake.Publish({{"em", "uint16", 0}}, DefaultFrameJson());
    BossDBReader reader;
    reader.OpenExperiment("col", "exp", "em", glm::ivec3(10, 20, 30), glm::ivec3(64, 64, 16));
    const Raster raster = reader.ReadBlock(glm::ivec3(0), glm::ivec3(64, 64, 16), 0);

    EXPECT_EQ(fake.CutoutTargets(), Strings{"/v1/cutout/col/exp/em/0/10:74/20:84/30:46/0:1/"});
    EXPECT_EQ(raster.GetDataType(), Raster::R16);
    EXPECT_EQ(raster.GetSize(), glm::ivec3(64, 64, 16));
    ExpectVoxels(raster, "em", 0xFFFF, glm::ivec3(10, 20, 30));
    EXPECT_EQ(boxes.AssertCount(), 0u);

    const HttpTest::ReceivedRequest request = fake.Requests().back();
    EXPECT_EQ(request.HeaderValues("Authorization"), Strings{"Token " + kToken});
    EXPECT_EQ(request.HeaderValues("Accept"), Strings{"application/blosc"});
}

TEST_F(BossDBRead, EveryVoxelTypeAndRowLength)
{
    struct Case
    {
        std::string datatype;
        Raster::DataType type;
        uint32_t mask;
        glm::ivec3 size; // rows of 5 voxels need padding to the raster's 4-byte rows
    };
    const std::vector<Case> cases = {
        {"uint8", Raster::R8, 0xFF, glm::ivec3(5, 3, 2)},
        {"uint8", Raster::R8, 0xFF, glm::ivec3(16, 8, 4)},
        {"uint16", Raster::R16, 0xFFFF, glm::ivec3(5, 7, 3)},
        {"uint32", Raster::R32, 0xFFFFFFFF, glm::ivec3(7, 2, 3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.datatype + " x " + std::to_string(c.size.x));
        fake.Publish({{"em", c.datatype, 2}}, DefaultFrameJson());
        BossDBReader reader;
        Open(reader);
        EXPECT_EQ(reader.GetBytesPerVoxel(), Raster::GetBytesPerVoxel(c.type));
        const Raster raster = reader.ReadBlock(glm::ivec3(3, 4, 5), c.size, 0);
        EXPECT_EQ(raster.GetDataType(), c.type);
        EXPECT_EQ(raster.GetSize(), c.size);
        ExpectVoxels(raster, "em", c.mask, glm::ivec3(13, 24, 35));
        // The channel's base resolution is the level asked for.
        EXPECT_EQ(ParseCutout(fake.CutoutTargets().back())->resolution, "2");
    }
}

TEST_F(BossDBRead, BeyondTheBoxReadsAsZeroAndIsNotRequested)
{
    fake.Publish({{"em", "uint8", 0}}, DefaultFrameJson());
    BossDBReader reader;
    reader.OpenExperiment("col", "exp", "em", glm::ivec3(10, 20, 30), glm::ivec3(40, 40, 10));

    // The last block of a conversion reaches past the box's edge.
    const Raster edge = reader.ReadBlock(glm::ivec3(32, 0, 8), glm::ivec3(16, 16, 4), 0);
    EXPECT_EQ(fake.CutoutTargets(), Strings{"/v1/cutout/col/exp/em/0/42:50/20:36/38:40/0:1/"});
    ExpectVoxels(edge, "em", 0xFF, glm::ivec3(42, 20, 38), 0, glm::ivec3(0), glm::ivec3(8, 16, 2));

    // Wholly outside: zeros, no request.
    const Raster outside = reader.ReadBlock(glm::ivec3(40, 0, 0), glm::ivec3(8), 0);
    EXPECT_EQ(fake.CutoutTargets().size(), 1u);
    ExpectVoxels(outside, "em", 0xFF, glm::ivec3(0), 0, glm::ivec3(0), glm::ivec3(0));
}

TEST_F(BossDBRead, ABoxBeyondTheFrameIsReportedAndStillRead)
{
    fake.Publish({{"em", "uint8", 0}}, DefaultFrameJson()); // frame 200 x 150 x 60
    BossDBReader reader;
    reader.OpenExperiment("col", "exp", "em", glm::ivec3(190, 0, 0), glm::ivec3(20, 10, 10));
    const Raster raster = reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0);
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("Invalid dimensions."), std::string::npos);
    EXPECT_NE(
        boxes.Shown()[0].text.find("glm::all(glm::lessThanEqual(m_offset + m_size, m_totalSize))"),
        std::string::npos);
    ExpectVoxels(raster, "em", 0xFF, glm::ivec3(190, 0, 0));
}

TEST_F(BossDBRead, IncludedChannelsAreReadSideBySide)
{
    fake.Publish(
        {{"em", "uint16", 0}, {"ids", "uint64", 0}, {"seg", "uint16", 1}, {"raw8", "uint8", 0}},
        DefaultFrameJson());
    BossDBReader reader;
    Open(reader, "em");
    ASSERT_EQ(reader.GetChannelNames(), (Strings{"em", "seg", "raw8"}));

    reader.SetIncludedChannels({0, 0});
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::TwoChannels);
    Raster two = reader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 5, 4), 0);
    EXPECT_EQ(two.GetDataType(), Raster::RG16);
    ExpectVoxels(two, "em", 0xFFFF, glm::ivec3(10, 20, 30), 0);
    ExpectVoxels(two, "em", 0xFFFF, glm::ivec3(10, 20, 30), 1);

    // Indices name the kept channels; each is fetched at its own base resolution.
    reader.SetIncludedChannels({1, 0});
    const size_t before = fake.CutoutTargets().size();
    two = reader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 5, 4), 0);
    ExpectVoxels(two, "seg", 0xFFFF, glm::ivec3(10, 20, 30), 0);
    ExpectVoxels(two, "em", 0xFFFF, glm::ivec3(10, 20, 30), 1);
    const Strings targets = fake.CutoutTargets();
    ASSERT_EQ(targets.size(), before + 2);
    EXPECT_EQ(targets[before], "/v1/cutout/col/exp/seg/1/10:16/20:25/30:34/0:1/");
    EXPECT_EQ(targets[before + 1], "/v1/cutout/col/exp/em/0/10:16/20:25/30:34/0:1/");

    // Four at most; more give the default raster without a request.
    reader.SetIncludedChannels({0, 0, 0, 0, 0});
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::FourChannels);
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    reader.SetIncludedChannels({0, 0, 1, 0});
    EXPECT_EQ(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).GetDataType(), Raster::RGBA16);

    // Refused: an index past the kept channels, and a channel of another voxel type.
    const size_t count = fake.CutoutTargets().size();
    reader.SetIncludedChannels({0, 3});
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_TRUE(log.Contains("out of range"));
    reader.SetIncludedChannels({0, 2});
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_TRUE(log.Contains("does not have the reader's voxel type"));
    reader.SetIncludedChannels({-1});
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    reader.SetIncludedChannels({});
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_EQ(fake.CutoutTargets().size(), count);

    // Opening again reads one channel, the first listed.
    reader.SetIncludedChannels({1, 0});
    Open(reader, "em");
    const Raster one = reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0);
    EXPECT_EQ(one.GetDataType(), Raster::R16);
    ExpectVoxels(one, "seg", 0xFFFF, glm::ivec3(10, 20, 30));
}

TEST_F(BossDBRead, TheOpenedChannelIsReadWhateverItsPlace)
{
    fake.Publish({{"a", "uint8", 0}, {"b", "uint8", 3}}, DefaultFrameJson());
    BossDBReader reader;
    Open(reader, "b");
    const Raster raster = reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0);
    ExpectVoxels(raster, "b", 0xFF, glm::ivec3(10, 20, 30));
    EXPECT_EQ(fake.CutoutTargets(), Strings{"/v1/cutout/col/exp/b/3/10:14/20:24/30:34/0:1/"});

    // A channel the experiment does not list cannot be read.
    Open(reader, "zzz");
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_TRUE(log.Contains("is not a readable channel"));
    EXPECT_EQ(fake.CutoutTargets().size(), 1u);
}

TEST_F(BossDBRead, InvalidReadsAreRefused)
{
    fake.Publish({{"em", "uint8", 0}}, DefaultFrameJson());
    BossDBReader reader;
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid()); // nothing open
    Open(reader);
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(0, 4, 4), 0).Valid());
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), -1).Valid());
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(2000000000, 2000000000, 4), 0).Valid());
    EXPECT_TRUE(log.Contains("is too large"));
    // Far offsets do not wrap around.
    const Raster far = reader.ReadBlock(glm::ivec3(2147483600, 0, 0), glm::ivec3(4), 0);
    ExpectVoxels(far, "em", 0xFF, glm::ivec3(0), 0, glm::ivec3(0), glm::ivec3(0));
    EXPECT_TRUE(fake.CutoutTargets().empty());
}

TEST_F(BossDBRead, CopiesAndProvidersReadTheSame)
{
    fake.Publish({{"em", "uint8", 0}}, DefaultFrameJson());
    auto reader = std::make_shared<BossDBReader>();
    Open(*reader);
    reader->SetIncludedChannels({0});

    BossDBReader copy(*reader);
    EXPECT_EQ(copy.GetIncludedChannels(), std::vector<int>{0});
    EXPECT_EQ(copy.GetSize(), reader->GetSize());
    EXPECT_EQ(copy.GetVoxelUnit(), "nm");
    EXPECT_EQ(copy.GetVoxelDimensions(), glm::vec3(4.0f, 4.0f, 40.0f));
    ExpectVoxels(copy.ReadBlock(glm::ivec3(1, 2, 3), glm::ivec3(5), 0), "em", 0xFF,
                 glm::ivec3(11, 22, 33));

    BossDBReader assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetTotalSize(), glm::ivec3(200, 150, 60));

    DataProvider provider(reader);
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(4.0f, 4.0f, 40.0f));
    ExpectVoxels(provider.ReadBlock(glm::ivec3(0), glm::ivec3(3), 0), "em", 0xFF,
                 glm::ivec3(10, 20, 30));
}

TEST_F(BossDBRead, ReadsFromSeveralThreadsAtOnce)
{
    fake.Publish({{"em", "uint16", 0}}, DefaultFrameJson());
    BossDBReader reader;
    Open(reader);
    std::vector<Raster> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&, i] {
                results[size_t(i)] =
                    reader.ReadBlock(glm::ivec3(i * 8, 0, 0), glm::ivec3(8, 8, 4), 0);
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 8; ++i)
        ExpectVoxels(results[size_t(i)], "em", 0xFFFF, glm::ivec3(10 + i * 8, 20, 30));
}
