// The behaviours a reader inherits when it implements only the required operations.
#include "foundation/voxels/reader/IReader.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <gtest/gtest.h>

namespace
{
// Implements the required operations and nothing else. Each block it returns is
// filled with the level-free marker 7 so that redirections can be told apart.
class MinimalReader : public IReader
{
public:
    MinimalReader(ProjectIO::DataType type, int channels) : m_type(type), m_channels(channels) {}

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override
    {
        lastOffset = offset;
        lastFrame = frame;
        ++threeArgumentReads;
        Raster r = Raster::ConstructEmpty(Raster::R8, size);
        std::fill(r.GetData(), r.GetData() + r.GetDataSize(), uint8_t(7));
        return r;
    }
    glm::ivec3 GetSize() const override { return glm::ivec3(10, 20, 30); }
    int GetFrameCount() const override { return 2; }
    ProjectIO::DataType GetDataType() const override { return m_type; }
    ProjectIO::Channels GetChannelsCount() const override
    {
        ++channelQueries;
        return ProjectIO::Channels(m_channels);
    }
    bool HasSupportOfArbitraryReads() const override { return true; }

    glm::ivec3 lastOffset{-1};
    int lastFrame = -1;
    int threeArgumentReads = 0;
    mutable int channelQueries = 0;

private:
    ProjectIO::DataType m_type;
    int m_channels;
};

std::string Report(const std::string& message)
{
    return message + "\nfalse - is false\n";
}
} // namespace

TEST(IReaderBase, DefaultsOfTheOptionalOperations)
{
    MinimalReader reader(ProjectIO::UINT8, 1);
    IReader& r = reader;
    EXPECT_EQ(r.GetVoxelDimensions(), glm::vec3(1, 1, 1));
    EXPECT_EQ(r.GetVoxelDimensions(std::string("um")), glm::vec3(0, 0, 0));
    EXPECT_EQ(r.GetResolutionLayersCount(), 1);
    EXPECT_EQ(r.GetVolumeCount(), 1);
    EXPECT_TRUE(r.GetVolumeInfo().empty());
    EXPECT_EQ(r.GetNIfTIAffine(), glm::mat4(0.0f));
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(r.GetNIfTIAffine()[c][row], 0.0f);
    EXPECT_EQ(r.GetDCMBiasAndScale(), glm::vec4(0, 0, 0, 0));
    EXPECT_EQ(r.GetWindowString(), "");
    EXPECT_EQ(r.GetContrastString(), "");
    EXPECT_EQ(r.GetNativeHDF5Reader(), nullptr);
    EXPECT_EQ(r.GetVoxelUnit(), "");
    EXPECT_EQ(r.GetDefaultOpticalModel(), IReader::DEFAULT);
    EXPECT_TRUE(r.GetIncludedChannels().empty());
    r.SetSelectedVolume(3); // accepted and ignored
    EXPECT_EQ(r.GetVolumeCount(), 1);
}

TEST(IReaderBase, EnumerationValuesAreFixed)
{
    EXPECT_EQ(int(IReader::DEFAULT), 0);
    EXPECT_EQ(int(IReader::ABSORPTION), 1);
    EXPECT_EQ(int(IReader::MIP), 2);
    IReader::VolumeInfo info{"n", "c", "d", "3", "1x2x3"};
    EXPECT_EQ(info.name + info.comments + info.date + info.channelCount + info.dimensions,
              "ncd31x2x3");
}

TEST(IReaderBase, FourArgumentReadIgnoresTheLevel)
{
    MinimalReader reader(ProjectIO::UINT8, 1);
    IReader& r = reader;
    const Raster block = r.ReadBlock(glm::ivec3(1, 2, 3), glm::ivec3(4, 5, 6), 1, 3);
    EXPECT_EQ(reader.threeArgumentReads, 1);
    EXPECT_EQ(reader.lastOffset, glm::ivec3(1, 2, 3));
    EXPECT_EQ(reader.lastFrame, 1);
    EXPECT_EQ(block.GetSize(), glm::ivec3(4, 5, 6));
}

TEST(IReaderBase, ChannelNamesFollowTheChannelCount)
{
    MinimalReader three(ProjectIO::UINT16, 3);
    EXPECT_EQ(three.GetChannelNames(),
              (std::vector<std::string>{"Channel 1", "Channel 2", "Channel 3"}));
    // The count is asked again after every name.
    EXPECT_EQ(three.channelQueries, 4);

    MinimalReader none(ProjectIO::UINT16, 0);
    EXPECT_TRUE(none.GetChannelNames().empty());
}

TEST(IReaderBase, BytesPerVoxelAndBlockSizes)
{
    struct Case
    {
        ProjectIO::DataType type;
        int channels;
        uint64_t bytes;
    };
    const Case cases[] = {
        {ProjectIO::UINT8, 1, 1},
        {ProjectIO::UINT8, 3, 3},
        {ProjectIO::UINT16, 1, 2},
        {ProjectIO::UINT16, 4, 8},
        {ProjectIO::UINT32, 2, 8},
        {ProjectIO::FLOAT, 3, 12},
        {ProjectIO::HALF_FLOAT, 1, 2},
        {ProjectIO::HALF_FLOAT, 4, 8},
        // Pairs that name no raster type.
        {ProjectIO::UINT8, 0, 0},
        {ProjectIO::UINT16, 5, 0},
        {ProjectIO::DataType(7), 1, 0},
    };
    for (const Case& c : cases)
    {
        MinimalReader r(c.type, c.channels);
        EXPECT_EQ(r.GetBytesPerVoxel(), c.bytes) << int(c.type) << " x " << c.channels;
        // x is rounded up to a multiple of 4 voxels, not bytes.
        EXPECT_EQ(r.GetDataSizeForBlock(glm::ivec3(5, 2, 3)), c.bytes * 8 * 2 * 3);
    }

    MinimalReader r16(ProjectIO::UINT16, 1);
    EXPECT_EQ(r16.GetDataSizeForBlock(glm::ivec3(5, 2, 3)), 96u);
    EXPECT_EQ(Raster::ConstructEmpty(Raster::R16, glm::ivec3(5, 2, 3)).GetDataSize(), 72u);
    EXPECT_EQ(r16.GetDataSizeForBlock(glm::ivec3(8, 1, 1)), 16u);
    EXPECT_EQ(r16.GetDataSizeForBlock(glm::ivec3(0, 4, 4)), 0u);
    // Large blocks do not wrap at 32 bits.
    EXPECT_EQ(r16.GetDataSizeForBlock(glm::ivec3(4096, 4096, 1024)), 2ull * 4096 * 4096 * 1024);
    // A negative extent holds no voxels.
    EXPECT_EQ(r16.GetDataSizeForBlock(glm::ivec3(-3, 2, 2)), 0u);
}

TEST(IReaderBase, DataSizeForBlockIsNeverBelowTheRasterRead)
{
    for (ProjectIO::DataType type : {ProjectIO::UINT8, ProjectIO::UINT16, ProjectIO::FLOAT})
        for (int channels = 1; channels <= 4; ++channels)
            for (int x = 1; x <= 9; ++x)
            {
                MinimalReader r(type, channels);
                const Raster::DataType rt =
                    Raster::DataType(type == ProjectIO::FLOAT ? Raster::RF + channels - 1
                                                              : (channels - 1) * 3 + int(type));
                const Raster block = Raster::ConstructEmpty(rt, glm::ivec3(x, 3, 2));
                EXPECT_GE(r.GetDataSizeForBlock(glm::ivec3(x, 3, 2)), block.GetDataSize());
            }
}

TEST(IReaderBase, IncludedChannelsAreStoredAndReturned)
{
    MinimalReader r(ProjectIO::UINT8, 3);
    r.SetIncludedChannels({2, 0});
    EXPECT_EQ(r.GetIncludedChannels(), (std::vector<int>{2, 0}));
    r.SetIncludedChannels({});
    EXPECT_TRUE(r.GetIncludedChannels().empty());
}

TEST(IReaderBase, SamplingAndStitchingAreReportedAsUnsupported)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    MinimalReader r(ProjectIO::UINT8, 1);

    EXPECT_EQ(r.GetSampleMagnitude(), 0.0f);
    r.SetSampleMagnitude(2.0f);
    EXPECT_EQ(r.GetSampleMagnitude(), 0.0f);
    r.SetStitchMode(true);

    const auto shown = boxes.Shown();
    ASSERT_EQ(boxes.AssertCount(), 4u);
    EXPECT_EQ(shown[0].text, Report("Sampling not supported for this reader."));
    EXPECT_EQ(shown[1].text, Report("Sampling not supported for this reader."));
    EXPECT_EQ(shown[3].text, Report("Stitch mode is not supported for this reader."));
    EXPECT_TRUE(log.Contains("Stitch mode is not supported for this reader."));
}

namespace
{
// Voxel (x, y, z) holds 16 * y + x + 100 * z; whole planes only unless `anyBox`. Records
// the boxes read.
class PatternReader : public IReader
{
public:
    explicit PatternReader(bool anyBox) : m_anyBox(anyBox) {}

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int) override
    {
        boxes.push_back({offset, size});
        if (failReads)
        {
            return Raster();
        }
        Raster r = Raster::ConstructEmpty(Raster::R8, size);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                r.GetScanLinePtr(y, 0, true)[x] = uint8_t(16 * (offset.y + y) + x + 100 * offset.z);
        return r;
    }
    glm::ivec3 GetSize() const override { return glm::ivec3(5, 9, 3); }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return m_anyBox; }

    std::vector<std::pair<glm::ivec3, glm::ivec3>> boxes;
    bool failReads = false;

private:
    bool m_anyBox;
};
} // namespace

TEST(IReaderBase, RowsOfAPlaneComeFromAWholePlaneOrTheirOwnBox)
{
    const struct
    {
        int z, y0, y1;
    } bands[] = {{0, 0, 1}, {1, 0, 9}, {2, 8, 9}, {1, 3, 7}};
    for (const bool anyBox : {false, true})
    {
        for (const auto& b : bands)
        {
            SCOPED_TRACE(std::to_string(anyBox) + " " + std::to_string(b.z) + " " +
                         std::to_string(b.y0) + "-" + std::to_string(b.y1));
            PatternReader reader(anyBox);
            Raster into = Raster::ConstructEmpty(Raster::R8, glm::ivec3(5, b.y1 - b.y0, 1));
            std::fill(into.GetData(), into.GetData() + into.GetDataSize(), uint8_t(0xEE));
            ASSERT_TRUE(reader.ReadPlaneRows(b.z, b.y0, b.y1, 0, into));
            for (int y = b.y0; y < b.y1; ++y)
                for (int x = 0; x < 5; ++x)
                    EXPECT_EQ(into.GetScanLinePtr(y - b.y0, 0, true)[x],
                              uint8_t(16 * y + x + 100 * b.z));
            ASSERT_EQ(reader.boxes.size(), 1u);
            EXPECT_EQ(reader.boxes[0].first, glm::ivec3(0, anyBox ? b.y0 : 0, b.z));
            EXPECT_EQ(reader.boxes[0].second, glm::ivec3(5, anyBox ? b.y1 - b.y0 : 9, 1));
        }
    }

    // Rows outside the plane, a target of another shape or type, and a failed read.
    PatternReader reader(false);
    Raster two = Raster::ConstructEmpty(Raster::R8, glm::ivec3(5, 2, 1));
    EXPECT_FALSE(reader.ReadPlaneRows(0, 8, 10, 0, two));
    EXPECT_FALSE(reader.ReadPlaneRows(3, 0, 2, 0, two));
    EXPECT_FALSE(reader.ReadPlaneRows(-1, 0, 2, 0, two));
    EXPECT_FALSE(reader.ReadPlaneRows(0, 2, 2, 0, two));
    EXPECT_FALSE(reader.ReadPlaneRows(0, 0, 3, 0, two));
    Raster wide = Raster::ConstructEmpty(Raster::R16, glm::ivec3(5, 2, 1));
    EXPECT_FALSE(reader.ReadPlaneRows(0, 0, 2, 0, wide));
    EXPECT_TRUE(reader.boxes.empty());
    reader.failReads = true;
    EXPECT_FALSE(reader.ReadPlaneRows(0, 0, 2, 0, two));
}
