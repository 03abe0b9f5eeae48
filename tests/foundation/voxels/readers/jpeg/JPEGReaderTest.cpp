#include "foundation/voxels/readers/jpeg/JPEGReader.h"

#include "foundation/voxels/readers/shared/PlaneReaderTest.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using namespace PlaneTest;

// Fixtures are written once per run by cjpeg (jpeg_fixtures.py); beside each is what
// djpeg decodes of it. Both decoders use libjpeg's defaults, so voxels match exactly.
namespace
{
const FixtureImages kFixtures("jpeg_fixtures.py", ".jpg");

const std::string kImages = "/usr/share/doc/libsixel-examples/examples/images/";
} // namespace

TEST(JPEGReader, DecodesAsDjpegDoes)
{
    const struct
    {
        const char* name;
        int channels;
    } cases[] = {
        {"colour", 3},           {"colour_444", 3},        {"colour_progressive", 3},
        {"colour_restart", 3},   {"colour_arithmetic", 3}, {"grey", 1},
        {"grey_progressive", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        JPEGReader reader;
        reader.OpenFiles({kFixtures.Image(c.name)});
        EXPECT_EQ(reader.GetSize(), glm::ivec3(61, 45, 1));
        EXPECT_EQ(reader.GetFrameCount(), 1);
        EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8);
        EXPECT_EQ(int(reader.GetChannelsCount()), c.channels);
        EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
        ExpectVoxels(reader, kFixtures.Expected(c.name));
    }
}

TEST(JPEGReader, ReadsRealPicturesAsDjpegDoes)
{
    ASSERT_TRUE(fs::is_directory(kImages)) << "libsixel-examples is not installed";
    for (const char* name : {"snake", "snake-progressive", "snake-grayscale", "egret"})
    {
        SCOPED_TRACE(name);
        JPEGReader reader;
        reader.OpenFiles({kImages + name + ".jpg"});
        EXPECT_EQ(reader.GetSize(), glm::ivec3(600, 450, 1));
        ExpectVoxels(reader, kFixtures.Expected(std::string("real_") + name));
    }
}

TEST(JPEGReader, FilesArePlanesOfOneStackInTheFirstFilesChannels)
{
    {
        SCOPED_TRACE("three planes");
        JPEGReader reader;
        reader.OpenFiles(
            {kFixtures.Image("plane_0"), kFixtures.Image("plane_1"), kFixtures.Image("plane_2")});
        EXPECT_EQ(reader.GetSize(), glm::ivec3(61, 45, 3));
        ExpectVoxels(reader, kFixtures.Expected("plane_0") + kFixtures.Expected("plane_1") +
                                 kFixtures.Expected("plane_2"));
    }
    {
        SCOPED_TRACE("a colour file in a grey stack: its grey, as djpeg -grayscale gives it");
        JPEGReader reader;
        reader.OpenFiles({kFixtures.Image("grey"), kFixtures.Image("colour")});
        ASSERT_EQ(int(reader.GetChannelsCount()), 1);
        EXPECT_TRUE(PlaneBytes(ReadPlane(reader, 1), 0) == kFixtures.Expected("colour_as_grey"));
    }
    {
        SCOPED_TRACE("a grey file in a colour stack: its grey in red, green and blue");
        JPEGReader reader;
        reader.OpenFiles({kFixtures.Image("colour"), kFixtures.Image("grey")});
        ASSERT_EQ(int(reader.GetChannelsCount()), 3);
        const std::string grey = kFixtures.Expected("grey");
        const std::string rgb = PlaneBytes(ReadPlane(reader, 1), 0);
        ASSERT_EQ(rgb.size(), grey.size() * 3);
        for (size_t i = 0; i < grey.size(); ++i)
        {
            ASSERT_EQ(rgb[3 * i], grey[i]);
            ASSERT_EQ(rgb[3 * i + 1], grey[i]);
            ASSERT_EQ(rgb[3 * i + 2], grey[i]);
        }
    }
    {
        SCOPED_TRACE("a larger file: the top-left part, with a warning");
        VeTest::LogCapture log;
        JPEGReader reader;
        reader.OpenFiles({kFixtures.Image("colour"), kFixtures.Image("big")});
        const std::string plane = PlaneBytes(ReadPlane(reader, 1), 0);
        EXPECT_TRUE(log.Contains("only the part both share is read"));
        const std::string big = kFixtures.Expected("big"); // 122 x 90 RGB
        for (int y = 0; y < 45; ++y)
        {
            ASSERT_TRUE(plane.substr(size_t(y) * 61 * 3, 61 * 3) ==
                        big.substr(size_t(y) * 122 * 3, 61 * 3))
                << "row " << y;
        }
    }
}

TEST(JPEGReader, CopiesKeepTheFilesLayoutAndChannelSelection)
{
    JPEGReader reader;
    reader.OpenFiles({kFixtures.Image("plane_0"), kFixtures.Image("plane_1")});
    reader.SetIncludedChannels({2});
    JPEGReader copy(reader);
    EXPECT_EQ(copy.GetSize(), glm::ivec3(61, 45, 2));
    EXPECT_EQ(copy.GetIncludedChannels(), std::vector<int>{2});
    EXPECT_TRUE(PlaneBytes(ReadPlane(copy, 1), 0) == kFixtures.Expected("plane_1"));
    JPEGReader assigned;
    assigned = reader;
    EXPECT_EQ(assigned.GetSize(), glm::ivec3(61, 45, 2));
    EXPECT_EQ(assigned.GetIncludedChannels(), std::vector<int>{2});
}

TEST(JPEGReader, OnlyWholePlanesOfFrameZeroAreServed)
{
    JPEGReader reader;
    reader.OpenFiles({kFixtures.Image("grey")});
    ExpectOnlyWholePlanes(reader, "jpeg");
}

TEST(JPEGReader, BadFilesGiveALoggedErrorAndNothingToRead)
{
    VeTest::MessageBoxScript boxes;
    ExpectBadFilesRefused<JPEGReader>([](JPEGReader& reader, const std::string& name)
                                      { reader.OpenFiles({kFixtures.Image(name)}); },
                                      "grey", glm::ivec3(61, 45, 1),
                                      {"empty", "wrong_magic", "truncated_header", "truncated_data",
                                       "no_scan", "segment_past_end", "huge", "zero", "cmyk",
                                       "no_such_file"},
                                      "JPEG", glm::ivec3(0, 0, 1));
    VeTest::LogCapture log;
    JPEGReader none;
    none.OpenFiles({});
    EXPECT_TRUE(log.Contains("No JPEG files were given."));
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(JPEGReader, DamagedDataAndLaterFilesAreReportedAtTheRead)
{
    VeTest::MessageBoxScript boxes;
    {
        SCOPED_TRACE("garbage in the scan: decoded around, with a warning");
        VeTest::LogCapture log;
        JPEGReader reader;
        reader.OpenFiles({kFixtures.Image("garbled")});
        ASSERT_EQ(reader.GetSize(), glm::ivec3(61, 45, 1));
        EXPECT_TRUE(ReadPlane(reader, 0).Valid());
        EXPECT_TRUE(log.Contains("is damaged") || log.Contains("Failed to read JPEG file"))
            << log.Text();
    }
    {
        SCOPED_TRACE("a thousand and more scans: refused before they take hours");
        VeTest::LogCapture log;
        JPEGReader reader;
        reader.OpenFiles({kFixtures.Image("many_scans")});
        ASSERT_EQ(reader.GetSize(), glm::ivec3(61, 45, 1));
        EXPECT_TRUE(ReadPlane(reader, 0).Valid());
        EXPECT_TRUE(log.Contains("more than 1000 scans")) << log.Text();
    }
    VeTest::LogCapture log;
    JPEGReader reader;
    reader.OpenFiles({kFixtures.Image("colour"), kFixtures.Image("wrong_magic"),
                      kFixtures.Image("cmyk"), kFixtures.Image("no_such_file")});
    for (int z : {1, 2, 3})
    {
        log.Clear();
        const Raster plane = ReadPlane(reader, z);
        ASSERT_TRUE(plane.Valid());
        EXPECT_TRUE(log.Contains("Failed to read JPEG file")) << log.Text();
        EXPECT_EQ(PlaneBytes(plane, 0), std::string(61 * 45 * 3, '\0'));
    }
    // Cut short after the header: what was decoded stays, the rest is grey filler or zeros.
    JPEGReader cut;
    cut.OpenFiles({kFixtures.Image("colour"), kFixtures.Image("truncated_data")});
    log.Clear();
    EXPECT_TRUE(ReadPlane(cut, 1).Valid());
    EXPECT_TRUE(log.Contains("is damaged")) << log.Text();
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(JPEGReader, PlanesReadOnManyThreadsAtOnceAreAllRight)
{
    JPEGReader reader;
    reader.OpenFiles(
        {kFixtures.Image("plane_0"), kFixtures.Image("plane_1"), kFixtures.Image("plane_2")});
    ExpectPlanesReadInParallel(reader,
                               kFixtures.Expected("plane_0") + kFixtures.Expected("plane_1") +
                                   kFixtures.Expected("plane_2"),
                               10);
}
