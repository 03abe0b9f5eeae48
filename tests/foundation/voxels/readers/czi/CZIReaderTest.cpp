#include "foundation/voxels/readers/czi/CZIReader.h"
#include "CziTestFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <thread>

using namespace CziTest;

namespace
{
// Channel `channel` of voxel (x, y, z).
uint32_t Voxel(const Raster& r, int x, int y, int z, int channel = 0)
{
    int channels = 1;
    int bytes = 1;
    switch (r.GetDataType())
    {
    case Raster::R8:
        break;
    case Raster::RG8:
        channels = 2;
        break;
    case Raster::RGB8:
        channels = 3;
        break;
    case Raster::RGBA8:
        channels = 4;
        break;
    case Raster::R16:
        bytes = 2;
        break;
    case Raster::RG16:
        bytes = 2;
        channels = 2;
        break;
    default:
        ADD_FAILURE() << "unexpected raster type " << r.GetDataType();
        return 0;
    }
    const uint8_t* p = r.GetScanLinePtr(y, z, true) + (x * channels + channel) * bytes;
    return bytes == 1 ? p[0] : uint32_t(p[0] | (p[1] << 8));
}

// Plane bytes at (x, y) of a Pixels8/Pixels16 picture of that width.
uint32_t Expected8(int width, int seed, int x, int y)
{
    return Pixels8(width, y + 1, seed)[size_t(y) * width + x];
}
uint32_t Expected16(int width, int seed, int x, int y)
{
    const auto p = Pixels16(width, y + 1, seed);
    const size_t i = (size_t(y) * width + x) * 2;
    return uint32_t(p[i] | (p[i + 1] << 8));
}

SubBlockPlan Plane8(int x, int y, int w, int h, int z, int t, int c, int seed)
{
    SubBlockPlan s;
    s.dims = {{"X", x, w}, {"Y", y, h}, {"Z", z, 1}, {"T", t, 1}, {"C", c, 1}};
    s.data = Pixels8(w, h, seed);
    return s;
}

struct Opened
{
    VeTest::TempDir dir;
    CZIReader reader;
    bool ok = false;
    explicit Opened(const CziFile& file)
    {
        file.Write(dir / "a.czi");
        ok = reader.OpenFile((dir / "a.czi").string());
    }
};
} // namespace

TEST(CZIReader, RefusesFilesThatAreNotCZIWithTheirWarning)
{
    CziFile good;
    good.xml = MakeXml({});
    good.subBlocks = {Plane8(0, 0, 4, 2, 0, 0, 0, 1)};
    struct Case
    {
        const char* name;
        CziFile file;
        const char* warning;
    };
    CziFile wrongStart = good;
    wrongStart.fileId = "ZISRAWDIRECTORY";
    CziFile noDirectory = good;
    noDirectory.directoryPositionOverride = 0;
    CziFile noMetadata = good;
    noMetadata.metadataPositionOverride = 0;
    const Case cases[] = {
        {"wrong first segment", wrongStart,
         "WARNING: Input file does not start with a ZISRAWFILE segment."},
        {"no directory", noDirectory, "WARNING: Missing subblock position."},
        {"no metadata", noMetadata, "WARNING: Missing metadata position."},
    };
    for (const Case& c : cases)
    {
        VeTest::LogCapture log;
        Opened o(c.file);
        EXPECT_FALSE(o.ok) << c.name;
        EXPECT_TRUE(log.Contains(std::string("W: ") + c.warning)) << c.name << ": " << log.Text();
        EXPECT_TRUE(log.Contains("File:")) << c.name;
        EXPECT_EQ(o.reader.GetSize(), glm::ivec3(0, 0, 0)) << c.name;
    }

    VeTest::LogCapture log;
    CZIReader reader;
    EXPECT_FALSE(reader.OpenFile("/nonexistent/folder/file.czi"));
    EXPECT_EQ(log.Text(), "");
}

TEST(CZIReader, DescribesTheVolumeFromMetadataAndDirectory)
{
    CziFile file;
    Description d;
    d.sizeX = 999; // the directory's extent wins
    d.sizeY = 999;
    d.sizeC = 2;
    d.sizeT = 1;
    d.channelNames = {"DAPI", "GFP"};
    d.distanceX = "2.5e-7";
    d.distanceY = "1E-6";
    file.xml = MakeXml(d);
    file.subBlocks = {Plane8(100, 50, 6, 4, 0, 0, 0, 1), Plane8(100, 50, 6, 4, 0, 0, 1, 2)};
    Opened o(file);
    ASSERT_TRUE(o.ok);
    CZIReader& r = o.reader;
    EXPECT_EQ(r.GetSize(), glm::ivec3(6, 4, 1));
    EXPECT_EQ(r.GetFrameCount(), 1);
    EXPECT_EQ(r.GetChannelNames(), (std::vector<std::string>{"DAPI", "GFP"}));
    EXPECT_EQ(r.GetIncludedChannels(), (std::vector<int>{0, 1}));
    EXPECT_EQ(r.GetChannelsCount(), ProjectIO::TwoChannels);
    EXPECT_EQ(r.GetDataType(), ProjectIO::UINT8);
    EXPECT_FLOAT_EQ(r.GetVoxelDimensions().x, 0.25f);
    EXPECT_FLOAT_EQ(r.GetVoxelDimensions().y, 1.0f);
    EXPECT_FLOAT_EQ(r.GetVoxelDimensions().z, 1.0f); // no Distance Z
    EXPECT_FALSE(r.HasSupportOfArbitraryReads());
    EXPECT_EQ(r.GetVoxelUnit(), "");
    EXPECT_EQ(r.GetDefaultOpticalModel(), IReader::DEFAULT);

    // The box's origin is the sub-blocks' corner (100, 50).
    const Raster plane = r.ReadBlock({0, 0, 0}, {6, 4, 1}, 0);
    ASSERT_EQ(plane.GetDataType(), Raster::RG8);
    ASSERT_EQ(plane.GetSize(), glm::ivec3(6, 4, 1));
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            EXPECT_EQ(Voxel(plane, x, y, 0, 0), Expected8(6, 1, x, y));
            EXPECT_EQ(Voxel(plane, x, y, 0, 1), Expected8(6, 2, x, y));
        }
    }
    // A box inside the plane crops the sub-blocks.
    const Raster part = r.ReadBlock({2, 1, 0}, {3, 2, 1}, 0);
    EXPECT_EQ(Voxel(part, 0, 0, 0, 1), Expected8(6, 2, 2, 1));
    EXPECT_EQ(Voxel(part, 2, 1, 0, 0), Expected8(6, 1, 4, 2));
}

TEST(CZIReader, JoinsTheTilesOfAPlane)
{
    CziFile file;
    file.xml = MakeXml({});
    file.subBlocks = {Plane8(0, 0, 8, 4, 0, 0, 0, 1), Plane8(8, 0, 8, 4, 0, 0, 0, 2)};
    Opened o(file);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.reader.GetSize(), glm::ivec3(16, 4, 1));
    const Raster plane = o.reader.ReadBlock({0, 0, 0}, {16, 4, 1}, 0);
    ASSERT_EQ(plane.GetDataType(), Raster::R8);
    EXPECT_EQ(Voxel(plane, 3, 2, 0), Expected8(8, 1, 3, 2));
    EXPECT_EQ(Voxel(plane, 11, 2, 0), Expected8(8, 2, 3, 2));
}

TEST(CZIReader, IncludesAtMostFourChannels)
{
    CziFile file;
    Description d;
    d.sizeC = 6;
    file.xml = MakeXml(d);
    for (int c = 0; c < 6; ++c)
    {
        file.subBlocks.push_back(Plane8(0, 0, 4, 2, 0, 0, c, 10 + c));
    }
    VeTest::LogCapture opening;
    Opened o(file);
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(opening.Contains("has 6 channels: the first 4 are read")) << opening.Text();
    EXPECT_EQ(o.reader.GetIncludedChannels(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(o.reader.GetChannelsCount(), ProjectIO::FourChannels);
    EXPECT_EQ(o.reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0).GetDataType(), Raster::RGBA8);

    // Any channel can be chosen; five at once cannot be read.
    o.reader.SetIncludedChannels({5});
    const Raster five = o.reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0);
    ASSERT_EQ(five.GetDataType(), Raster::R8);
    EXPECT_EQ(Voxel(five, 1, 1, 0), Expected8(4, 15, 1, 1));
    VeTest::LogCapture log;
    o.reader.SetIncludedChannels({0, 1, 2, 3, 4});
    EXPECT_EQ(o.reader.GetChannelsCount(), ProjectIO::FourChannels);
    EXPECT_FALSE(o.reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0).Valid());
    EXPECT_TRUE(log.Contains("at most 4"));
}

TEST(CZIReader, ReadsGray16AsSixteenBits)
{
    CziFile file;
    Description d;
    d.pixelType = "Gray16";
    file.xml = MakeXml(d);
    SubBlockPlan s = Plane8(0, 0, 5, 3, 0, 0, 0, 0);
    s.data = Pixels16(5, 3, 4);
    file.subBlocks = {s};
    Opened o(file);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.reader.GetDataType(), ProjectIO::UINT16);
    const Raster plane = o.reader.ReadBlock({0, 0, 0}, {5, 3, 1}, 0);
    ASSERT_EQ(plane.GetDataType(), Raster::R16);
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 5; ++x)
        {
            EXPECT_EQ(Voxel(plane, x, y, 0), Expected16(5, 4, x, y));
        }
    }
}

TEST(CZIReader, PixelTypesMapToDataTypes)
{
    const std::pair<const char*, ProjectIO::DataType> cases[] = {{"Gray8", ProjectIO::UINT8},
                                                                 {"Gray16", ProjectIO::UINT16},
                                                                 {"Gray32", ProjectIO::UINT32},
                                                                 {"Bgr24", ProjectIO::UINT8},
                                                                 {"Gray32Float", ProjectIO::UINT8}};
    for (const auto& [pixelType, expected] : cases)
    {
        CziFile file;
        Description d;
        d.pixelType = pixelType;
        file.xml = MakeXml(d);
        file.subBlocks = {Plane8(0, 0, 2, 2, 0, 0, 0, 1)};
        file.subBlocks[0].data.resize(16);
        Opened o(file);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.reader.GetDataType(), expected) << pixelType;
    }
}

TEST(CZIReader, FramesTakeTheSubBlocksOfTheirTimePoint)
{
    CziFile file;
    Description d;
    d.sizeT = 2;
    file.xml = MakeXml(d);
    file.subBlocks = {Plane8(0, 0, 4, 2, 0, 0, 0, 1), Plane8(0, 0, 4, 2, 0, 1, 0, 2)};
    Opened o(file);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.reader.GetFrameCount(), 2);
    EXPECT_EQ(Voxel(o.reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0), 2, 1, 0), Expected8(4, 1, 2, 1));
    EXPECT_EQ(Voxel(o.reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 1), 2, 1, 0), Expected8(4, 2, 2, 1));
    const Raster none = o.reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 2);
    ASSERT_TRUE(none.Valid());
    EXPECT_EQ(Voxel(none, 2, 1, 0), 0u);
}

TEST(CZIReader, SkipsTheSubBlockMetadata)
{
    CziFile file;
    file.xml = MakeXml({});
    SubBlockPlan s = Plane8(0, 0, 4, 2, 0, 0, 0, 3);
    s.metadata.assign(400, 'M');
    file.subBlocks = {s};
    Opened o(file);
    ASSERT_TRUE(o.ok);
    const Raster plane = o.reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0);
    EXPECT_EQ(Voxel(plane, 0, 0, 0), Expected8(4, 3, 0, 0));
    EXPECT_EQ(Voxel(plane, 3, 1, 0), Expected8(4, 3, 3, 1));
}

TEST(CZIReader, ReadsBoxesOfSeveralPlanesCountedFromTheFirstPlane)
{
    // The file's z runs from 5 to 7; the volume's from 0 to 2.
    CziFile file;
    file.xml = MakeXml({});
    for (int z = 0; z < 3; ++z)
    {
        file.subBlocks.push_back(Plane8(0, 0, 4, 2, 5 + z, 0, 0, 20 + z));
    }
    Opened o(file);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.reader.GetSize(), glm::ivec3(4, 2, 3));
    const Raster all = o.reader.ReadBlock({0, 0, 0}, {4, 2, 3}, 0);
    for (int z = 0; z < 3; ++z)
    {
        EXPECT_EQ(Voxel(all, 1, 1, z), Expected8(4, 20 + z, 1, 1)) << z;
    }
    const Raster last = o.reader.ReadBlock({0, 0, 1}, {4, 2, 2}, 0);
    EXPECT_EQ(Voxel(last, 1, 1, 0), Expected8(4, 21, 1, 1));
    EXPECT_EQ(Voxel(last, 1, 1, 1), Expected8(4, 22, 1, 1));
}

TEST(CZIReader, SubBlocksWithoutZOrTimeAxesArePlanesOfFrameZero)
{
    // A two-channel picture whose sub-blocks name X, Y and C only.
    CziFile file;
    Description d;
    d.sizeC = 2;
    file.xml = MakeXml(d);
    for (int c = 0; c < 2; ++c)
    {
        SubBlockPlan s;
        s.dims = {{"X", 0, 4}, {"Y", 0, 2}, {"C", c, 1}};
        s.data = Pixels8(4, 2, 30 + c);
        file.subBlocks.push_back(s);
    }
    Opened o(file);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.reader.GetSize(), glm::ivec3(4, 2, 1));
    const Raster plane = o.reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0);
    ASSERT_EQ(plane.GetDataType(), Raster::RG8);
    EXPECT_EQ(Voxel(plane, 2, 1, 0, 0), Expected8(4, 30, 2, 1));
    EXPECT_EQ(Voxel(plane, 2, 1, 0, 1), Expected8(4, 31, 2, 1));
}

TEST(CZIReader, LeavesPyramidLayersOut)
{
    CziFile file;
    file.xml = MakeXml({});
    SubBlockPlan reduced = Plane8(0, 0, 8, 8, 0, 0, 0, 0);
    reduced.dims[0].storedSize = 4;
    reduced.dims[1].storedSize = 4;
    reduced.data = std::vector<uint8_t>(16, 0xEE);
    file.subBlocks = {Plane8(0, 0, 8, 8, 0, 0, 0, 5), reduced};
    Opened o(file);
    ASSERT_TRUE(o.ok);
    const Raster plane = o.reader.ReadBlock({0, 0, 0}, {8, 8, 1}, 0);
    for (int y = 0; y < 8; ++y)
    {
        EXPECT_EQ(Voxel(plane, 7, y, 0), Expected8(8, 5, 7, y));
    }
}

TEST(CZIReader, MetadataThatDoesNotParseLeavesTheDefaults)
{
    CziFile file;
    file.xml = "<ImageDocument><Metadata><SizeX>5</Sz";
    file.subBlocks = {Plane8(0, 0, 4, 2, 0, 0, 0, 1)};
    Opened o(file);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.reader.GetSize(), glm::ivec3(4, 2, 1));
    EXPECT_TRUE(o.reader.GetChannelNames().empty());
    EXPECT_EQ(o.reader.GetIncludedChannels(), std::vector<int>{0});
    EXPECT_EQ(o.reader.GetFrameCount(), 1);
    EXPECT_EQ(o.reader.GetVoxelDimensions(), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(o.reader.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(Voxel(o.reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0), 1, 1, 0), Expected8(4, 1, 1, 1));
}

TEST(CZIReader, OpeningAnotherFileReplacesWhatWasRead)
{
    VeTest::TempDir dir;
    CziFile a;
    Description d;
    d.sizeC = 2;
    d.channelNames = {"A0", "A1"};
    a.xml = MakeXml(d);
    a.subBlocks = {Plane8(0, 0, 6, 3, 0, 0, 0, 1), Plane8(0, 0, 6, 3, 0, 0, 1, 2)};
    a.Write(dir / "a.czi");
    CziFile b;
    b.xml = MakeXml({});
    b.subBlocks = {Plane8(10, 10, 4, 2, 0, 0, 0, 3)};
    b.Write(dir / "b.czi");
    CziFile broken = b;
    broken.metadataPositionOverride = 0;
    broken.Write(dir / "broken.czi");

    CZIReader r;
    ASSERT_TRUE(r.OpenFile((dir / "a.czi").string()));
    ASSERT_TRUE(r.OpenFile((dir / "b.czi").string()));
    EXPECT_EQ(r.GetSize(), glm::ivec3(4, 2, 1));
    EXPECT_TRUE(r.GetChannelNames().empty());
    EXPECT_EQ(Voxel(r.ReadBlock({0, 0, 0}, {4, 2, 1}, 0), 3, 1, 0), Expected8(4, 3, 3, 1));

    // A file that fails leaves nothing of the one before.
    VeTest::LogCapture log;
    ASSERT_TRUE(r.OpenFile((dir / "a.czi").string()));
    EXPECT_FALSE(r.OpenFile((dir / "broken.czi").string()));
    EXPECT_EQ(r.GetSize(), glm::ivec3(0, 0, 0));
    const Raster empty = r.ReadBlock({0, 0, 0}, {6, 3, 1}, 0);
    EXPECT_EQ(Voxel(empty, 1, 1, 0, 0), 0u);
}

TEST(CZIReader, PlanesCanBeReadOnSeveralThreadsAtOnce)
{
    // Raw, zstd and JPEG XR sub-blocks (the last decoded in child processes).
    VeTest::TempDir scratch;
    CziFile file;
    Description d;
    d.sizeC = 2;
    file.xml = MakeXml(d);
    for (int z = 0; z < 8; ++z)
    {
        for (int c = 0; c < 2; ++c)
        {
            SubBlockPlan s = Plane8(0, 0, 32, 16, z, 0, c, z * 2 + c);
            if ((z + c) % 3 == 1)
            {
                s.compression = 5;
                s.data = Zstd0(s.data);
            }
            else if ((z + c) % 3 == 2)
            {
                s.compression = 4;
                s.data = JpegXr(s.data, 32, 16, 1, scratch / "s.jxr");
            }
            file.subBlocks.push_back(s);
        }
    }
    Opened opened(file);
    ASSERT_TRUE(opened.ok);
    CZIReader& reader = opened.reader;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back(
            [&, t]()
            {
                for (int round = 0; round < 20; ++round)
                {
                    const int z = (t + round) % 8;
                    const Raster plane = reader.ReadBlock({0, 0, z}, {32, 16, 1}, 0);
                    for (int c = 0; c < 2; ++c)
                    {
                        if (Voxel(plane, 31, 15, 0, c) != Expected8(32, z * 2 + c, 31, 15) ||
                            Voxel(plane, 5, 3, 0, c) != Expected8(32, z * 2 + c, 5, 3))
                        {
                            ++wrong;
                        }
                    }
                }
            });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}
