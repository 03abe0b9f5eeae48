#include "foundation/voxels/readers/common/ChannelSelection.h"
#include "foundation/voxels/readers/common/CombineChannels.h"
#include "foundation/voxels/readers/common/PlaneFiles.h"
#include "foundation/voxels/readers/common/VolumeBox.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using ReaderCommon::ChannelSelection;
using ReaderCommon::SelectChannels;

TEST(ReaderCommonChannels, SelectionFollowsTheRequestOrDefaultsToTheFirstFour)
{
    struct Case
    {
        const char* name;
        std::vector<int> requested;
        int available;
        std::vector<int> channels;
        std::vector<int> missing;
        bool cut;
        bool defaulted;
    };
    const Case cases[] = {
        {"nothing asked", {}, 6, {0, 1, 2, 3}, {}, false, true},
        {"fewer available than four", {}, 2, {0, 1}, {}, false, true},
        {"no channels at all", {}, 0, {}, {}, false, true},
        {"order kept", {3, 0, 2}, 4, {3, 0, 2}, {}, false, false},
        {"outside dropped", {-1, 1, 7}, 4, {1}, {-1, 7}, false, false},
        {"only outside: defaults", {9}, 3, {0, 1, 2}, {9}, false, true},
        {"five asked: cut after four", {0, 1, 2, 3, 4}, 8, {0, 1, 2, 3}, {}, true, false},
        // Indices after the cut are not looked at, so one missing there is not reported.
        {"missing after the cut", {0, 1, 2, 3, 4, 99}, 8, {0, 1, 2, 3}, {}, true, false},
        {"missing before the cut", {99, 0, 1, 2, 3, 4}, 8, {0, 1, 2, 3}, {99}, true, false},
        {"four with a missing one: no cut", {0, 99, 1, 2, 3}, 4, {0, 1, 2, 3}, {99}, false, false},
    };
    for (const Case& c : cases)
    {
        const ChannelSelection s = SelectChannels(c.requested, c.available);
        EXPECT_EQ(s.channels, c.channels) << c.name;
        EXPECT_EQ(s.missing, c.missing) << c.name;
        EXPECT_EQ(s.cut, c.cut) << c.name;
        EXPECT_EQ(s.defaulted, c.defaulted) << c.name;
    }
}

TEST(ReaderCommonBox, ClipKeepsThePartInsideTheImage)
{
    const glm::ivec3 image(10, 8, 4);
    glm::ivec3 lo(-1), count(-1);
    ASSERT_TRUE(
        ReaderCommon::ClipBox(glm::ivec3(-3, 5, 1), glm::ivec3(5, 10, 2), image, lo, count));
    EXPECT_EQ(lo, glm::ivec3(0, 5, 1));
    EXPECT_EQ(count, glm::ivec3(2, 3, 2));

    // Touching the image only at its edge, or far outside it, gives nothing.
    EXPECT_FALSE(
        ReaderCommon::ClipBox(glm::ivec3(10, 0, 0), glm::ivec3(3, 1, 1), image, lo, count));
    EXPECT_FALSE(
        ReaderCommon::ClipBox(glm::ivec3(0, 0, -5), glm::ivec3(1, 1, 5), image, lo, count));
    // Sums beyond the range of int do not wrap into the image.
    EXPECT_FALSE(ReaderCommon::ClipBox(glm::ivec3(0x7fffffff, 0, 0), glm::ivec3(0x7fffffff, 1, 1),
                                       image, lo, count));
    EXPECT_FALSE(ReaderCommon::ClipBox(glm::ivec3(-0x7fffffff, 0, 0), glm::ivec3(0x7fffffff, 1, 1),
                                       image, lo, count));
}

TEST(ReaderCommonBox, RequestsOutsideTheVolumeAreRefusedAndLogged)
{
    VeTest::LogCapture log;
    EXPECT_TRUE(ReaderCommon::AcceptBoxRequest("HDF5", "file", glm::ivec3(1, 1, 1), 1, 2, 2, 3));
    EXPECT_TRUE(log.Text().empty());

    EXPECT_FALSE(ReaderCommon::AcceptBoxRequest("HDF5", "file", glm::ivec3(4, 0, 1), 0, 0, 1, 1));
    EXPECT_TRUE(log.Contains("HDF5 read of 4 x 0 x 1 voxels refused: the size must be positive."));
    EXPECT_FALSE(ReaderCommon::AcceptBoxRequest("Zarr", "store", glm::ivec3(1, 1, 1), 2, 0, 2, 1));
    EXPECT_TRUE(log.Contains(
        "Zarr read of frame 2 at level 0 refused: the store has 2 frames and 1 levels."));
    EXPECT_FALSE(ReaderCommon::AcceptBoxRequest("Zarr", "store", glm::ivec3(1, 1, 1), 0, -1, 2, 1));
    EXPECT_TRUE(log.Contains("File:"));
}

TEST(ReaderCommonPlanes, WholePlanesInsideTheStackOnly)
{
    const glm::ivec3 stack(6, 5, 4);
    EXPECT_TRUE(ReaderCommon::IsWholePlanes(glm::ivec3(0, 0, 0), stack, stack));
    EXPECT_TRUE(ReaderCommon::IsWholePlanes(glm::ivec3(0, 0, 3), glm::ivec3(6, 5, 1), stack));
    EXPECT_FALSE(ReaderCommon::IsWholePlanes(glm::ivec3(0, 0, 3), glm::ivec3(6, 5, 2), stack));
    EXPECT_FALSE(ReaderCommon::IsWholePlanes(glm::ivec3(0, 0, -1), glm::ivec3(6, 5, 1), stack));
    EXPECT_FALSE(ReaderCommon::IsWholePlanes(glm::ivec3(1, 0, 0), glm::ivec3(5, 5, 1), stack));
    EXPECT_FALSE(ReaderCommon::IsWholePlanes(glm::ivec3(0, 0, 0), glm::ivec3(6, 4, 1), stack));
    EXPECT_FALSE(ReaderCommon::IsWholePlanes(glm::ivec3(0, 0, 0), glm::ivec3(6, 5, 0), stack));
}

TEST(ReaderCommonPlanes, EachPlaneComesFromItsFile)
{
    const std::vector<std::string> files = {"a", "b", "c", "d"};
    std::vector<std::string> seen;
    const Raster out = ReaderCommon::ReadPlaneFiles(
        files, "TEST", Raster::R8, glm::ivec3(0, 0, 1), glm::ivec3(2, 1, 2),
        [&](const std::string& path, Raster& raster, int z)
        {
            seen.push_back(path);
            raster.GetScanLinePtr(0, z, true)[0] = uint8_t(path[0]);
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "c"}));
    ASSERT_TRUE(out.Valid());
    EXPECT_EQ(out.GetSize(), glm::ivec3(2, 1, 2));
    EXPECT_EQ(out.GetScanLinePtr(0, 0, true)[0], 'b');
    EXPECT_EQ(out.GetScanLinePtr(0, 1, true)[0], 'c');
}

TEST(ReaderCommonPlanes, StackChecksNameTheFiles)
{
    VeTest::LogCapture log;
    EXPECT_FALSE(ReaderCommon::FilesGiven({}, "JPEG"));
    EXPECT_TRUE(log.Contains("No JPEG files were given."));
    const std::vector<std::string> files = {"first.png"};
    EXPECT_TRUE(ReaderCommon::StackFits(files, "PNG", 100, 100, 300 * 100));
    EXPECT_FALSE(ReaderCommon::StackFits(files, "PNG", 0x80000000u, 1, 1));
    EXPECT_FALSE(ReaderCommon::StackFits(files, "PNG", 1, 1, ~uint64_t(0)));
    EXPECT_TRUE(log.Contains("Failed to open PNG file first.png: its picture of 1 x 1 pixels is "
                             "larger than the memory of this computer"));
}

TEST(ReaderCommonChannels, CombineMakesOneRasterOfOneToFour)
{
    std::vector<Raster> parts;
    EXPECT_FALSE(ReaderCommon::CombineChannels(parts).Valid());
    for (int c = 0; c < 5; ++c)
    {
        Raster part = Raster::ConstructEmpty(Raster::R8, glm::ivec3(1, 1, 1));
        part.GetScanLinePtr(0, 0, true)[0] = uint8_t(10 + c);
        parts.push_back(part);
        const Raster combined = ReaderCommon::CombineChannels(parts);
        if (parts.size() > ReaderCommon::kMaxDeliveredChannels)
        {
            EXPECT_FALSE(combined.Valid());
            continue;
        }
        ASSERT_TRUE(combined.Valid()) << parts.size();
        ASSERT_EQ(combined.GetBytesPerVoxel(), parts.size());
        for (size_t k = 0; k < parts.size(); ++k)
        {
            EXPECT_EQ(combined.GetScanLinePtr(0, 0, true)[k], uint8_t(10 + k)) << parts.size();
        }
    }
}
} // namespace
