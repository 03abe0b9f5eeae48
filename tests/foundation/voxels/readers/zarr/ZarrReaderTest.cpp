#include "foundation/voxels/readers/zarr/ZarrReader.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "foundation/voxels/readers/shared/ElementValues.h"
#include "foundation/voxels/readers/shared/ReaderExpectations.h"
#include "foundation/voxels/readers/shared/WrittenFixtureSuite.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ReaderTest::At;
using ReaderTest::HalfToFloat;

// Fixtures come from python3-zarr, written once for the whole suite.
using ZarrReaderTest = ReaderTest::WrittenFixtureSuite<ZarrReader, "make_zarr_fixtures.py", "zarr">;

// One channel of one voxel as a number, whatever the raster's element type.
double Value(const Raster& r, ProjectIO::DataType type, int x, int y, int z, int channel)
{
    switch (type)
    {
    case ProjectIO::UINT8:
        return At<uint8_t>(r, x, y, z, channel);
    case ProjectIO::UINT16:
        return At<uint16_t>(r, x, y, z, channel);
    case ProjectIO::UINT32:
        return At<uint32_t>(r, x, y, z, channel);
    case ProjectIO::HALF_FLOAT:
        return HalfToFloat(At<uint16_t>(r, x, y, z, channel));
    case ProjectIO::FLOAT:
        return At<float>(r, x, y, z, channel);
    }
    return 0.0;
}

using Formula = std::function<double(int x, int y, int z, int t, int c)>;

// Every voxel of a box: the formula inside the image (for the delivered channels),
// `outside` beyond it.
void ExpectBox(const Raster& r, ProjectIO::DataType type, glm::ivec3 offset, glm::ivec3 image,
               int frame, const std::vector<int>& channels, const Formula& f)
{
    SCOPED_TRACE("frame " + std::to_string(frame));
    ReaderTest::ExpectBoxVoxels(
        r, offset, image, int(channels.size()),
        [&](glm::ivec3 p, int k) { return f(p.x, p.y, p.z, frame, channels[size_t(k)]); },
        [&](int x, int y, int z, int k) { return Value(r, type, x, y, z, k); });
}

double Lz4Value(int x, int y, int z, int, int)
{
    return (x * 7 + y * 131 + z * 1009) % 65536;
}

TEST_F(ZarrReaderTest, ReadsABloscArrayVoxelByVoxel)
{
    // The store by its folder and by its .zarray file.
    for (const std::string& name : {std::string("blosc_lz4"), std::string("blosc_lz4/.zarray")})
    {
        SCOPED_TRACE(name);
        auto reader = Open(name);
        EXPECT_EQ(reader->GetSize(), glm::ivec3(37, 29, 11));
        EXPECT_EQ(reader->GetFrameCount(), 1);
        EXPECT_EQ(reader->GetResolutionLayersCount(), 1);
        EXPECT_EQ(reader->GetDataType(), ProjectIO::UINT16);
        EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::SingleChannel);
        EXPECT_TRUE(reader->HasSupportOfArbitraryReads());
        EXPECT_EQ(reader->GetVoxelDimensions(), glm::vec3(1.0f));
        EXPECT_EQ(reader->GetVoxelUnit(), "");
        EXPECT_EQ(reader->GetChannelNames(), (std::vector<std::string>{"Channel 1"}));
        const glm::ivec3 image(37, 29, 11);
        ExpectBox(reader->ReadBlock(glm::ivec3(0), image, 0), ProjectIO::UINT16, glm::ivec3(0),
                  image, 0, {0}, Lz4Value);
        // Boxes across chunk borders and beyond the image.
        const glm::ivec3 offsets[] = {{-5, -3, -2}, {15, 7, 3}, {30, 25, 9}, {36, 28, 10}};
        for (const glm::ivec3& o : offsets)
        {
            ExpectBox(reader->ReadBlock(o, glm::ivec3(9, 6, 4), 0), ProjectIO::UINT16, o, image, 0,
                      {0}, Lz4Value);
        }
    }
}

TEST_F(ZarrReaderTest, ReadsEveryCompressorOrderSeparatorAndType)
{
    struct Case
    {
        const char* name;
        glm::ivec3 size;
        int frames;
        int channels;
        ProjectIO::DataType type;
        Formula f;
    };
    const Case cases[] = {
        {"blosc_zstd_f4",
         {7, 6, 5},
         1,
         1,
         ProjectIO::FLOAT,
         [](int x, int y, int z, int, int) { return double(x * 0.5f - y * 3.25f + z * 100.0f); }},
        // Signed 16-bit, shifted by half the range.
        {"blosc_zlib_i2",
         {7, 6, 5},
         1,
         1,
         ProjectIO::UINT16,
         [](int x, int y, int z, int, int) { return x * 300 - y * 2000 - z * 5000 + 32768.0; }},
        {"zlib_f_order",
         {7, 6, 5},
         1,
         1,
         ProjectIO::UINT8,
         [](int x, int y, int z, int, int) { return (x + y * 10 + z * 40) % 256; }},
        {"gzip_czyx",
         {6, 5, 4},
         1,
         3,
         ProjectIO::UINT32,
         [](int x, int y, int z, int, int c) { return c * 1000000.0 + x + y * 10 + z * 100; }},
        // Doubles narrowed to float.
        {"raw_tczyx_f8",
         {5, 4, 3},
         2,
         2,
         ProjectIO::FLOAT,
         [](int x, int y, int z, int t, int c)
         { return double(float(t * 1000.0 + c * 100.0 + z * 10.0 + y + x * 0.125)); }},
        {"half",
         {4, 3, 2},
         1,
         1,
         ProjectIO::HALF_FLOAT,
         [](int x, int y, int z, int, int) { return x * 0.5 - y * 2.0 + z * 0.25; }},
        {"bool",
         {4, 3, 2},
         1,
         1,
         ProjectIO::UINT8,
         [](int x, int y, int z, int, int) { return (x + y + z) % 2 == 0 ? 1.0 : 0.0; }},
        // Named axes (t, y, x): frames of single planes.
        {"named_dims",
         {5, 6, 1},
         3,
         1,
         ProjectIO::UINT16,
         [](int x, int y, int, int t, int) { return t * 100.0 + y * 10 + x; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto reader = Open(c.name);
        EXPECT_EQ(reader->GetSize(), c.size);
        EXPECT_EQ(reader->GetFrameCount(), c.frames);
        EXPECT_EQ(int(reader->GetChannelsCount()), c.channels);
        EXPECT_EQ(reader->GetDataType(), c.type);
        std::vector<int> channels;
        for (int k = 0; k < c.channels; ++k)
        {
            channels.push_back(k);
        }
        for (int t = 0; t < c.frames; ++t)
        {
            ExpectBox(reader->ReadBlock(glm::ivec3(0), c.size, t), c.type, glm::ivec3(0), c.size, t,
                      channels, c.f);
            const glm::ivec3 offset(1, -1, c.size.z > 1 ? 1 : 0);
            ExpectBox(reader->ReadBlock(offset, glm::ivec3(3, 4, 1), t), c.type, offset, c.size, t,
                      channels, c.f);
        }
    }
}

TEST_F(ZarrReaderTest, ChunksNeverWrittenReadAsTheFillValue)
{
    auto reader = Open("fill");
    const Raster r = reader->ReadBlock(glm::ivec3(-1), glm::ivec3(10, 10, 10), 0);
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
            {
                const glm::ivec3 p(x - 1, y - 1, z - 1);
                const bool inside = glm::all(glm::greaterThanEqual(p, glm::ivec3(0))) &&
                                    glm::all(glm::lessThan(p, glm::ivec3(8)));
                const bool written = glm::all(glm::lessThan(p, glm::ivec3(4))) && inside;
                // int16 1000 and -42 shifted by 32768; 0 outside the image.
                const double expected = !inside ? 0.0 : written ? 33768.0 : 32726.0;
                ASSERT_EQ(Value(r, ProjectIO::UINT16, x, y, z, 0), expected);
            }
}

TEST_F(ZarrReaderTest, ReadsTheLevelsChannelsAndScaleOfAMultiscaleGroup)
{
    // As a series description names it: by the group's .zattrs.
    auto reader = Open("ome.zarr/.zattrs");
    EXPECT_EQ(reader->GetSize(), glm::ivec3(22, 20, 9));
    EXPECT_EQ(reader->GetResolutionLayersCount(), 2);
    EXPECT_EQ(reader->GetFrameCount(), 1);
    EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::TwoChannels);
    EXPECT_EQ(reader->GetChannelNames(), (std::vector<std::string>{"DAPI", "GFP"}));
    // The first dataset's scale times the multiscale's own.
    EXPECT_EQ(reader->GetVoxelDimensions(), glm::vec3(0.5f, 1.0f, 2.0f));
    EXPECT_EQ(reader->GetVoxelUnit(), "\xCE\xBCm");

    auto formula = [](int level)
    {
        return [level](int x, int y, int z, int, int c)
        { return double((x * 3 + y * 50 + z * 700 + c * 20000 + level * 7) % 65536); };
    };
    ExpectBox(reader->ReadBlock(glm::ivec3(0), glm::ivec3(22, 20, 9), 0), ProjectIO::UINT16,
              glm::ivec3(0), glm::ivec3(22, 20, 9), 0, {0, 1}, formula(0));
    ExpectBox(reader->ReadBlock(glm::ivec3(-2, 3, 1), glm::ivec3(16, 9, 6), 0, 1),
              ProjectIO::UINT16, glm::ivec3(-2, 3, 1), glm::ivec3(11, 10, 5), 0, {0, 1},
              formula(1));

    DataProvider provider(reader);
    provider.SetIncludedChannels({1});
    EXPECT_EQ(reader->GetChannelNames(), (std::vector<std::string>{"GFP"}));
    const Raster r = provider.ReadBlockAtResolution(glm::ivec3(0), glm::ivec3(11, 10, 5), 0, 1);
    EXPECT_EQ(r.GetDataType(), Raster::R16);
    ExpectBox(r, ProjectIO::UINT16, glm::ivec3(0), glm::ivec3(11, 10, 5), 0, {1}, formula(1));

    VeTest::LogCapture log;
    reader->SetIncludedChannels({2, 1, 1, 0, 1, 0});
    EXPECT_TRUE(log.Contains("channel 2 does not exist"));
    EXPECT_TRUE(log.Contains("only the first 4"));
    EXPECT_EQ(reader->GetIncludedChannels(), (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::FourChannels);
    ExpectBox(reader->ReadBlock(glm::ivec3(3, 4, 5), glm::ivec3(5, 4, 3), 0), ProjectIO::UINT16,
              glm::ivec3(3, 4, 5), glm::ivec3(22, 20, 9), 0, {1, 1, 0, 1}, formula(0));
}

TEST_F(ZarrReaderTest, ChannelsBeyondTheFourthAreLeftOutWithAWarning)
{
    VeTest::LogCapture log;
    auto reader = Open("five_channels");
    EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::FourChannels);
    EXPECT_TRUE(log.Contains("The Zarr store has 5 channels: the first 4 are read")) << log.Text();
    auto formula = [](int x, int y, int z, int, int c) { return c * 1000 + z * 100 + y * 10 + x; };
    ExpectBox(reader->ReadBlock(glm::ivec3(0), glm::ivec3(4, 3, 2), 0), ProjectIO::UINT16,
              glm::ivec3(0), glm::ivec3(4, 3, 2), 0, {0, 1, 2, 3}, formula);
    // The fifth, once chosen, is read without a word.
    log.Clear();
    reader->SetIncludedChannels({4});
    EXPECT_FALSE(log.Contains("W: ")) << log.Text();
    ExpectBox(reader->ReadBlock(glm::ivec3(0), glm::ivec3(4, 3, 2), 0), ProjectIO::UINT16,
              glm::ivec3(0), glm::ivec3(4, 3, 2), 0, {4}, formula);
}

TEST_F(ZarrReaderTest, AMissingLevelIsLeftOut)
{
    VeTest::LogCapture log;
    auto reader = Open("ome_missing_level");
    EXPECT_EQ(reader->GetResolutionLayersCount(), 1);
    EXPECT_EQ(reader->GetSize(), glm::ivec3(22, 20, 9));
    EXPECT_TRUE(log.Contains("level 1 cannot be read")) << log.Text();
    EXPECT_FALSE(reader->ReadBlock(glm::ivec3(0), glm::ivec3(4), 0, 1).Valid());
}

TEST_F(ZarrReaderTest, DamagedChunksAreReportedAndReadAsZero)
{
    {
        auto reader = Open("damaged_blosc");
        VeTest::LogCapture log;
        const glm::ivec3 image(37, 29, 11);
        const Raster r = reader->ReadBlock(glm::ivec3(0), image, 0);
        // Chunks (z, y, x) of 4 x 8 x 16 voxels; these five were damaged.
        const glm::ivec3 damaged[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 2, 0}};
        for (const char* key :
             {"chunk 0.0.0", "chunk 1.0.0", "chunk 2.0.0", "chunk 0.1.0", "chunk 0.2.0"})
        {
            EXPECT_TRUE(log.Contains(key)) << key << "\n" << log.Text();
        }
        EXPECT_TRUE(log.Contains("Failed to read Zarr array"));
        ExpectBox(r, ProjectIO::UINT16, glm::ivec3(0), image, 0, {0},
                  [&](int x, int y, int z, int, int)
                  {
                      for (const glm::ivec3& d : damaged)
                      {
                          if (z / 4 == d.x && y / 8 == d.y && x / 16 == d.z)
                          {
                              return 0.0;
                          }
                      }
                      return Lz4Value(x, y, z, 0, 0);
                  });
    }
    {
        auto reader = Open("damaged_zlib");
        VeTest::LogCapture log;
        const Raster r = reader->ReadBlock(glm::ivec3(0), glm::ivec3(7, 6, 5), 0);
        EXPECT_TRUE(log.Contains("chunk 0/0/0 cannot be decoded")) << log.Text();
        EXPECT_TRUE(log.Contains("more bytes than a chunk has")) << log.Text();
        // Chunks (z, y, x) of 2 x 5 x 4: (0, 0, 0) and (0, 0, 1) read as 0.
        ExpectBox(r, ProjectIO::UINT8, glm::ivec3(0), glm::ivec3(7, 6, 5), 0, {0},
                  [](int x, int y, int z, int, int)
                  { return (z < 2 && y < 5) ? 0.0 : double((x + y * 10 + z * 40) % 256); });
    }
    {
        auto reader = Open("damaged_raw");
        VeTest::LogCapture log;
        const Raster r = reader->ReadBlock(glm::ivec3(0), glm::ivec3(5, 4, 3), 0);
        EXPECT_TRUE(log.Contains("which cannot be a chunk")) << log.Text();
        EXPECT_EQ(Value(r, ProjectIO::FLOAT, 0, 0, 0, 0), 0.0);
        EXPECT_EQ(Value(r, ProjectIO::FLOAT, 4, 3, 2, 1), double(float(100.0 + 20 + 3 + 0.5)));
    }
}

TEST_F(ZarrReaderTest, StoresThatCannotBeReadLeaveAnEmptyReaderWithAClearError)
{
    struct Case
    {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"nowhere", "neither a Zarr store folder"},
        {"bad_no_metadata", "no array (.zarray) and no multiscales"},
        {"bad_huge_shape", "no usable extent"},
        {"bad_huge_chunks", "larger than 1 GiB"},
        {"bad_zero_chunks", "no usable extent"},
        {"bad_negative_shape", "no usable extent"},
        {"bad_rank_mismatch", "differ in length"},
        {"bad_int64", "cannot be read (supported"},
        {"bad_structured", "not a simple type"},
        {"bad_compressor", "compressor \"lzma\" is not supported"},
        {"bad_filters", "filters are not supported"},
        {"bad_order", "neither \"C\" nor \"F\""},
        {"bad_separator", "dimension separator"},
        {"bad_format", "not of Zarr format 2"},
        {"bad_rank_one", "1 dimensions is no volume"},
        {"bad_rank_six", "6 dimensions is no volume"},
        {"bad_empty", "the array is empty"},
        {"bad_fill", "fill value is not understood"},
        {"bad_json", "not valid JSON"},
        {"bad_not_object", "not a JSON object"},
        {"bad_deep", "not valid JSON"},
        {"bad_escape", "does not lie inside the store"},
        {"bad_attrs", "no array (.zarray) and no multiscales"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VeTest::LogCapture log;
        auto reader = Open(c.name);
        EXPECT_TRUE(log.Contains("Failed to open Zarr store")) << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
        ReaderTest::ExpectEmptyVolume(*reader);
        EXPECT_FALSE(reader->HasSupportOfArbitraryReads());
    }

    // A store opened anew after a good one leaves nothing of the first.
    auto reader = Open("blosc_lz4");
    VeTest::LogCapture log;
    reader->OpenFile(File("bad_json"));
    EXPECT_EQ(reader->GetSize(), glm::ivec3(0));
}

TEST_F(ZarrReaderTest, RequestsOutsideTheStoreAreRefused)
{
    auto reader = Open("raw_tczyx_f8");
    VeTest::LogCapture log;
    EXPECT_FALSE(reader->ReadBlock(glm::ivec3(0), glm::ivec3(0, 1, 1), 0).Valid());
    EXPECT_TRUE(log.Contains("the size must be positive"));
    EXPECT_FALSE(reader->ReadBlock(glm::ivec3(0), glm::ivec3(1), 2).Valid());
    EXPECT_FALSE(reader->ReadBlock(glm::ivec3(0), glm::ivec3(1), 0, 1).Valid());
    EXPECT_TRUE(log.Contains("the store has 2 frames and 1 levels"));
    // Wholly outside the image: zeros of the full size.
    const Raster r = reader->ReadBlock(glm::ivec3(100, 0, 0), glm::ivec3(3, 2, 1), 1);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.GetSize(), glm::ivec3(3, 2, 1));
    EXPECT_EQ(Value(r, ProjectIO::FLOAT, 2, 1, 0, 1), 0.0);
}

TEST_F(ZarrReaderTest, ManyThreadsReadOneReaderAtOnce)
{
    auto reader = Open("ome.zarr");
    ReaderTest::ExpectBoxesReadInParallel<uint16_t>(
        *reader, 2,
        [](std::mt19937& random)
        {
            ReaderTest::BoxRead box;
            box.level = int(random() % 2);
            box.image = box.level == 0 ? glm::ivec3(22, 20, 9) : glm::ivec3(11, 10, 5);
            box.offset =
                glm::ivec3(int(random() % 26) - 3, int(random() % 24) - 3, int(random() % 10) - 1);
            box.size =
                glm::ivec3(int(random() % 10) + 1, int(random() % 10) + 1, int(random() % 4) + 1);
            return box;
        },
        [](glm::ivec3 p, int, int c, int level)
        { return (p.x * 3 + p.y * 50 + p.z * 700 + c * 20000 + level * 7) % 65536; });
}
} // namespace
