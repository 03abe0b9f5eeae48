#include "foundation/voxels/readers/hdf5/HDF5Reader.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "foundation/voxels/readers/shared/ElementValues.h"
#include "foundation/voxels/readers/shared/ReaderExpectations.h"
#include "foundation/voxels/readers/shared/WrittenFixtureSuite.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ReaderTest::At;
using ReaderTest::HalfToFloat;

// Fixtures come from h5py, written once for the whole suite.
using HDF5ReaderTest = ReaderTest::WrittenFixtureSuite<HDF5Reader, "make_hdf5_fixtures.py", "h5py">;

uint16_t ImarisValue(int x, int y, int z, int t, int c, int level)
{
    return uint16_t((x * 7 + y * 131 + z * 1009 + t * 5003 + c * 20011 + level * 3) % 65536);
}

// Every voxel of a box read from imaris.ims: the formula inside the level's image,
// 0 outside it.
void ExpectImarisBox(const Raster& r, glm::ivec3 offset, glm::ivec3 levelSize, int frame,
                     const std::vector<int>& channels, int level)
{
    ReaderTest::ExpectBoxVoxels(
        r, offset, levelSize, int(channels.size()),
        [&](glm::ivec3 p, int k)
        { return ImarisValue(p.x, p.y, p.z, frame, channels[size_t(k)], level); },
        [&](int x, int y, int z, int k) { return At<uint16_t>(r, x, y, z, k); });
}

TEST_F(HDF5ReaderTest, DescribesAnImarisFile)
{
    auto reader = Open("imaris.ims");
    EXPECT_EQ(reader->GetSize(), glm::ivec3(37, 29, 11));
    EXPECT_EQ(reader->GetFrameCount(), 2);
    EXPECT_EQ(reader->GetResolutionLayersCount(), 2);
    EXPECT_EQ(reader->GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::ThreeChannels);
    EXPECT_EQ(reader->GetBytesPerVoxel(), 6u);
    EXPECT_TRUE(reader->HasSupportOfArbitraryReads());
    EXPECT_EQ(reader->GetNativeHDF5Reader(), reader.get());
    EXPECT_EQ(reader->GetChannelNames(), (std::vector<std::string>{"Dye 0", "Dye 1", "Dye 2"}));
    const glm::vec3 voxel = reader->GetVoxelDimensions();
    EXPECT_NEAR(voxel.x, 0.25f, 1e-6f);
    EXPECT_NEAR(voxel.y, 0.5f, 1e-6f);
    EXPECT_NEAR(voxel.z, 2.0f, 1e-6f);
    EXPECT_EQ(reader->GetVoxelUnit(), "\xCE\xBCm");

    // The file's own histogram records, per delivered channel.
    EXPECT_EQ(reader->GetDataRangeUsage(1), glm::vec2(11.0f, 1001.5f));
    const std::vector<uint64_t> counts = reader->GetCounts(2);
    ASSERT_EQ(counts.size(), 256u);
    EXPECT_EQ(counts[10], 30u);
    EXPECT_TRUE(reader->GetCounts(3).empty());
    EXPECT_EQ(reader->GetDataRangeUsage(-1), glm::vec2(0.0f, 0.0f));

    // Filament graphs have no known layout: an empty skeleton, and the reason.
    VeTest::LogCapture log;
    const SWCP::Graph skeleton = reader->GetSWCGraph();
    EXPECT_TRUE(skeleton.vertices.empty() && skeleton.edges.empty() && skeleton.rootIDs.empty());
    EXPECT_TRUE(log.Contains("Skeletons are not read from HDF5 files"));
}

TEST_F(HDF5ReaderTest, ReadsEveryVoxelOfEveryFrameLevelAndChannel)
{
    auto reader = Open("imaris.ims");
    const std::vector<int> all = {0, 1, 2};
    for (int frame = 0; frame < 2; ++frame)
    {
        // Level 0 through the three-argument form, level 1 through the four-argument one.
        ExpectImarisBox(reader->ReadBlock(glm::ivec3(0), glm::ivec3(37, 29, 11), frame),
                        glm::ivec3(0), glm::ivec3(37, 29, 11), frame, all, 0);
        ExpectImarisBox(reader->ReadBlock(glm::ivec3(0), glm::ivec3(19, 15, 6), frame, 1),
                        glm::ivec3(0), glm::ivec3(19, 15, 6), frame, all, 1);
    }
}

TEST_F(HDF5ReaderTest, BoxesReachingBeyondTheImageReadZeroOutside)
{
    auto reader = Open("imaris.ims");
    const std::vector<int> all = {0, 1, 2};
    struct Case
    {
        glm::ivec3 offset, size;
        int level;
    };
    const Case cases[] = {
        {{-3, -2, -1}, {8, 7, 4}, 0},   // before the origin
        {{30, 20, 8}, {16, 16, 8}, 0},  // past the far corner, into the padding
        {{5, 3, 2}, {1, 1, 1}, 0},      // one voxel
        {{36, 28, 10}, {3, 3, 3}, 0},   // the last voxel and beyond
        {{40, 0, 0}, {4, 4, 4}, 0},     // wholly outside
        {{-4, -4, -4}, {32, 32, 16}, 1} // level 1, all around
    };
    for (const Case& c : cases)
    {
        const glm::ivec3 levelSize = c.level == 0 ? glm::ivec3(37, 29, 11) : glm::ivec3(19, 15, 6);
        const Raster r = reader->ReadBlock(c.offset, c.size, 1, c.level);
        EXPECT_EQ(r.GetSize(), c.size);
        ExpectImarisBox(r, c.offset, levelSize, 1, all, c.level);
    }

    // Through a provider, levels go by ReadBlockAtResolution.
    DataProvider provider(reader);
    ExpectImarisBox(provider.ReadBlockAtResolution(glm::ivec3(2, 2, 1), glm::ivec3(9, 5, 3), 0, 1),
                    glm::ivec3(2, 2, 1), glm::ivec3(19, 15, 6), 0, all, 1);
    EXPECT_EQ(provider.GetNativeHDF5Reader(), reader.get());
}

TEST_F(HDF5ReaderTest, IncludedChannelsChooseAndOrderTheDeliveredChannels)
{
    auto reader = Open("imaris_attrs.ims");
    // Numeric and variable-length string attributes give the size as well.
    EXPECT_EQ(reader->GetSize(), glm::ivec3(20, 18, 5));
    // Five channels in the file, four delivered by default.
    EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::FourChannels);
    EXPECT_EQ(reader->GetIncludedChannels(), (std::vector<int>{0, 1, 2, 3}));

    VeTest::LogCapture log;
    reader->SetIncludedChannels({4, 9, 1, -1});
    EXPECT_TRUE(log.Contains("channel 9 does not exist"));
    EXPECT_EQ(reader->GetIncludedChannels(), (std::vector<int>{4, 1}));
    EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::TwoChannels);
    EXPECT_EQ(reader->GetChannelNames(), (std::vector<std::string>{"Dye 4", "Dye 1"}));
    const glm::ivec3 size(20, 18, 5);
    const Raster r = reader->ReadBlock(glm::ivec3(0), size, 0);
    EXPECT_EQ(r.GetDataType(), Raster::RG16);
    ExpectImarisBox(r, glm::ivec3(0), size, 0, {4, 1}, 0);
    EXPECT_EQ(reader->GetDataRangeUsage(0), glm::vec2(14.0f, 1004.5f));

    reader->SetIncludedChannels({0, 1, 2, 3, 4});
    EXPECT_EQ(reader->GetIncludedChannels(), (std::vector<int>{0, 1, 2, 3}));
    reader->SetIncludedChannels({});
    EXPECT_EQ(reader->GetIncludedChannels(), (std::vector<int>{0, 1, 2, 3}));

    // A choice made before opening applies to the file opened.
    HDF5Reader early;
    early.SetIncludedChannels({3});
    early.OpenFile(File("imaris_attrs.ims"));
    ExpectImarisBox(early.ReadBlock(glm::ivec3(1, 2, 3), glm::ivec3(4, 4, 2), 0),
                    glm::ivec3(1, 2, 3), size, 0, {3}, 0);
}

TEST_F(HDF5ReaderTest, ReadsPlainDatasetsOfEveryVoxelType)
{
    {
        // The first dataset in name order of two to five dimensions: /b/volume.
        auto reader = Open("plain_float.h5");
        EXPECT_EQ(reader->GetSize(), glm::ivec3(4, 5, 6));
        EXPECT_EQ(reader->GetDataType(), ProjectIO::FLOAT);
        EXPECT_EQ(reader->GetFrameCount(), 1);
        EXPECT_EQ(reader->GetResolutionLayersCount(), 1);
        EXPECT_EQ(reader->GetVoxelDimensions(), glm::vec3(1.0f));
        EXPECT_EQ(reader->GetVoxelUnit(), "");
        EXPECT_EQ(reader->GetChannelNames(), (std::vector<std::string>{"Channel 1"}));
        const Raster r = reader->ReadBlock(glm::ivec3(0), glm::ivec3(4, 5, 6), 0);
        for (int z = 0; z < 6; ++z)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 4; ++x)
                    ASSERT_EQ(At<float>(r, x, y, z), x * 0.5f + y * 10.25f - z * 100.0f);
    }
    {
        // (t, c, z, y, x), big-endian signed 16-bit: shifted by 32768, order kept.
        auto reader = Open("plain_int16_5d.h5");
        EXPECT_EQ(reader->GetSize(), glm::ivec3(7, 6, 5));
        EXPECT_EQ(reader->GetFrameCount(), 2);
        EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::TwoChannels);
        EXPECT_EQ(reader->GetDataType(), ProjectIO::UINT16);
        for (int t = 0; t < 2; ++t)
        {
            const Raster r = reader->ReadBlock(glm::ivec3(-1, 0, 0), glm::ivec3(8, 6, 5), t);
            for (int z = 0; z < 5; ++z)
                for (int y = 0; y < 6; ++y)
                {
                    EXPECT_EQ(At<uint16_t>(r, 0, y, z, 1), 0); // outside stays 0, not shifted
                    for (int x = 0; x < 7; ++x)
                        for (int c = 0; c < 2; ++c)
                        {
                            const int v = x * 3 + y * 50 + z * 700 - t * 16000 - c * 9000;
                            ASSERT_EQ(At<uint16_t>(r, x + 1, y, z, c), uint16_t(v + 32768));
                        }
                }
        }
    }
    {
        auto reader = Open("plain_f16.h5");
        EXPECT_EQ(reader->GetDataType(), ProjectIO::HALF_FLOAT);
        const Raster r = reader->ReadBlock(glm::ivec3(0), glm::ivec3(5, 4, 3), 0);
        EXPECT_EQ(r.GetDataType(), Raster::RHF);
        // Every value here is exact in half precision.
        for (int z = 0; z < 3; ++z)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x)
                    ASSERT_EQ(HalfToFloat(At<uint16_t>(r, x, y, z)),
                              x * 0.5f - y * 2.0f + z * 0.25f);
    }
    {
        // A plane of doubles, narrowed to float.
        auto reader = Open("plain_f64_2d.h5");
        EXPECT_EQ(reader->GetSize(), glm::ivec3(5, 3, 1));
        EXPECT_EQ(reader->GetDataType(), ProjectIO::FLOAT);
        const Raster r = reader->ReadBlock(glm::ivec3(0), glm::ivec3(5, 3, 1), 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(At<float>(r, x, y, 0), x * 1.5f + y * 1000.0f);
    }
    {
        // (c, z, y, x) with six channels: the chosen ones.
        auto reader = Open("plain_u32_4d.h5");
        EXPECT_EQ(reader->GetDataType(), ProjectIO::UINT32);
        reader->SetIncludedChannels({5, 2});
        const Raster r = reader->ReadBlock(glm::ivec3(0), glm::ivec3(4, 3, 2), 0);
        for (int z = 0; z < 2; ++z)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    // numpy wrapped channel 5's 5e9 to 32 bits.
                    const uint64_t v = uint64_t(x + y * 10 + z * 100);
                    ASSERT_EQ(At<uint32_t>(r, x, y, z, 0), uint32_t(5000000000ull + v));
                    ASSERT_EQ(At<uint32_t>(r, x, y, z, 1), uint32_t(2000000000ull + v));
                }
    }
}

TEST_F(HDF5ReaderTest, MincFilesGiveTheirVoxelStepsAndUnit)
{
    const std::string debian =
        "/usr/lib/python3/dist-packages/nibabel/tests/data/minc2_1_scale.mnc";
    const struct
    {
        std::string file;
        glm::ivec3 size;
        glm::vec3 voxel;
        std::string unit;
    } cases[] = {
        // nibabel's test file: 2 mm steps along every axis.
        {debian, {20, 20, 10}, {2.0f, 2.0f, 2.0f}, "mm"},
        // Axes in the order "dimorder" names them, a negative step taken as its length.
        {File("minc2_steps.mnc"), {4, 5, 6}, {0.5f, 1.25f, 2.0f}, "\xCE\xBCm"},
        // A plain HDF5 dataset says nothing of its voxels.
        {File("plain_float.h5"), {4, 5, 6}, {1.0f, 1.0f, 1.0f}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        HDF5Reader reader;
        reader.OpenFile(c.file);
        EXPECT_EQ(reader.GetSize(), c.size);
        EXPECT_EQ(reader.GetVoxelDimensions(), c.voxel);
        EXPECT_EQ(reader.GetVoxelUnit(), c.unit);
    }
}

TEST_F(HDF5ReaderTest, ChannelsBeyondTheFourthAreLeftOutWithAWarning)
{
    VeTest::LogCapture log;
    auto reader = Open("plain_u32_4d.h5"); // six channels
    EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::FourChannels);
    EXPECT_TRUE(log.Contains("The HDF5 file has 6 channels: the first 4 are read")) << log.Text();
    log.Clear();
    reader->SetIncludedChannels({5, 4});
    EXPECT_FALSE(log.Contains("W: ")) << log.Text();
}

TEST_F(HDF5ReaderTest, ChunksNeverWrittenReadAsTheFillValue)
{
    auto reader = Open("missing_chunks.h5");
    const Raster r = reader->ReadBlock(glm::ivec3(0), glm::ivec3(8, 8, 8), 0);
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(At<uint16_t>(r, x, y, z), (x < 4 && y < 4 && z < 4) ? 1000 : 7);
}

TEST_F(HDF5ReaderTest, FewWrittenChunksOfALongRowReadAsWrittenAndAsTheFillValueElsewhere)
{
    // Signed 16-bit values, delivered shifted by 32768.
    const auto expected = [](int x, int y, int z)
    {
        int v = -5;
        if (z == 1 && y >= 1 && y < 4 && x >= 100 && x < 107)
            v = (y - 1) * 7 + (x - 100);
        else if (z == 3 && y == 5 && x >= 19998)
            v = 300 + (x - 19998);
        return uint16_t(v + 32768);
    };
    auto reader = Open("few_tiny_chunks.h5");
    ASSERT_EQ(reader->GetSize(), glm::ivec3(20000, 6, 4));
    // Whole planes and the whole volume cross thousands of chunks, the small box a few.
    const std::pair<glm::ivec3, glm::ivec3> boxes[] = {
        {glm::ivec3(0, 0, 1), glm::ivec3(20000, 6, 1)},
        {glm::ivec3(0, 0, 3), glm::ivec3(20000, 6, 1)},
        {glm::ivec3(0), glm::ivec3(20000, 6, 4)},
        {glm::ivec3(90, 0, 0), glm::ivec3(30, 6, 4)},
        {glm::ivec3(19990, 2, 2), glm::ivec3(20, 4, 2)}};
    for (const auto& [offset, size] : boxes)
    {
        SCOPED_TRACE(testing::Message()
                     << "box at " << offset.x << ", " << offset.y << ", " << offset.z);
        const Raster r = reader->ReadBlock(offset, size, 0);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                {
                    const glm::ivec3 p = offset + glm::ivec3(x, y, z);
                    const uint16_t want = p.x < 20000 ? expected(p.x, p.y, p.z) : uint16_t(0);
                    ASSERT_EQ(At<uint16_t>(r, x, y, z), want) << p.x << ", " << p.y << ", " << p.z;
                }
    }
}

TEST_F(HDF5ReaderTest, FilesThatCannotBeReadLeaveAnEmptyReaderWithAClearError)
{
    const char* const names[] = {"missing.ims",
                                 "empty.ims",
                                 "header_only.ims",
                                 "not_hdf5.ims",
                                 "truncated.ims",
                                 "no_volume.h5",
                                 "absurd_shape.h5",
                                 "imaris_no_channel.ims",
                                 "beyond_largest_extent.h5",
                                 "group_cycle.h5"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        VeTest::LogCapture log;
        testing::internal::CaptureStderr();
        auto reader = Open(name);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        // The library's own error stack never reaches standard error.
        EXPECT_EQ(stderrText.find("HDF5-DIAG"), std::string::npos) << stderrText;
        EXPECT_TRUE(log.Contains("Failed to open HDF5 file")) << log.Text();
        EXPECT_TRUE(log.Contains(name)) << log.Text();
        ReaderTest::ExpectEmptyVolume(*reader, glm::ivec3(4));
        EXPECT_TRUE(reader->GetChannelNames().empty());
    }

    // The reasons name what is wrong.
    VeTest::LogCapture log;
    Open("absurd_shape.h5");
    EXPECT_TRUE(log.Contains("larger than a volume can be")) << log.Text();
    log.Clear();
    // The search for a dataset stops at a cycle of groups instead of descending it.
    for (const char* name : {"no_volume.h5", "beyond_largest_extent.h5", "group_cycle.h5"})
    {
        Open(name);
        EXPECT_TRUE(log.Contains("neither the Imaris layout nor a dataset")) << log.Text();
        log.Clear();
    }
    // A volume of a type no voxel can hold: the type is named as the reason.
    Open("int64.h5");
    EXPECT_TRUE(log.Contains("the dataset /counts holds 64-bit signed integers, a type that "
                             "cannot be read"))
        << log.Text();
    log.Clear();
    Open("imaris_no_channel.ims");
    EXPECT_TRUE(log.Contains("no \"Channel 0\"")) << log.Text();
}

TEST_F(HDF5ReaderTest, OpeningAnotherFileReplacesTheFirst)
{
    auto reader = Open("imaris.ims");
    reader->OpenFile(File("plain_float.h5"));
    EXPECT_EQ(reader->GetSize(), glm::ivec3(4, 5, 6));
    EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::SingleChannel);
    VeTest::LogCapture log;
    reader->OpenFile(File("not_hdf5.ims"));
    EXPECT_EQ(reader->GetSize(), glm::ivec3(0));
    EXPECT_FALSE(reader->ReadBlock(glm::ivec3(0), glm::ivec3(1), 0).Valid());
}

TEST_F(HDF5ReaderTest, WrongSizesInTheFileAreClippedToWhatItHolds)
{
    VeTest::LogCapture log;
    auto reader = Open("imaris_wrong_sizes.ims");
    // X claims 99999999999 voxels but the data holds 5; the garbage level 1 is dropped.
    EXPECT_EQ(reader->GetSize(), glm::ivec3(5, 4, 3));
    EXPECT_EQ(reader->GetResolutionLayersCount(), 1);
    EXPECT_TRUE(log.Contains("only what it holds is read")) << log.Text();
    EXPECT_TRUE(log.Contains("level 1 is not usable")) << log.Text();

    // Channel 1's dataset holds only 2 x 2 x 2: the rest of it reads as 0.
    const Raster r = reader->ReadBlock(glm::ivec3(0), glm::ivec3(5, 4, 3), 0);
    EXPECT_EQ(r.GetDataType(), Raster::RG8);
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
            {
                ASSERT_EQ(At<uint8_t>(r, x, y, z, 0), 9);
                ASSERT_EQ(At<uint8_t>(r, x, y, z, 1), (x < 2 && y < 2 && z < 2) ? 5 : 0);
            }
}

TEST_F(HDF5ReaderTest, DamagedChunksAreReportedAndReadAsZero)
{
    auto reader = Open("garbage_chunks.h5");
    ASSERT_EQ(reader->GetSize(), glm::ivec3(8, 8, 8));
    VeTest::LogCapture log;
    testing::internal::CaptureStderr();
    // On a thread of its own: the library's printing is off on every thread.
    Raster r;
    std::thread([&] { r = reader->ReadBlock(glm::ivec3(0), glm::ivec3(8, 8, 8), 0); }).join();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find("HDF5-DIAG"), std::string::npos) << stderrText;
    EXPECT_TRUE(log.Contains("Failed to read HDF5 file")) << log.Text();
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.GetSize(), glm::ivec3(8, 8, 8));
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(At<uint16_t>(r, x, y, z), 0);

    // The undamaged first chunk alone still reads.
    const Raster first = reader->ReadBlock(glm::ivec3(0), glm::ivec3(8, 8, 4), 0);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(At<uint16_t>(first, x, y, z), x + y * 8 + z * 64);
}

TEST_F(HDF5ReaderTest, LevelsChunksAndCompletenessOfAnImarisFile)
{
    auto reader = Open("imaris.ims");
    EXPECT_TRUE(reader->IsImarisLayout());
    EXPECT_EQ(reader->GetLevelSize(0), glm::ivec3(37, 29, 11));
    EXPECT_EQ(reader->GetLevelSize(1), glm::ivec3(19, 15, 6));
    EXPECT_EQ(reader->GetLevelSize(2), glm::ivec3(0));
    EXPECT_EQ(reader->GetLevelSize(-1), glm::ivec3(0));
    // Stored as (z, y, x) = (8, 16, 16).
    EXPECT_EQ(reader->GetChunkSize(0), glm::ivec3(16, 16, 8));
    EXPECT_EQ(reader->GetChunkSize(1), glm::ivec3(16, 16, 8));
    EXPECT_EQ(reader->GetChunkSize(2), glm::ivec3(0));
    EXPECT_TRUE(reader->CheckImarisDatasets().IsOk());

    // Channel 1 holds less than the level's image.
    reader->OpenFile(File("imaris_wrong_sizes.ims"));
    const Ve::Status incomplete = reader->CheckImarisDatasets();
    EXPECT_FALSE(incomplete.IsOk());
    EXPECT_NE(incomplete.Reason().find("\"/DataSet/ResolutionLevel 0/TimePoint 0/Channel 1/Data\" "
                                       "holds 2 x 2 x 2 voxels, less than its level's image of "
                                       "5 x 4 x 3"),
              std::string::npos)
        << incomplete.Reason();

    // Plain files: not the Imaris layout; a contiguous dataset has no chunks.
    reader->OpenFile(File("plain_float.h5"));
    EXPECT_FALSE(reader->IsImarisLayout());
    EXPECT_EQ(reader->GetChunkSize(0), glm::ivec3(0));
    EXPECT_FALSE(reader->CheckImarisDatasets().IsOk());
}

TEST_F(HDF5ReaderTest, OpenAndReadBoxSayWhyInsteadOfLogging)
{
    HDF5Reader reader;
    VeTest::LogCapture log;
    const Ve::Status opened = reader.Open(File("not_hdf5.ims"));
    EXPECT_FALSE(opened.IsOk());
    EXPECT_NE(opened.Reason().find("not a readable HDF5 file"), std::string::npos);
    EXPECT_FALSE(reader.ReadBox(glm::ivec3(0), glm::ivec3(4), 0, 0).IsOk());
    EXPECT_TRUE(reader.Open(File("imaris.ims")).IsOk());
    EXPECT_FALSE(log.Contains("Failed to open")) << log.Text();

    const Ve::Result<Raster> box = reader.ReadBox(glm::ivec3(30, 20, 5), glm::ivec3(10), 1, 1);
    ASSERT_TRUE(box.IsOk()) << box.Reason();
    ExpectImarisBox(*box, glm::ivec3(30, 20, 5), glm::ivec3(19, 15, 6), 1, {0, 1, 2}, 1);
    EXPECT_FALSE(reader.ReadBox(glm::ivec3(0), glm::ivec3(4), 0, 2).IsOk());

    ASSERT_TRUE(reader.Open(File("garbage_chunks.h5")).IsOk());
    log.Clear();
    const Ve::Result<Raster> damaged = reader.ReadBox(glm::ivec3(0), glm::ivec3(8), 0, 0);
    EXPECT_FALSE(damaged.IsOk());
    EXPECT_NE(damaged.Reason().find("level 0, frame 0, channel 0"), std::string::npos)
        << damaged.Reason();
    EXPECT_FALSE(log.Contains("Failed to read")) << log.Text();
    EXPECT_TRUE(reader.ReadBox(glm::ivec3(0), glm::ivec3(8, 8, 4), 0, 0).IsOk());
}

// A box from the origin that the reader refuses for the reason given.
void ExpectBoxRefused(HDF5Reader& reader, glm::ivec3 size, const std::string& reason)
{
    const Ve::Result<Raster> box = reader.ReadBox(glm::ivec3(0), size, 0, 0);
    ASSERT_FALSE(box.IsOk());
    EXPECT_NE(box.Reason().find(reason), std::string::npos) << box.Reason();
}

TEST_F(HDF5ReaderTest, DamagedChunkIndexesShapesAndFillValuesAreRefusedBeforeAnyRead)
{
    const std::pair<const char*, const char*> cases[] = {
        {"fill_value_damaged.h5", "\"/data\" has a fill value that cannot be read"},
        {"chunk_claims_gigabytes.h5", "claims chunks of more bytes than the file holds"},
        {"chunk_index_unreadable.h5", "\"/data\" has a chunk index that cannot be read"},
        {"chunks_beyond_the_dataset.h5",
         "\"/data\" has chunks of 67117056 bytes, more than the whole dataset holds"}};
    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE(name);
        HDF5Reader reader;
        ASSERT_TRUE(reader.Open(File(name)).IsOk());
        // Even an undamaged chunk: the library would take the index at its word.
        ExpectBoxRefused(reader, glm::ivec3(2, 2, 2), reason);
    }
}

TEST_F(HDF5ReaderTest, ChunksWhoseFiltersDoNotGiveTheirShapeAreRefusedBeforeTheLibraryReadsThem)
{
    const std::pair<const char*, const char*> cases[] = {
        {"chunk_inflates_short.h5", "\"/data\" has a chunk at (4, 0, 0) that comes to 40 bytes "
                                    "instead of the 128 bytes of its shape"},
        {"chunk_inflates_long.h5",
         "\"/data\" has a chunk at (4, 0, 0) that comes to more than the 128 bytes"},
        {"chunk_stored_short.h5", "\"/data\" has a chunk at (4, 0, 0) that comes to 40 bytes "
                                  "instead of the 128 bytes of its shape"}};
    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE(name);
        HDF5Reader reader;
        ASSERT_TRUE(reader.Open(File(name)).IsOk());
        ExpectBoxRefused(reader, glm::ivec3(4, 4, 8), reason);
        // The sound chunk beside it still reads, before and after the refusal.
        for (int pass = 0; pass < 2; ++pass)
        {
            const Ve::Result<Raster> first =
                reader.ReadBox(glm::ivec3(0), glm::ivec3(4, 4, 4), 0, 0);
            ASSERT_TRUE(first.IsOk()) << first.Reason();
            EXPECT_EQ(At<uint16_t>(*first, 3, 2, 1), 3 + 2 * 4 + 1 * 16);
        }
    }

    // Shuffle, deflate and a checksum are followed to the shape's size, edge chunks too.
    auto reader = Open("filters_checked.h5");
    const Raster r = reader->ReadBlock(glm::ivec3(0), glm::ivec3(7, 6, 5), 0);
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(At<uint16_t>(r, x, y, z), x + y * 7 + z * 42);

    // Edge chunks that the writer chose to store unfiltered.
    {
        const std::string path = File("edges_unfiltered.h5");
        const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
        H5Pset_libver_bounds(access, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
        const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
        const hsize_t dims[3] = {5, 6, 7}, chunk[3] = {4, 4, 4};
        const hid_t space = H5Screate_simple(3, dims, nullptr);
        const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(create, 3, chunk);
        H5Pset_deflate(create, 1);
        H5Pset_chunk_opts(create, H5D_CHUNK_DONT_FILTER_PARTIAL_CHUNKS);
        const hid_t dataset =
            H5Dcreate2(file, "data", H5T_STD_U16LE, space, H5P_DEFAULT, create, H5P_DEFAULT);
        std::vector<uint16_t> voxels(5 * 6 * 7);
        for (size_t i = 0; i < voxels.size(); ++i)
            voxels[i] = uint16_t(i);
        ASSERT_GE(
            H5Dwrite(dataset, H5T_NATIVE_UINT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, voxels.data()), 0);
        for (hid_t id : {dataset, create, space, file, access})
            H5Idec_ref(id);
        const Raster edges =
            Open("edges_unfiltered.h5")->ReadBlock(glm::ivec3(0), glm::ivec3(7, 6, 5), 0);
        for (int z = 0; z < 5; ++z)
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 7; ++x)
                    ASSERT_EQ(At<uint16_t>(edges, x, y, z), x + y * 7 + z * 42);
    }

    // A filter whose output size only running it tells is not let through unchecked.
    HDF5Reader unchecked;
    ASSERT_TRUE(unchecked.Open(File("filter_unchecked.h5")).IsOk());
    ExpectBoxRefused(unchecked, glm::ivec3(2, 2, 2),
                     "is stored through the filter 6 (scaleoffset), whose output cannot be "
                     "checked before the library reads it");
}

TEST_F(HDF5ReaderTest, RequestsOutsideTheFileAreRefused)
{
    auto reader = Open("imaris.ims");
    VeTest::LogCapture log;
    EXPECT_FALSE(reader->ReadBlock(glm::ivec3(0), glm::ivec3(0, 4, 4), 0).Valid());
    EXPECT_FALSE(reader->ReadBlock(glm::ivec3(0), glm::ivec3(4, -1, 4), 0).Valid());
    EXPECT_TRUE(log.Contains("the size must be positive"));
    EXPECT_FALSE(reader->ReadBlock(glm::ivec3(0), glm::ivec3(4), 2).Valid());
    EXPECT_FALSE(reader->ReadBlock(glm::ivec3(0), glm::ivec3(4), -1).Valid());
    EXPECT_FALSE(reader->ReadBlock(glm::ivec3(0), glm::ivec3(4), 0, 2).Valid());
    EXPECT_TRUE(log.Contains("the file has 2 frames and 2 levels"));
}

TEST_F(HDF5ReaderTest, ManyThreadsReadOneReaderAtOnce)
{
    auto reader = Open("imaris.ims");
    ReaderTest::ExpectBoxesReadInParallel<uint16_t>(
        *reader, 3,
        [](std::mt19937& random)
        {
            ReaderTest::BoxRead box;
            box.level = int(random() % 2);
            box.frame = int(random() % 2);
            box.offset =
                glm::ivec3(int(random() % 40) - 4, int(random() % 32) - 4, int(random() % 12) - 2);
            box.size =
                glm::ivec3(int(random() % 12) + 1, int(random() % 12) + 1, int(random() % 5) + 1);
            box.image = box.level == 0 ? glm::ivec3(37, 29, 11) : glm::ivec3(19, 15, 6);
            return box;
        },
        [](glm::ivec3 p, int frame, int c, int level)
        { return ImarisValue(p.x, p.y, p.z, frame, c, level); });
}
} // namespace
