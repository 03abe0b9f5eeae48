#include "foundation/voxels/readers/projectextractor/ProjectExtractorReader.h"
#include "../../projectblocks/KnownPyramid.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using KnownPyramid::Difference;
using KnownPyramid::Expected;

namespace
{
const glm::ivec3 kBlock(8, 12, 4);
const int kHeight = 2;
const glm::ivec3 kExtent = kBlock * (1 << kHeight);

// One channel of the known volume at full resolution.
Raster ExpectedChannel(Raster::DataType type, int channel, int frame, const glm::ivec3& offset,
                       const glm::ivec3& size)
{
    return Expected(type, frame, kHeight, offset, size, kExtent).ExtractChannel(channel);
}
} // namespace

TEST(ProjectExtractorReader, DescribesTheProject)
{
    VeTest::TempDir dir;
    ProjectIO::Project project =
        KnownPyramid::Build(dir.Path(), "p", Raster::RGB16, kBlock, 3, kHeight);
    ProjectExtractorReader reader(project);
    EXPECT_EQ(reader.GetSize(), kExtent); // no image size recorded: the whole tree
    EXPECT_EQ(reader.GetFrameCount(), 3);
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::ThreeChannels);
    EXPECT_TRUE(reader.HasSupportOfArbitraryReads());
    EXPECT_EQ(reader.GetBytesPerVoxel(), 6u);
    EXPECT_EQ(reader.GetResolutionLayersCount(), 1);
    EXPECT_TRUE(reader.GetIncludedChannels().empty());

    project.SetUnpaddedImageDimensions(glm::ivec3(30, 41, 13));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(30, 41, 13));

    ProjectExtractorReader closed{ProjectIO::Project()};
    EXPECT_EQ(closed.GetSize(), glm::ivec3(0));
    EXPECT_EQ(closed.GetFrameCount(), 0);
    EXPECT_EQ(closed.GetChannelsCount(), 0);
}

TEST(ProjectExtractorReader, ReadsBoxesOfTheFullResolution)
{
    VeTest::TempDir dir;
    VeTest::MessageBoxScript boxes;
    for (Raster::DataType type : {Raster::R8, Raster::RG16, Raster::RF})
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        ProjectIO::Project project = KnownPyramid::Build(
            dir.Path(), "p" + std::to_string(int(type)), type, kBlock, 2, kHeight);
#pragma GCC diagnostic pop
        project.SetUnpaddedImageDimensions(glm::ivec3(29, 40, 13));
        const DataProvider provider(std::make_shared<ProjectExtractorReader>(project));
        struct Box
        {
            glm::ivec3 offset, size;
        } cases[] = {
            {glm::ivec3(0), kExtent},                       // the whole tree
            {glm::ivec3(5, 9, 1), glm::ivec3(6, 7, 2)},     // across four blocks
            {glm::ivec3(7, 11, 3), glm::ivec3(18, 26, 10)}, // across many
            {glm::ivec3(26, 38, 11), glm::ivec3(9, 13, 8)}, // padding and beyond the tree
            {glm::ivec3(-3, -4, -5), glm::ivec3(5, 6, 7)},  // before the volume
            {glm::ivec3(1000, 0, 0), glm::ivec3(3, 3, 3)},  // far outside
            {glm::ivec3(3, 2, 9), glm::ivec3(13, 1, 1)},    // one row
        };
        for (int frame = 0; frame < 2; ++frame)
            for (const Box& box : cases)
            {
                DataProvider copy = provider;
                const Raster read = copy.ReadBlock(box.offset, box.size, frame);
                EXPECT_EQ(
                    Difference(read, Expected(type, frame, kHeight, box.offset, box.size, kExtent)),
                    "")
                    << type << " frame " << frame << " at " << box.offset.x << ", " << box.offset.y
                    << ", " << box.offset.z;
            }
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(ProjectExtractorReader, IncludedChannels)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    ProjectIO::Project project =
        KnownPyramid::Build(dir.Path(), "p", Raster::RGB8, kBlock, 1, kHeight);
    auto reader = std::make_shared<ProjectExtractorReader>(project);
    DataProvider provider(reader);
    DataProvider other = provider;
    const glm::ivec3 offset(6, 10, 2), size(5, 4, 3);

    // A choice made through one provider is seen through every copy.
    other.SetIncludedChannels({2, 0});
    EXPECT_EQ(provider.GetIncludedChannels(), (std::vector<int>{2, 0}));
    EXPECT_EQ(provider.GetChannelsCount(), ProjectIO::TwoChannels);
    EXPECT_EQ(provider.GetBytesPerVoxel(), 2u);
    Raster read = provider.ReadBlock(offset, size, 0);
    ASSERT_EQ(read.GetDataType(), Raster::RG8);
    EXPECT_EQ(Difference(read.ExtractChannel(0), ExpectedChannel(Raster::RGB8, 2, 0, offset, size)),
              "");
    EXPECT_EQ(Difference(read.ExtractChannel(1), ExpectedChannel(Raster::RGB8, 0, 0, offset, size)),
              "");

    provider.SetIncludedChannels({1});
    read = provider.ReadBlock(offset, size, 0);
    EXPECT_EQ(Difference(read, ExpectedChannel(Raster::RGB8, 1, 0, offset, size)), "");

    // Channels the project does not have are left out, with a warning.
    log.Clear();
    provider.SetIncludedChannels({5, -1, 1});
    EXPECT_TRUE(log.Contains("The project has no channel 5 (it has 3): left out."));
    EXPECT_TRUE(log.Contains("The project has no channel -1"));
    EXPECT_EQ(provider.GetIncludedChannels(), (std::vector<int>{5, -1, 1}));
    EXPECT_EQ(provider.GetChannelsCount(), ProjectIO::SingleChannel);
    EXPECT_EQ(Difference(provider.ReadBlock(offset, size, 0),
                         ExpectedChannel(Raster::RGB8, 1, 0, offset, size)),
              "");

    // At most four channels; a repeated channel is delivered twice.
    log.Clear();
    provider.SetIncludedChannels({0, 0, 1, 2, 2});
    EXPECT_TRUE(log.Contains("More than 4 project channels chosen"));
    EXPECT_EQ(provider.GetChannelsCount(), ProjectIO::FourChannels);
    read = provider.ReadBlock(offset, size, 0);
    ASSERT_EQ(read.GetDataType(), Raster::RGBA8);
    const int order[4] = {0, 0, 1, 2};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(Difference(read.ExtractChannel(c),
                             ExpectedChannel(Raster::RGB8, order[c], 0, offset, size)),
                  "")
            << c;
    }

    // Nothing usable, or nothing chosen: every channel.
    for (const std::vector<int>& none : {std::vector<int>{7}, std::vector<int>{}})
    {
        provider.SetIncludedChannels(none);
        EXPECT_EQ(provider.GetChannelsCount(), ProjectIO::ThreeChannels);
        EXPECT_EQ(Difference(provider.ReadBlock(offset, size, 0),
                             Expected(Raster::RGB8, 0, kHeight, offset, size, kExtent)),
                  "");
    }
}

TEST(ProjectExtractorReader, BadRequestsAreRefused)
{
    VeTest::TempDir dir;
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    ProjectIO::Project project =
        KnownPyramid::Build(dir.Path(), "p", Raster::R16, kBlock, 2, kHeight);
    ProjectExtractorReader reader(project);
    for (const glm::ivec3& size : {glm::ivec3(0, 4, 4), glm::ivec3(4, -1, 4), glm::ivec3(4, 4, -7),
                                   glm::ivec3(std::numeric_limits<int>::min())})
    {
        log.Clear();
        const Raster r = reader.ReadBlock(glm::ivec3(0), size, 0);
        EXPECT_FALSE(r.Valid());
        EXPECT_EQ(r.GetSize(), glm::ivec3(0));
        EXPECT_TRUE(log.Contains("the size must be positive")) << size.x;
    }
    for (int frame : {-1, 2, std::numeric_limits<int>::max()})
    {
        log.Clear();
        EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), frame).Valid());
        EXPECT_TRUE(log.Contains("Project read of frame " + std::to_string(frame) +
                                 " refused: the project has 2 frames."));
    }
    // Offsets far outside read as zeros.
    const glm::ivec3 far(std::numeric_limits<int>::max() - 2);
    EXPECT_EQ(Difference(reader.ReadBlock(far, glm::ivec3(4), 1),
                         Raster::ConstructEmpty(Raster::R16, glm::ivec3(4))),
              "");
    EXPECT_EQ(
        Difference(reader.ReadBlock(glm::ivec3(std::numeric_limits<int>::min()), glm::ivec3(4), 1),
                   Raster::ConstructEmpty(Raster::R16, glm::ivec3(4))),
        "");

    ProjectExtractorReader closed{ProjectIO::Project()};
    EXPECT_FALSE(closed.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(ProjectExtractorReader, ReadsFromSeveralThreadsAtOnce)
{
    VeTest::TempDir dir;
    ProjectIO::Project project =
        KnownPyramid::Build(dir.Path(), "p", Raster::R8, kBlock, 2, kHeight);
    // A budget of a few blocks, so that the readers also wait for each other's memory.
    project.SetCacheSize(8 * (384 * 2 + 8));
    const DataProvider provider(std::make_shared<ProjectExtractorReader>(project));
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                DataProvider mine = provider;
                for (int i = 0; i < 12; ++i)
                {
                    const glm::ivec3 offset((t * 5 + i * 3) % 30 - 2, (i * 7) % 45 - 3, i % 14 - 1);
                    const glm::ivec3 size(9 + t, 13, 5);
                    const int frame = (t + i) % 2;
                    const std::string d =
                        Difference(mine.ReadBlock(offset, size, frame),
                                   Expected(Raster::R8, frame, kHeight, offset, size, kExtent));
                    if (!d.empty() && failures[size_t(t)].empty())
                    {
                        failures[size_t(t)] = d;
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (const std::string& failure : failures)
    {
        EXPECT_EQ(failure, "");
    }
}
