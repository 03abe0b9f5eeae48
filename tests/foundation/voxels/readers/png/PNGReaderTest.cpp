#include "foundation/voxels/readers/png/PNGReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/shared/PlaneReaderTest.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using namespace PlaneTest;

// Fixtures are written once per run by pypng (png_fixtures.py), each with the
// voxels it holds beside it.
namespace
{
const FixtureImages kFixtures("png_fixtures.py", ".png");

const std::string kSuite = "/usr/share/doc/libsixel-examples/examples/images/pngsuite/";

// The PngSuite name of the interlaced twin: "basn0g08" -> "basi0g08".
std::string Interlaced(const std::string& name)
{
    return name.substr(0, 3) + "i" + name.substr(4);
}
} // namespace

TEST(PNGReader, DeliversWhatTheWriterPutIn)
{
    const struct
    {
        const char* name;
        glm::ivec3 size;
        Raster::DataType type;
    } cases[] = {
        {"gray8", {37, 20, 1}, Raster::R8},
        {"gray16", {21, 13, 1}, Raster::R16},
        {"grayalpha8", {11, 9, 1}, Raster::RG8},
        {"rgb8", {23, 17, 1}, Raster::RGB8},
        {"rgb16", {19, 15, 1}, Raster::RGB16},
        {"rgba16", {5, 7, 1}, Raster::RGBA16},
        {"rgb8_interlaced", {23, 17, 1}, Raster::RGB8},
        {"gray4", {9, 6, 1}, Raster::R8},
        {"palette", {10, 8, 1}, Raster::RGB8},
        {"palette_alpha", {10, 8, 1}, Raster::RGBA8},
        {"gray8_trns", {37, 20, 1}, Raster::RG8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PNGReader reader;
        reader.OpenFiles({kFixtures.Image(c.name)});
        EXPECT_EQ(reader.GetSize(), c.size);
        EXPECT_EQ(reader.GetFrameCount(), 1);
        EXPECT_EQ(ProjectIO::DataTypeAndChannelToRasterType(reader.GetDataType(),
                                                            reader.GetChannelsCount()),
                  c.type);
        EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
        ExpectVoxels(reader, kFixtures.Expected(c.name));
    }
}

TEST(PNGReader, ReadsThePngSuiteAsPypngDoes)
{
    ASSERT_TRUE(fs::is_directory(kSuite)) << "libsixel-examples is not installed";
    const char* names[] = {"basn0g01", "basn0g02", "basn0g04", "basn0g08", "basn0g16",
                           "basn2c08", "basn2c16", "basn3p01", "basn3p02", "basn3p04",
                           "basn3p08", "basn4a08", "basn4a16", "basn6a08", "basn6a16"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        PNGReader plain;
        plain.OpenFiles({kSuite + "basic/" + name + ".png"});
        ASSERT_EQ(plain.GetSize(), glm::ivec3(32, 32, 1));
        ExpectVoxels(plain, kFixtures.Expected(std::string("real_") + name));

        // The interlaced twin holds the same picture.
        const std::string interlaced = Interlaced(name);
        PNGReader adam7;
        adam7.OpenFiles({kSuite + "interlacing/" + interlaced + ".png"});
        ExpectVoxels(adam7, kFixtures.Expected(std::string("real_") + name));
    }
    // Odd sizes from 1 x 1 to 40 x 40, interlaced and not.
    for (const fs::directory_entry& entry : fs::directory_iterator(kSuite + "odd"))
    {
        const std::string name = entry.path().filename().string();
        if (name[3] != 'n')
        {
            continue;
        }
        SCOPED_TRACE(name);
        PNGReader plain, adam7;
        plain.OpenFiles({entry.path().string()});
        adam7.OpenFiles({kSuite + "odd/" + Interlaced(name)});
        const int side = std::stoi(name.substr(1, 2));
        ASSERT_EQ(plain.GetSize(), glm::ivec3(side, side, 1));
        EXPECT_EQ(PlaneBytes(ReadPlane(plain, 0), 0), PlaneBytes(ReadPlane(adam7, 0), 0));
    }
}

TEST(PNGReader, CorruptSuiteFilesAreReportedNeverFatal)
{
    VeTest::MessageBoxScript boxes;
    for (const fs::directory_entry& entry : fs::directory_iterator(kSuite + "corrupted"))
    {
        SCOPED_TRACE(entry.path().filename().string());
        VeTest::LogCapture log;
        PNGReader reader;
        reader.OpenFiles({entry.path().string()});
        if (reader.GetSize() == glm::ivec3(0, 0, 0))
        {
            EXPECT_TRUE(log.Contains("Failed to open PNG file")) << log.Text();
            continue;
        }
        const Raster plane = ReadPlane(reader, 0);
        EXPECT_TRUE(plane.Valid());
        EXPECT_TRUE(log.Contains("Failed to read PNG file")) << log.Text();
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(PNGReader, FilesArePlanesOfOneStackInTheFirstFilesType)
{
    {
        SCOPED_TRACE("three planes");
        PNGReader reader;
        reader.OpenFiles(
            {kFixtures.Image("plane_0"), kFixtures.Image("plane_1"), kFixtures.Image("plane_2")});
        EXPECT_EQ(reader.GetSize(), glm::ivec3(5, 6, 3));
        EXPECT_EQ(reader.GetFrameCount(), 1);
        ExpectVoxels(reader, kFixtures.Expected("planes"));
    }
    // 16-bit grey first: an 8-bit file is widened to 16 bits, a larger one cut.
    const std::string planes = kFixtures.Expected("planes");
    const size_t planeBytes = 5 * 6 * 2;
    VeTest::LogCapture log;
    PNGReader reader;
    reader.OpenFiles({kFixtures.Image("plane_0"), kFixtures.Image("mixed_gray8"),
                      kFixtures.Image("mixed_big"), kFixtures.Image("rgb16")});
    ASSERT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    ASSERT_EQ(int(reader.GetChannelsCount()), 1);

    // 8-bit values widen to v * 257 (0 to 0, 255 to 65535).
    const std::string eight = kFixtures.Expected("mixed_gray8");
    const Raster widened = ReadPlane(reader, 1);
    for (int y = 0; y < 6; ++y)
    {
        const uint8_t* row = widened.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < 5; ++x)
        {
            uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            EXPECT_EQ(v, uint8_t(eight[size_t(y) * 5 + x]) * 257);
        }
    }

    log.Clear();
    const Raster big = ReadPlane(reader, 2);
    EXPECT_TRUE(log.Contains("only the part both share is read"));
    EXPECT_EQ(PlaneBytes(big, 0), planes.substr(planeBytes, planeBytes));

    // Colour into grey: a plane of the stack's type.
    const Raster grey = ReadPlane(reader, 3);
    EXPECT_EQ(grey.GetDataType(), Raster::R16);
}

TEST(PNGReader, ColourSeriesTakeGreyFilesAsGreyColour)
{
    PNGReader reader;
    reader.OpenFiles(
        {kFixtures.Image("rgb8"), kFixtures.Image("gray8")}); // 23 x 17 RGB, then 37 x 20 grey
    ASSERT_EQ(reader.GetSize(), glm::ivec3(23, 17, 2));
    const Raster plane = ReadPlane(reader, 1);
    ASSERT_EQ(plane.GetDataType(), Raster::RGB8);
    const std::string grey = kFixtures.Expected("gray8");
    for (int y = 0; y < 17; ++y)
    {
        const uint8_t* row = plane.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < 23; ++x)
        {
            const uint8_t g = uint8_t(grey[size_t(y) * 37 + x]);
            ASSERT_EQ(row[3 * x], g);
            ASSERT_EQ(row[3 * x + 1], g);
            ASSERT_EQ(row[3 * x + 2], g);
        }
    }
}

TEST(PNGReader, OnlyWholePlanesOfFrameZeroAreServed)
{
    PNGReader reader;
    reader.OpenFiles({kFixtures.Image("plane_0"), kFixtures.Image("plane_1")}); // 5 x 6 x 2
    ExpectOnlyWholePlanes(reader, "png");
    EXPECT_TRUE(reader.ReadBlock(glm::ivec3(0, 0, 0), glm::ivec3(5, 6, 2), 0).Valid());
}

TEST(PNGReader, BadFilesGiveALoggedErrorAndNothingToRead)
{
    VeTest::MessageBoxScript boxes;
    ExpectBadFilesRefused<PNGReader>([](PNGReader& reader, const std::string& name)
                                     { reader.OpenFiles({kFixtures.Image(name)}); },
                                     "gray8", glm::ivec3(37, 20, 1),
                                     {"empty", "wrong_magic", "truncated_header", "truncated_data",
                                      "no_iend", "huge", "huge_max", "zero", "chunk_past_end",
                                      "no_such_file"},
                                     "PNG", glm::ivec3(0, 0, 1));
    VeTest::LogCapture log;
    PNGReader none;
    none.OpenFiles({});
    EXPECT_TRUE(log.Contains("No PNG files were given."));
    EXPECT_EQ(none.GetSize(), glm::ivec3(0, 0, 0));
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(PNGReader, DamagedDataAndLaterFilesAreReportedAtTheRead)
{
    VeTest::MessageBoxScript boxes;
    for (const char* name : {"bad_zlib", "zlib_bomb"})
    {
        SCOPED_TRACE(name);
        VeTest::LogCapture log;
        PNGReader reader;
        reader.OpenFiles({kFixtures.Image(name)});
        ASSERT_EQ(reader.GetSize(), glm::ivec3(8, 8, 1));
        const Raster plane = ReadPlane(reader, 0);
        EXPECT_TRUE(plane.Valid());
        if (std::string(name) == "bad_zlib")
        {
            EXPECT_TRUE(log.Contains("Failed to read PNG file")) << log.Text();
        }
    }
    // Later files cut short or missing: logged, the plane stays zero.
    VeTest::LogCapture log;
    PNGReader reader;
    reader.OpenFiles({kFixtures.Image("rgb8"), kFixtures.Image("truncated_data"),
                      kFixtures.Image("no_such_file")});
    for (int z : {1, 2})
    {
        log.Clear();
        const Raster plane = ReadPlane(reader, z);
        ASSERT_TRUE(plane.Valid());
        EXPECT_TRUE(log.Contains("Failed to read PNG file")) << log.Text();
    }
    EXPECT_EQ(PlaneBytes(ReadPlane(reader, 2), 0), std::string(23 * 17 * 3, '\0'));
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(PNGReader, PlanesReadOnManyThreadsAtOnceAreAllRight)
{
    PNGReader reader;
    reader.OpenFiles(
        {kFixtures.Image("plane_0"), kFixtures.Image("plane_1"), kFixtures.Image("plane_2")});
    ExpectPlanesReadInParallel(reader, kFixtures.Expected("planes"), 20);
}
