// What filters report about their volume, how they hold their inputs, and how
// the factories treat what they are given.
#include "FilterTestUtil.h"
#include "foundation/voxels/imageprocessing/filters/ChannelFilters.h"
#include "foundation/voxels/imageprocessing/filters/FilterFactories.h"
#include "foundation/voxels/imageprocessing/filters/TypeConverters.h"
#include "foundation/voxels/imageprocessing/filters/ValueFilters.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <gtest/gtest.h>

using namespace FilterTest;

namespace
{
std::shared_ptr<VolumeReader> R16Volume(glm::ivec3 size = glm::ivec3(5, 3, 2))
{
    return Volume<uint16_t>(Raster::R16, {1, 2, 3, 4, 5, 6, 7}, size);
}

// Answers every read with a whole plane of its own extent, as a reader of
// planes of another size would.
class OwnPlaneReader : public IReader
{
public:
    explicit OwnPlaneReader(glm::ivec3 size) : m_size(size) {}
    Raster ReadBlock(glm::ivec3, glm::ivec3, int) override
    {
        return Raster::ConstructEmpty(Raster::R16, glm::ivec3(m_size.x, m_size.y, 1));
    }
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return false; }

private:
    glm::ivec3 m_size;
};
} // namespace

TEST(FilterDescription, CombineOfTwoSingleChannelVolumes)
{
    auto a = R16Volume(glm::ivec3(6, 4, 3));
    auto b = R16Volume(glm::ivec3(6, 4, 3));
    DataProvider c = Combine2(DataProvider(a), DataProvider(b));
    EXPECT_EQ(c.GetChannelsCount(), ProjectIO::TwoChannels);
    EXPECT_EQ(c.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(c.GetSize(), glm::ivec3(6, 4, 3));
    EXPECT_EQ(c.GetFrameCount(), 2);
    EXPECT_EQ(c.GetChannelNames(), (std::vector<std::string>{"Channel 1", "Channel 2"}));
    EXPECT_EQ(c.GetBytesPerVoxel(), 4u);
    EXPECT_EQ(a->reads, 0); // all of it known without reading
}

TEST(FilterDescription, CombinersSumTheChannelsAndFollowTheFirstInput)
{
    auto rgb = Volume<uint8_t>(Raster::RGB8, {1}, glm::ivec3(7, 7, 7));
    auto r = Volume<uint8_t>(Raster::R8, {1}, glm::ivec3(2, 2, 2));
    EXPECT_EQ(Combine3(DataProvider(r), DataProvider(r), DataProvider(rgb)).GetChannelsCount(), 5);
    const DataProvider four =
        Combine4(DataProvider(r), DataProvider(r), DataProvider(r), DataProvider(rgb));
    EXPECT_EQ(four.GetChannelsCount(), 6);
    EXPECT_EQ(four.GetSize(), glm::ivec3(2, 2, 2));
}

TEST(FilterDescription, CombinationsThatDoNotFitFailWhenRead)
{
    struct Case
    {
        const char* what;
        IReaderPtr first, second;
        int channels;
        glm::ivec3 size;
        std::string message;
    };
    const Case cases[] = {
        {"2 + 3 channels", Volume<uint8_t>(Raster::RG8, {1}), Volume<uint8_t>(Raster::RGB8, {1}), 5,
         glm::ivec3(5, 3, 2), "Too many channels. 4 is maximum!\nchannels < 5 - is false\n"},
        {"different sizes", std::make_shared<OwnPlaneReader>(glm::ivec3(4, 4, 4)),
         std::make_shared<OwnPlaneReader>(glm::ivec3(5, 5, 5)), 2, glm::ivec3(4, 4, 4),
         "Different size!\na.GetSize() == b.GetSize() - is false\n"},
        {"different types", Volume<uint8_t>(Raster::R8, {1}), R16Volume(), 2, glm::ivec3(5, 3, 2),
         "Different datatypes!\nad == bd - is false\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DataProvider combined = Combine2(DataProvider(c.first), DataProvider(c.second));
        EXPECT_EQ(int(combined.GetChannelsCount()), c.channels);
        EXPECT_EQ(combined.GetSize(), c.size);

        VeTest::MessageBoxScript boxes;
        const Raster r = combined.ReadBlock(glm::ivec3(0), glm::ivec3(4, 3, 1), 0);
        EXPECT_FALSE(r.Valid());
        ASSERT_GE(boxes.AssertCount(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, c.message);
    }
}

TEST(FilterDescription, SingleInputFiltersReportTheirOwnTypeOrChannels)
{
    auto rgb16 = Volume<uint16_t>(Raster::RGB16, {1});
    const DataProvider extract = ExtractChannel(DataProvider(rgb16), 2);
    EXPECT_EQ(extract.GetChannelsCount(), ProjectIO::SingleChannel);
    EXPECT_EQ(extract.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(extract.GetBytesPerVoxel(), 2u);

    auto rgb8 = Volume<uint8_t>(Raster::RGB8, {1});
    const DataProvider toFloat = ConvertToFloat(DataProvider(rgb8));
    EXPECT_EQ(toFloat.GetDataType(), ProjectIO::FLOAT);
    EXPECT_EQ(toFloat.GetChannelsCount(), ProjectIO::ThreeChannels);
    EXPECT_EQ(toFloat.GetBytesPerVoxel(), 12u);
    EXPECT_EQ(toFloat.GetDataSizeForBlock(glm::ivec3(5, 1, 1)), 12u * 8);
    EXPECT_EQ(rgb8->reads, 0);

    EXPECT_EQ(ConvertTo16Bit(DataProvider(rgb8)).GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(ConvertTo8Bit(DataProvider(rgb16)).GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(Invert(DataProvider(rgb16)).GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(ApplyTransform(DataProvider(rgb16), 2, 0).GetChannelsCount(), 3);
}

TEST(FilterDescription, ForwardedAndOwnDescription)
{
    auto input = R16Volume();
    input->arbitrary = false;
    DataProvider filtered = Invert(DataProvider(input));

    // Taken from the input.
    EXPECT_EQ(filtered.GetSize(), glm::ivec3(5, 3, 2));
    EXPECT_EQ(filtered.GetFrameCount(), 2);
    EXPECT_FALSE(filtered.HasSupportOfArbitraryReads());
    EXPECT_EQ(filtered.GetNIfTIAffine(), glm::mat4(3.0f));
    EXPECT_EQ(filtered.GetDCMBiasAndScale(), glm::vec4(-1024, 1, 0, 0));
    EXPECT_EQ(filtered.GetWindowString(), "window");
    EXPECT_EQ(filtered.GetContrastString(), "contrast");
    EXPECT_EQ(filtered.GetDefaultOpticalModel(), IReader::ABSORPTION);

    // The interface's defaults, computed on the filter.
    EXPECT_EQ(filtered.GetVoxelDimensions(), glm::vec3(1, 1, 1));
    EXPECT_EQ(filtered.GetVoxelUnit(), "");
    EXPECT_EQ(filtered.GetResolutionLayersCount(), 1);
    EXPECT_EQ(filtered.GetVolumeCount(), 1);
    EXPECT_EQ(filtered.GetChannelNames(), std::vector<std::string>{"Channel 1"});
    EXPECT_EQ(filtered.GetNativeHDF5Reader(), nullptr);
    filtered.SetIncludedChannels({0});
    EXPECT_TRUE(input->GetIncludedChannels().empty()); // kept by the filter, not passed on
}

TEST(FilterDescription, LevelsReadAsFullResolutionAndNothingIsCached)
{
    auto input = R16Volume();
    DataProvider filtered = ConvertToFloat(DataProvider(input));
    const Raster level0 = filtered.ReadBlockAtResolution(glm::ivec3(1), glm::ivec3(3, 2, 1), 1, 0);
    const Raster level2 = filtered.ReadBlockAtResolution(glm::ivec3(1), glm::ivec3(3, 2, 1), 1, 2);
    ASSERT_TRUE(level0.Valid());
    ASSERT_EQ(level0.GetDataSize(), level2.GetDataSize());
    EXPECT_EQ(std::memcmp(level0.GetData(), level2.GetData(), level0.GetDataSize()), 0);
    EXPECT_NE(level0.GetData(), level2.GetData()); // a new raster every time
    EXPECT_EQ(input->reads, 2);
}

TEST(FilterDescription, FactoriesShareTheInputReader)
{
    auto input = R16Volume();
    DataProvider source(input);
    DataProvider filtered = Invert(source);
    auto filter = std::dynamic_pointer_cast<ColorInverse>(filtered.GetReader());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(input.use_count(), 3); // the test, the source provider, the filter

    // The filter keeps the input alive after every provider of it is gone.
    std::weak_ptr<IReader> weak = input;
    input.reset();
    source = DataProvider();
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(filtered.GetSize(), glm::ivec3(5, 3, 2));
    filter.reset();
    filtered = DataProvider();
    EXPECT_TRUE(weak.expired());

    auto a = R16Volume(), b = R16Volume();
    auto combined = std::dynamic_pointer_cast<ChannelCombiner2>(
        Combine2(DataProvider(a), DataProvider(b)).GetReader());
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(b.use_count(), 2);
}

TEST(FilterDescription, CopiesShareInputsAndCopyParameters)
{
    auto input = Volume<uint8_t>(Raster::R8, {10, 20, 30});
    LinearTransform original(input, 2.0f, 1.0f);
    LinearTransform copy = original;
    EXPECT_EQ(input.use_count(), 3);
    const Raster a = original.ReadBlock(glm::ivec3(0), glm::ivec3(3, 1, 1), 0);
    const Raster b = copy.ReadBlock(glm::ivec3(0), glm::ivec3(3, 1, 1), 0);
    for (int x = 0; x < 3; ++x)
    {
        EXPECT_EQ(Get<uint8_t>(b, glm::ivec3(x, 0, 0)), Get<uint8_t>(a, glm::ivec3(x, 0, 0)));
    }
    EXPECT_EQ(Get<uint8_t>(b, glm::ivec3(1, 0, 0)), 41);

    ChannelExtracter extract(Volume<uint8_t>(Raster::RGB8, {1, 2, 3}), 2);
    ChannelExtracter moved = std::move(extract);
    EXPECT_EQ(Get<uint8_t>(moved.ReadBlock(glm::ivec3(0), glm::ivec3(1), 0), glm::ivec3(0)), 3);

    ChannelCombiner2 pair(input, input);
    ChannelCombiner2 assigned(nullptr, nullptr);
    assigned = pair;
    EXPECT_EQ(assigned.GetChannelsCount(), ProjectIO::TwoChannels);
}

TEST(FilterDescription, FactoriesRefuseAProviderWithoutAReader)
{
    VeTest::LogCapture log;
    DataProvider good(R16Volume());
    struct Case
    {
        const char* name;
        DataProvider result;
    };
    const Case cases[] = {
        {"ConvertTo8Bit", ConvertTo8Bit(DataProvider())},
        {"ConvertTo16Bit", ConvertTo16Bit(DataProvider())},
        {"ConvertToFloat", ConvertToFloat(DataProvider())},
        {"ApplyTransform", ApplyTransform(DataProvider(), 1, 0)},
        {"Invert", Invert(DataProvider())},
        {"ExtractChannel", ExtractChannel(DataProvider(), 0)},
        {"Combine2", Combine2(good, DataProvider())},
        {"Combine3", Combine3(good, good, DataProvider())},
        {"Combine4", Combine4(DataProvider(), good, good, good)},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(c.result.Valid()) << c.name;
        EXPECT_TRUE(log.Contains(std::string("E: ")) &&
                    log.Contains(std::string(c.name) + ": input"))
            << c.name << "\n"
            << log.Text();
    }
    EXPECT_TRUE(log.Contains("Combine2: input 2 holds no reader."));
    EXPECT_TRUE(log.Contains("Combine3: input 3 holds no reader."));
    EXPECT_TRUE(log.Contains("Combine4: input 1 holds no reader."));
    EXPECT_TRUE(log.Contains("File:"));
}

TEST(FilterDescription, AFilterOverNoReaderReadsNothing)
{
    ConvertorTo8Bit lone(nullptr);
    EXPECT_FALSE(lone.ReadBlock(glm::ivec3(0), glm::ivec3(2), 0).Valid());
    EXPECT_EQ(lone.GetSize(), glm::ivec3(0));
    EXPECT_EQ(lone.GetFrameCount(), 0);
    ChannelCombiner3 partial(R16Volume(), nullptr, R16Volume());
    EXPECT_EQ(partial.GetChannelsCount(), ProjectIO::TwoChannels);
}
