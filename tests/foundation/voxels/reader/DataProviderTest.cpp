// DataProvider hands every operation to the shared reader unchanged.
#include "foundation/voxels/reader/DataProvider.h"
#include "foundation/voxels/reader/EmptyReader.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using ::testing::Return;
using ::testing::StrictMock;

// Not defined anywhere: the pointer is only passed through.
class HDF5Reader;

namespace
{
class MockReader : public IReader
{
public:
    MOCK_METHOD(Raster, ReadBlock, (glm::ivec3, glm::ivec3, int, int), (override));
    MOCK_METHOD(Raster, ReadBlock, (glm::ivec3, glm::ivec3, int), (override));
    MOCK_METHOD(glm::ivec3, GetSize, (), (const, override));
    MOCK_METHOD(int, GetFrameCount, (), (const, override));
    MOCK_METHOD(glm::vec3, GetVoxelDimensions, (std::string), (override));
    MOCK_METHOD(glm::vec3, GetVoxelDimensions, (), (override));
    MOCK_METHOD(ProjectIO::DataType, GetDataType, (), (const, override));
    MOCK_METHOD(ProjectIO::Channels, GetChannelsCount, (), (const, override));
    MOCK_METHOD(bool, HasSupportOfArbitraryReads, (), (const, override));
    MOCK_METHOD(uint64_t, GetBytesPerVoxel, (), (const, override));
    MOCK_METHOD(uint64_t, GetDataSizeForBlock, (glm::ivec3), (const, override));
    MOCK_METHOD(int, GetResolutionLayersCount, (), (const, override));
    MOCK_METHOD(float, GetSampleMagnitude, (), (const, override));
    MOCK_METHOD(void, SetSampleMagnitude, (float), (override));
    MOCK_METHOD(void, SetStitchMode, (bool), (override));
    MOCK_METHOD(std::vector<std::string>, GetChannelNames, (), (override));
    MOCK_METHOD(std::vector<int>, GetIncludedChannels, (), (const, override));
    MOCK_METHOD(void, SetIncludedChannels, (const std::vector<int>&), (override));
    MOCK_METHOD(int, GetVolumeCount, (), (const, override));
    MOCK_METHOD(glm::mat4, GetNIfTIAffine, (), (override));
    MOCK_METHOD(glm::vec4, GetDCMBiasAndScale, (), (override));
    MOCK_METHOD(std::vector<VolumeInfo>, GetVolumeInfo, (), (const, override));
    MOCK_METHOD(void, SetSelectedVolume, (int), (override));
    MOCK_METHOD(std::string, GetWindowString, (), (const, override));
    MOCK_METHOD(std::string, GetContrastString, (), (const, override));
    MOCK_METHOD(HDF5Reader*, GetNativeHDF5Reader, (), (override));
    MOCK_METHOD(std::string, GetVoxelUnit, (), (const, override));
    MOCK_METHOD(OpticalModel, GetDefaultOpticalModel, (), (const, override));
    MOCK_METHOD(bool, ReadPlaneRows, (int, int, int, int, Raster&), (override));
};

std::string Text(const std::vector<IReader::VolumeInfo>& infos)
{
    std::string t;
    for (const IReader::VolumeInfo& i : infos)
    {
        t += i.name + "|" + i.comments + "|" + i.date + "|" + i.channelCount + "|" + i.dimensions;
    }
    return t;
}

// Only the required operations, with a settable voxel size behind the optional one.
class SimpleReader : public IReader
{
public:
    Raster ReadBlock(glm::ivec3, glm::ivec3 size, int) override
    {
        return Raster::ConstructEmpty(Raster::R8, size);
    }
    glm::ivec3 GetSize() const override { return glm::ivec3(4, 4, 4); }
    int GetFrameCount() const override { return 1; }
    glm::vec3 GetVoxelDimensions() override { return glm::vec3(0.5f, 0.5f, 2.0f); }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return true; }
};
} // namespace

TEST(DataProvider, ForwardsEveryOperationUnchanged)
{
    auto mock = std::make_shared<StrictMock<MockReader>>();
    DataProvider p(mock);

    const Raster block = Raster::ConstructEmpty(Raster::RG16, glm::ivec3(3, 2, 1));
    EXPECT_CALL(*mock, ReadBlock(glm::ivec3(1, 2, 3), glm::ivec3(3, 2, 1), 4))
        .WillOnce(Return(block));
    const Raster read = p.ReadBlock(glm::ivec3(1, 2, 3), glm::ivec3(3, 2, 1), 4);
    EXPECT_EQ(read.GetData(), block.GetData()); // the very buffer, no copy

    EXPECT_CALL(*mock, GetSize()).WillOnce(Return(glm::ivec3(7, 8, 9)));
    EXPECT_EQ(p.GetSize(), glm::ivec3(7, 8, 9));
    EXPECT_CALL(*mock, GetFrameCount()).WillOnce(Return(5));
    EXPECT_EQ(p.GetFrameCount(), 5);
    EXPECT_CALL(*mock, GetDataType()).WillOnce(Return(ProjectIO::UINT32));
    EXPECT_EQ(p.GetDataType(), ProjectIO::UINT32);
    EXPECT_CALL(*mock, GetChannelsCount()).WillOnce(Return(ProjectIO::ThreeChannels));
    EXPECT_EQ(p.GetChannelsCount(), ProjectIO::ThreeChannels);
    EXPECT_CALL(*mock, HasSupportOfArbitraryReads()).WillOnce(Return(true));
    EXPECT_TRUE(p.HasSupportOfArbitraryReads());
    // Answers that differ from what the base would compute show they are forwarded.
    EXPECT_CALL(*mock, GetBytesPerVoxel()).WillOnce(Return(11u));
    EXPECT_EQ(p.GetBytesPerVoxel(), 11u);
    EXPECT_CALL(*mock, GetDataSizeForBlock(glm::ivec3(5, 2, 3))).WillOnce(Return(1234u));
    EXPECT_EQ(p.GetDataSizeForBlock(glm::ivec3(5, 2, 3)), 1234u);
    EXPECT_CALL(*mock, GetResolutionLayersCount()).WillOnce(Return(6));
    EXPECT_EQ(p.GetResolutionLayersCount(), 6);
    EXPECT_CALL(*mock, GetSampleMagnitude()).WillOnce(Return(2.5f));
    EXPECT_EQ(p.GetSampleMagnitude(), 2.5f);
    EXPECT_CALL(*mock, SetSampleMagnitude(0.25f));
    p.SetSampleMagnitude(0.25f);
    EXPECT_CALL(*mock, SetStitchMode(true));
    p.SetStitchMode(true);
    EXPECT_CALL(*mock, GetChannelNames()).WillOnce(Return(std::vector<std::string>{"DAPI"}));
    EXPECT_EQ(p.GetChannelNames(), std::vector<std::string>{"DAPI"});
    EXPECT_CALL(*mock, GetIncludedChannels()).WillOnce(Return(std::vector<int>{1, 3}));
    EXPECT_EQ(p.GetIncludedChannels(), (std::vector<int>{1, 3}));
    EXPECT_CALL(*mock, SetIncludedChannels(std::vector<int>{0, 2}));
    p.SetIncludedChannels({0, 2});
    EXPECT_CALL(*mock, GetVolumeCount()).WillOnce(Return(3));
    EXPECT_EQ(p.GetVolumeCount(), 3);
    const glm::mat4 affine(2.0f);
    EXPECT_CALL(*mock, GetNIfTIAffine()).WillOnce(Return(affine));
    EXPECT_EQ(p.GetNIfTIAffine(), affine);
    EXPECT_CALL(*mock, GetDCMBiasAndScale()).WillOnce(Return(glm::vec4(1, 2, 3, 4)));
    EXPECT_EQ(p.GetDCMBiasAndScale(), glm::vec4(1, 2, 3, 4));
    const std::vector<IReader::VolumeInfo> infos{{"a", "b", "c", "2", "1 x 1 x 1"}};
    EXPECT_CALL(*mock, GetVolumeInfo()).WillOnce(Return(infos));
    EXPECT_EQ(Text(p.GetVolumeInfo()), "a|b|c|2|1 x 1 x 1");
    EXPECT_CALL(*mock, SetSelectedVolume(2));
    p.SetSelectedVolume(2);
    EXPECT_CALL(*mock, GetWindowString()).WillOnce(Return("W 40 400"));
    EXPECT_EQ(p.GetWindowString(), "W 40 400");
    EXPECT_CALL(*mock, GetContrastString()).WillOnce(Return("C 1.5"));
    EXPECT_EQ(p.GetContrastString(), "C 1.5");
    HDF5Reader* const native = reinterpret_cast<HDF5Reader*>(mock.get());
    EXPECT_CALL(*mock, GetNativeHDF5Reader()).WillOnce(Return(native));
    EXPECT_EQ(p.GetNativeHDF5Reader(), native);
    EXPECT_CALL(*mock, GetVoxelUnit()).WillOnce(Return("nm"));
    EXPECT_EQ(p.GetVoxelUnit(), "nm");
    EXPECT_CALL(*mock, GetDefaultOpticalModel()).WillOnce(Return(IReader::MIP));
    EXPECT_EQ(p.GetDefaultOpticalModel(), IReader::MIP);
    Raster rows = Raster::ConstructEmpty(Raster::R8, glm::ivec3(7, 2, 1));
    EXPECT_CALL(*mock, ReadPlaneRows(3, 4, 6, 1, ::testing::Ref(rows))).WillOnce(Return(true));
    EXPECT_TRUE(p.ReadPlaneRows(3, 4, 6, 1, rows));
}

TEST(DataProvider, LevelsAreReadOnlyThroughReadBlockAtResolution)
{
    auto mock = std::make_shared<StrictMock<MockReader>>();
    DataProvider p(mock);
    const Raster coarse = Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, 2, 2));
    const Raster full = Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, 2, 2));

    EXPECT_CALL(*mock, ReadBlock(glm::ivec3(0), glm::ivec3(2), 0, 2)).WillOnce(Return(coarse));
    EXPECT_EQ(p.ReadBlockAtResolution(glm::ivec3(0), glm::ivec3(2), 0, 2).GetData(),
              coarse.GetData());

    // Through the interface the provider keeps the base behaviour: full resolution.
    EXPECT_CALL(*mock, ReadBlock(glm::ivec3(0), glm::ivec3(2), 0)).WillOnce(Return(full));
    IReader& asReader = p;
    EXPECT_EQ(asReader.ReadBlock(glm::ivec3(0), glm::ivec3(2), 0, 2).GetData(), full.GetData());
}

TEST(DataProvider, VoxelDimensionsForwardOnlyWhenAskedOfTheProvider)
{
    DataProvider p(std::make_shared<SimpleReader>());
    EXPECT_EQ(p.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 2.0f));
    const DataProvider& constRef = p;
    EXPECT_EQ(constRef.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 2.0f));
    IReader& asReader = p;
    EXPECT_EQ(asReader.GetVoxelDimensions(), glm::vec3(1, 1, 1));
    EXPECT_EQ(asReader.GetVoxelDimensions(std::string("mm")), glm::vec3(0, 0, 0));
}

TEST(DataProvider, CopiesShareTheReader)
{
    auto reader = std::make_shared<SimpleReader>();
    DataProvider a(reader);
    DataProvider b = a;
    DataProvider c;
    c = b;
    EXPECT_EQ(a.GetReader(), reader);
    EXPECT_EQ(b.GetReader(), reader);
    EXPECT_EQ(c.GetReader(), reader);
    EXPECT_EQ(reader.use_count(), 4);

    // A channel selection made through one copy is seen through every copy.
    b.SetIncludedChannels({2, 1});
    EXPECT_EQ(a.GetIncludedChannels(), (std::vector<int>{2, 1}));
    EXPECT_EQ(c.GetIncludedChannels(), (std::vector<int>{2, 1}));
    EXPECT_EQ(reader->GetIncludedChannels(), (std::vector<int>{2, 1}));

    // The provider keeps the reader alive after every other owner is gone.
    std::weak_ptr<IReader> weak = reader;
    reader.reset();
    a = DataProvider();
    b = DataProvider();
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(c.GetSize(), glm::ivec3(4, 4, 4));
    c = DataProvider();
    EXPECT_TRUE(weak.expired());

    DataProvider moved(DataProvider(std::make_shared<SimpleReader>()));
    EXPECT_TRUE(moved.Valid());
}

TEST(DataProvider, CopiesMayBeMadeAndDroppedOnManyThreads)
{
    auto reader = std::make_shared<SimpleReader>();
    std::weak_ptr<IReader> weak = reader;
    {
        DataProvider shared(reader);
        reader.reset();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back(
                [shared]
                {
                    for (int i = 0; i < 2000; ++i)
                    {
                        DataProvider copy = shared;
                        DataProvider other;
                        other = copy;
                        if (other.GetSize() != glm::ivec3(4, 4, 4))
                        {
                            ADD_FAILURE();
                        }
                    }
                });
        }
        for (auto& t : threads)
        {
            t.join();
        }
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
}

TEST(DataProvider, WithoutAReaderAnswersEmpty)
{
    VeTest::MessageBoxScript boxes;
    DataProvider p;
    EXPECT_FALSE(p.Valid());
    EXPECT_EQ(p.GetReader(), nullptr);
    EXPECT_FALSE(p.ReadBlock(glm::ivec3(0), glm::ivec3(2), 0).Valid());
    EXPECT_FALSE(p.ReadBlockAtResolution(glm::ivec3(0), glm::ivec3(2), 0, 1).Valid());
    EXPECT_EQ(p.GetSize(), glm::ivec3(0));
    EXPECT_EQ(p.GetFrameCount(), 0);
    EXPECT_EQ(int(p.GetChannelsCount()), 0);
    EXPECT_FALSE(p.HasSupportOfArbitraryReads());
    EXPECT_EQ(p.GetBytesPerVoxel(), 0u);
    EXPECT_EQ(p.GetDataSizeForBlock(glm::ivec3(4)), 0u);
    EXPECT_EQ(p.GetSampleMagnitude(), 0.0f);
    p.SetSampleMagnitude(1.0f);
    p.SetStitchMode(true);
    p.SetIncludedChannels({1});
    p.SetSelectedVolume(1);
    EXPECT_TRUE(p.GetChannelNames().empty());
    EXPECT_TRUE(p.GetIncludedChannels().empty());
    EXPECT_TRUE(p.GetVolumeInfo().empty());
    EXPECT_EQ(p.GetNativeHDF5Reader(), nullptr);
    EXPECT_EQ(p.GetVoxelUnit(), "");
    EXPECT_EQ(p.GetDefaultOpticalModel(), IReader::DEFAULT);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(DataProvider, BoxesNoMemoryCouldHoldAreRefusedBeforeTheReaderAllocates)
{
    // The empty reader serves any box: without the check this would throw bad_alloc.
    DataProvider p(std::make_shared<EmptyReader>(glm::ivec3(1 << 20), 1, ProjectIO::UINT16,
                                                 ProjectIO::SingleChannel));
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    const glm::ivec3 huge(1 << 20, 1 << 20, 1 << 20);
    EXPECT_FALSE(p.ReadBlock(glm::ivec3(0), huge, 0).Valid());
    EXPECT_TRUE(log.Contains("Read of 1048576 x 1048576 x 1048576 voxels refused: it needs "))
        << log.Text();
    log.Clear();
    EXPECT_FALSE(p.ReadBlockAtResolution(glm::ivec3(0), huge, 0, 0).Valid());
    EXPECT_TRUE(log.Contains("more than the")) << log.Text();
    // A box that fits is served.
    EXPECT_TRUE(p.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(EmptyReader, ReadsZerosOfItsTypeForAnyBox)
{
    DataProvider p =
        OpenEmptyReader(glm::ivec3(64, 32, 16), 3, ProjectIO::UINT16, ProjectIO::TwoChannels);
    ASSERT_TRUE(p.Valid());
    EXPECT_EQ(p.GetSize(), glm::ivec3(64, 32, 16));
    EXPECT_EQ(p.GetFrameCount(), 3);
    EXPECT_EQ(p.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(p.GetChannelsCount(), ProjectIO::TwoChannels);
    EXPECT_TRUE(p.HasSupportOfArbitraryReads());
    EXPECT_EQ(p.GetBytesPerVoxel(), 4u);

    const Raster box = p.ReadBlock(glm::ivec3(5, 6, 7), glm::ivec3(3, 2, 2), 2);
    EXPECT_EQ(box.GetDataType(), Raster::RG16);
    EXPECT_EQ(box.GetSize(), glm::ivec3(3, 2, 2));
    ASSERT_TRUE(box.Valid());
    EXPECT_TRUE(std::all_of(box.GetData(), box.GetData() + box.GetDataSize(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(p.ReadBlock(glm::ivec3(0), glm::ivec3(-1, 2, 2), 0).Valid());

    const DataProvider none = OpenEmptyReader();
    EXPECT_TRUE(none.Valid());
    EXPECT_EQ(none.GetSize(), glm::ivec3(0));
    EXPECT_EQ(none.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(none.GetChannelsCount(), ProjectIO::SingleChannel);
}
