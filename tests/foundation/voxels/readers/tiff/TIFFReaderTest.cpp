#include "foundation/voxels/readers/tiff/TIFFReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/shared/PlaneReaderTest.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using namespace PlaneTest;

// The fixtures are written once per run by tifffile and libtiff's tools
// (tiff_fixtures.py), each with the voxels it holds beside it.
namespace
{
const FixtureImages kFixtures("tiff_fixtures.py", "");

const std::string kGo = "/usr/share/gocode/src/golang.org/x/image/testdata/";
const std::string kMicrometre = "\xCE\xBCm";

struct Case
{
    const char* file;
    const char* raw;
    glm::ivec3 size;
    int frames;
    ProjectIO::DataType type;
    int channels;
};
} // namespace

TEST(TIFFReader, DeliversWhatTheWritersPutIn)
{
    const Case cases[] = {
        {"gray8.tif", "gray8", {37, 40, 5}, 1, ProjectIO::UINT8, 1},
        {"gray8_lzw.tif", "gray8_lzw", {37, 40, 5}, 1, ProjectIO::UINT8, 1},
        {"gray16_deflate.tif", "gray16_deflate", {50, 33, 4}, 1, ProjectIO::UINT16, 1},
        {"gray16_lzma.tif", "gray16_lzma", {50, 33, 4}, 1, ProjectIO::UINT16, 1},
        {"gray16_tiled.tif", "gray16_tiled", {50, 33, 4}, 1, ProjectIO::UINT16, 1},
        {"rgb8.tif", "rgb8", {21, 30, 2}, 1, ProjectIO::UINT8, 3},
        {"rgb8_tiled.tif", "rgb8_tiled", {21, 30, 2}, 1, ProjectIO::UINT8, 3},
        {"rgb16_planar.tif", "rgb16_planar", {20, 25, 1}, 1, ProjectIO::UINT16, 3},
        {"rgba16_be.tif", "rgba16_be", {9, 17, 1}, 1, ProjectIO::UINT16, 4},
        {"float32.tif", "float32", {24, 20, 3}, 1, ProjectIO::FLOAT, 1},
        {"float64.tif", "float64", {13, 11, 2}, 1, ProjectIO::FLOAT, 1},
        {"float16.tif", "float16", {6, 8, 2}, 1, ProjectIO::HALF_FLOAT, 1},
        {"int16.tif", "int16", {10, 12, 2}, 1, ProjectIO::UINT16, 1},
        {"int8.tif", "int8", {9, 7, 1}, 1, ProjectIO::UINT8, 1},
        {"uint32.tif", "uint32", {7, 9, 2}, 1, ProjectIO::UINT32, 1},
        {"bilevel.tif", "bilevel", {19, 13, 2}, 1, ProjectIO::UINT8, 1},
        {"palette8.tif", "palette8", {14, 11, 1}, 1, ProjectIO::UINT8, 3},
        {"palette4.tif", "palette4", {5, 3, 1}, 1, ProjectIO::UINT8, 3},
        {"hyper.tif", "hyper", {12, 10, 3}, 2, ProjectIO::UINT16, 2},
        {"movie.tif", "movie", {6, 5, 1}, 4, ProjectIO::UINT8, 1},
        {"jpeg.tif", "jpeg", {48, 32, 1}, 1, ProjectIO::UINT8, 3},
        {"thumbnail.tif", "thumbnail", {37, 40, 1}, 1, ProjectIO::UINT8, 1},
        {"gray16_strips.tif", "gray16_strips", {50, 33, 3}, 1, ProjectIO::UINT16, 1},
        {"gray16_tiles_raw.tif", "gray16_tiles_raw", {50, 33, 3}, 1, ProjectIO::UINT16, 1},
        {"gray16_lsb.tif", "gray16_lsb", {50, 33, 3}, 1, ProjectIO::UINT16, 1},
        {"rgb8_strips.tif", "rgb8_strips", {21, 30, 2}, 1, ProjectIO::UINT8, 3},
        {"strips_reversed.tif", "strips_reversed", {16, 10, 1}, 1, ProjectIO::UINT8, 1},
        {"wide_strip.tif", "wide_strip", {64, 3600, 1}, 1, ProjectIO::UINT8, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        TIFFReader reader;
        reader.OpenFile(kFixtures.Image(c.file));
        EXPECT_EQ(reader.GetSize(), c.size);
        EXPECT_EQ(reader.GetFrameCount(), c.frames);
        EXPECT_EQ(reader.GetDataType(), c.type);
        EXPECT_EQ(int(reader.GetChannelsCount()), c.channels);
        EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
        ExpectVoxels(reader, kFixtures.Expected(c.raw));
    }
}

// Rows of part of a plane are those rows of the whole plane however the pages store
// them: uncompressed strips (one after another, out of order, of odd widths) and tiles
// read in part, compressed strips and tiles decoded whole, big-endian and bit-reversed
// pages, several samples, sample planes, conversions, a hyperstack's channel pages and a
// strip too large to decode whole.
TEST(TIFFReader, RowsOfAPlaneAreThoseOfTheWholePlane)
{
    const char* files[] = {
        "gray16_strips.tif", "gray16_tiles_raw.tif", "strips_reversed.tif", "gray8.tif",
        "gray16_lsb.tif",    "rgb8_strips.tif",      "gray16_deflate.tif",  "gray16_tiled.tif",
        "rgb8_tiled.tif",    "rgb16_planar.tif",     "rgba16_be.tif",       "int16.tif",
        "bilevel.tif",       "palette8.tif",         "float64.tif",         "hyper.tif",
        "wide_strip.tif",
    };
    for (const char* name : files)
    {
        SCOPED_TRACE(name);
        TIFFReader reader;
        reader.OpenFile(kFixtures.Image(name));
        const glm::ivec3 size = reader.GetSize();
        ASSERT_GT(size.y, 4);
        const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(
            reader.GetDataType(), reader.GetChannelsCount());
        // First and last rows, halves, bands across strip and tile boundaries (strips of
        // 3, 4, 5 and 7 rows, tiles of 16), the whole plane.
        const std::pair<int, int> bands[] = {
            {0, 1}, {0, size.y / 2},           {size.y / 2, size.y},      {size.y - 1, size.y},
            {2, 4}, {3, std::min(11, size.y)}, {6, std::min(17, size.y)}, {0, size.y}};
        for (int frame = 0; frame < reader.GetFrameCount(); ++frame)
        {
            for (int z = 0; z < size.z; ++z)
            {
                const Raster plane =
                    reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), frame);
                ASSERT_TRUE(plane.Valid());
                for (const auto& [y0, y1] : bands)
                {
                    SCOPED_TRACE("frame " + std::to_string(frame) + " plane " + std::to_string(z) +
                                 " rows " + std::to_string(y0) + "-" + std::to_string(y1));
                    // A reused buffer: what it held before must not show through.
                    const glm::ivec3 bandSize(size.x, y1 - y0, 1);
                    Raster band = Raster::ConstructEmpty(type, bandSize);
                    std::fill(band.GetData(), band.GetData() + band.GetDataSize(), uint8_t(0xA5));
                    ASSERT_TRUE(reader.ReadPlaneRows(z, y0, y1, frame, band));
                    for (int y = y0; y < y1; ++y)
                    {
                        ASSERT_EQ(std::memcmp(band.GetScanLinePtr(y - y0, 0, true),
                                              plane.GetScanLinePtr(y, 0, true),
                                              plane.GetScanLineSize()),
                                  0)
                            << "row " << y;
                    }
                }
            }
        }
    }
}

TEST(TIFFReader, RowsOutsideThePlaneIntoAnotherShapeOrOfADamagedPageAreRefused)
{
    VeTest::MessageBoxScript boxes;
    TIFFReader reader;
    reader.OpenFile(kFixtures.Image("gray16_strips.tif"));
    Raster two = Raster::ConstructEmpty(Raster::R16, glm::ivec3(50, 2, 1));
    Raster eight = Raster::ConstructEmpty(Raster::R8, glm::ivec3(50, 2, 1));
    {
        VeTest::LogCapture log;
        EXPECT_FALSE(reader.ReadPlaneRows(0, 32, 34, 0, two));
        EXPECT_FALSE(reader.ReadPlaneRows(3, 0, 2, 0, two));
        EXPECT_FALSE(reader.ReadPlaneRows(0, 0, 2, 1, two));
        EXPECT_FALSE(reader.ReadPlaneRows(0, 2, 2, 0, two));
        EXPECT_FALSE(reader.ReadPlaneRows(0, 0, 3, 0, two));
        EXPECT_FALSE(reader.ReadPlaneRows(0, 0, 2, 0, eight));
    }
    EXPECT_TRUE(reader.ReadPlaneRows(0, 31, 33, 0, two));

    // Rows of a strip that cannot be decoded.
    VeTest::LogCapture log;
    TIFFReader damaged;
    damaged.OpenFile(kFixtures.Image("bad_deflate.tif"));
    ASSERT_EQ(damaged.GetSize(), glm::ivec3(8, 8, 1));
    Raster rows = Raster::ConstructEmpty(Raster::R8, glm::ivec3(8, 4, 1));
    EXPECT_FALSE(damaged.ReadPlaneRows(0, 2, 6, 0, rows));
    EXPECT_TRUE(log.Contains("Failed to read plane 0 of frame 0")) << log.Text();
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(TIFFReader, ReadsRealFilesAsTifffileDoes)
{
    const Case cases[] = {
        {"video-001-uncompressed.tiff", "real_video_rgb8", {150, 103, 1}, 1, ProjectIO::UINT8, 3},
        // The same picture deflated in one strip, in strips of 64 rows and in tiles.
        {"video-001.tiff", "real_video_rgb8", {150, 103, 1}, 1, ProjectIO::UINT8, 3},
        {"video-001-strip-64.tiff", "real_video_rgb8", {150, 103, 1}, 1, ProjectIO::UINT8, 3},
        {"video-001-tile-64x64.tiff", "real_video_rgb8", {150, 103, 1}, 1, ProjectIO::UINT8, 3},
        {"video-001-gray-16bit.tiff", "real_video_gray16", {150, 103, 1}, 1, ProjectIO::UINT16, 1},
        {"video-001-16bit.tiff", "real_video_rgb16", {150, 103, 1}, 1, ProjectIO::UINT16, 3},
        {"video-001-paletted.tiff", "real_video_paletted", {150, 103, 1}, 1, ProjectIO::UINT8, 3},
        {"blue-purple-pink.lzwcompressed.tiff", "real_lzw", {150, 100, 1}, 1, ProjectIO::UINT8, 3},
        // One min-is-white bilevel picture, uncompressed and through four codecs.
        {"bw-uncompressed.tiff", "real_bw", {153, 55, 1}, 1, ProjectIO::UINT8, 1},
        {"bw-packbits.tiff", "real_bw", {153, 55, 1}, 1, ProjectIO::UINT8, 1},
        {"bw-deflate.tiff", "real_bw", {153, 55, 1}, 1, ProjectIO::UINT8, 1},
        {"bw-gopher_ccittGroup3.tiff", "real_bw", {153, 55, 1}, 1, ProjectIO::UINT8, 1},
        {"bw-gopher_ccittGroup4.tiff", "real_bw", {153, 55, 1}, 1, ProjectIO::UINT8, 1},
    };
    ASSERT_TRUE(fs::is_directory(kGo)) << "golang-golang-x-image-dev is not installed";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        TIFFReader reader;
        reader.OpenFile(kGo + c.file);
        EXPECT_EQ(reader.GetSize(), c.size);
        EXPECT_EQ(reader.GetFrameCount(), c.frames);
        EXPECT_EQ(reader.GetDataType(), c.type);
        EXPECT_EQ(int(reader.GetChannelsCount()), c.channels);
        ExpectVoxels(reader, kFixtures.Expected(c.raw));
    }
}

TEST(TIFFReader, VoxelSizeComesFromOMEOrImageJMetadataOrTheResolutionTags)
{
    const struct
    {
        const char* file;
        glm::vec3 voxel;
        std::string unit;
    } cases[] = {
        {"hyper.tif", {0.25f, 0.5f, 2.0f}, kMicrometre},
        // Centimetres: 10000 and 20000 pixels per cm; z is not stored, the voxels are
        // taken as deep as they are wide.
        {"centimetre.tif", {1.0f, 0.5f, 1.0f}, kMicrometre},
        // OME's physical sizes, z given in nanometres.
        {"ome_anisotropic.ome.tif", {0.25f, 0.25f, 2.0f}, kMicrometre},
        // ImageJ's spacing without a unit still gives the proportions.
        {"imagej_spacing.tif", {0.5f, 0.5f, 3.0f}, ""},
        // tifffile's default resolution carries no unit: nothing is known.
        {"gray8.tif", {1.0f, 1.0f, 1.0f}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        TIFFReader reader;
        reader.OpenFile(kFixtures.Image(c.file));
        const glm::vec3 voxel = reader.GetVoxelDimensions();
        EXPECT_FLOAT_EQ(voxel.x, c.voxel.x);
        EXPECT_FLOAT_EQ(voxel.y, c.voxel.y);
        EXPECT_FLOAT_EQ(voxel.z, c.voxel.z);
        EXPECT_EQ(reader.GetVoxelUnit(), c.unit);
    }
}

TEST(TIFFReader, ChannelSelectionPicksAndOrdersTheFilesChannels)
{
    const std::string raw = kFixtures.Expected("five"); // 2 pages of 8 x 6, 5 samples
    VeTest::LogCapture log;
    TIFFReader reader;
    reader.OpenFile(kFixtures.Image("five.tif"));
    EXPECT_TRUE(log.Contains("has 5 channels: the first 4 are read"));
    EXPECT_EQ(int(reader.GetChannelsCount()), 4);
    EXPECT_EQ(reader.GetChannelNames(),
              (std::vector<std::string>{"Channel 1", "Channel 2", "Channel 3", "Channel 4"}));

    reader.SetIncludedChannels({4, 0});
    EXPECT_EQ(int(reader.GetChannelsCount()), 2);
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(reader.GetIncludedChannels(), (std::vector<int>{4, 0}));
    EXPECT_EQ(reader.GetChannelNames(), (std::vector<std::string>{"Channel 5", "Channel 1"}));
    for (int z = 0; z < 2; ++z)
    {
        const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(8, 6, 1), 0);
        ASSERT_EQ(plane.GetDataType(), Raster::RG8);
        for (int y = 0; y < 6; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                const size_t voxel = ((size_t(z) * 6 + y) * 8 + x) * 5;
                const uint8_t* v = plane.GetScanLinePtr(y, 0, true) + x * 2;
                ASSERT_EQ(v[0], uint8_t(raw[voxel + 4]));
                ASSERT_EQ(v[1], uint8_t(raw[voxel + 0]));
            }
        }
    }

    // Indices the file does not have are dropped; none left means the default.
    log.Clear();
    reader.SetIncludedChannels({9});
    EXPECT_TRUE(log.Contains("has no channel 9"));
    EXPECT_EQ(int(reader.GetChannelsCount()), 4);
    reader.SetIncludedChannels({});
    EXPECT_EQ(int(reader.GetChannelsCount()), 4);
}

TEST(TIFFReader, HyperstackChannelPagesAreSelectable)
{
    const std::string raw = kFixtures.Expected("hyper"); // T2 Z3 of 12 x 10, 2 channels interleaved
    TIFFReader reader;
    reader.OpenFile(kFixtures.Image("hyper.tif"));
    reader.SetIncludedChannels({1});
    ASSERT_EQ(int(reader.GetChannelsCount()), 1);
    const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, 2), glm::ivec3(12, 10, 1), 1);
    ASSERT_EQ(plane.GetDataType(), Raster::R16);
    for (int y = 0; y < 10; ++y)
    {
        for (int x = 0; x < 12; ++x)
        {
            const size_t voxel = (((size_t(1) * 3 + 2) * 10 + y) * 12 + x) * 2 + 1;
            uint16_t expected, actual;
            std::memcpy(&expected, raw.data() + voxel * 2, 2);
            std::memcpy(&actual, plane.GetScanLinePtr(y, 0, true) + x * 2, 2);
            ASSERT_EQ(actual, expected) << x << ", " << y;
        }
    }
}

TEST(TIFFReader, FileListsAreStacksOfPlanesOrTimeFrames)
{
    std::vector<std::string> series;
    for (int i = 0; i < 4; ++i)
    {
        series.push_back(kFixtures.Image("series_0" + std::to_string(i) + ".tif"));
    }
    {
        SCOPED_TRACE("one plane per file");
        TIFFReader reader;
        reader.OpenFiles(series, false);
        EXPECT_EQ(reader.GetSize(), glm::ivec3(11, 9, 4));
        EXPECT_EQ(reader.GetFrameCount(), 1);
        ExpectVoxels(reader, kFixtures.Expected("series_planes"));
    }
    {
        SCOPED_TRACE("one frame per file");
        TIFFReader reader;
        reader.OpenFiles(series, true);
        EXPECT_EQ(reader.GetSize(), glm::ivec3(11, 9, 1));
        EXPECT_EQ(reader.GetFrameCount(), 4);
        ExpectVoxels(reader, kFixtures.Expected("series_frames"));
    }
    {
        SCOPED_TRACE("multi-page files force one frame per file");
        TIFFReader reader;
        reader.OpenFiles({kFixtures.Image("time_0.tif"), kFixtures.Image("time_1.tif"),
                          kFixtures.Image("time_2.tif")},
                         false);
        EXPECT_EQ(reader.GetSize(), glm::ivec3(5, 7, 2));
        EXPECT_EQ(reader.GetFrameCount(), 3);
        ExpectVoxels(reader, kFixtures.Expected("time"));
    }
    {
        SCOPED_TRACE("a single file is one stack");
        TIFFReader reader;
        reader.OpenFiles({kFixtures.Image("series_02.tif")}, false);
        EXPECT_EQ(reader.GetSize(), glm::ivec3(11, 9, 1));
        EXPECT_EQ(reader.GetFrameCount(), 1);
    }
}

TEST(TIFFReader, LaterFilesOfAnotherSizeOrDamagedAreReportedAndReadAsFarAsPossible)
{
    const std::string planes = kFixtures.Expected("series_planes");
    const size_t planeBytes = 11 * 9 * 2;
    TIFFReader reader;
    reader.OpenFiles({kFixtures.Image("mixed_0.tif"), kFixtures.Image("mixed_1.tif"),
                      kFixtures.Image("mixed_2.tif"), kFixtures.Image("mixed_3.tif"),
                      kFixtures.Image("no_such_file.tif")},
                     false);
    ASSERT_EQ(reader.GetSize(), glm::ivec3(11, 9, 5));

    VeTest::LogCapture log;
    // Twice as large: the top-left part, which is the plane written.
    const Raster larger = reader.ReadBlock(glm::ivec3(0, 0, 2), glm::ivec3(11, 9, 1), 0);
    EXPECT_TRUE(log.Contains("is not of the stack's 11 x 9 pixels"));
    EXPECT_TRUE(PlaneBytes(larger, 0) == planes.substr(2 * planeBytes, planeBytes));

    // Cut short and missing: logged, and a plane of zeros of the right size.
    for (int z : {3, 4})
    {
        log.Clear();
        const Raster broken = reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(11, 9, 1), 0);
        EXPECT_TRUE(log.Contains("Failed to read plane " + std::to_string(z))) << log.Text();
        ASSERT_TRUE(broken.Valid());
        EXPECT_EQ(broken.GetDataType(), Raster::R16);
        EXPECT_EQ(PlaneBytes(broken, 0), std::string(planeBytes, '\0'));
    }
}

// Planes whose rows need no padding are read into a buffer that is not cleared first:
// what a smaller page leaves out, and a plane that cannot be read, are zeros all the same.
TEST(TIFFReader, WhatNoPageWritesIsZerosInPlanesReadUncleared)
{
    const std::string wide = kFixtures.Expected("wide");
    const size_t rowBytes = 12 * 2;
    const size_t planeBytes = rowBytes * 9;
    TIFFReader reader;
    reader.OpenFiles({kFixtures.Image("wide_0.tif"), kFixtures.Image("wide_1.tif"),
                      kFixtures.Image("wide_2.tif"), kFixtures.Image("no_such_file.tif")},
                     false);
    ASSERT_EQ(reader.GetSize(), glm::ivec3(12, 9, 4));
    VeTest::LogCapture log;
    const Raster all = reader.ReadBlock(glm::ivec3(0, 0, 0), glm::ivec3(12, 9, 4), 0);
    ASSERT_TRUE(all.Valid());
    EXPECT_EQ(PlaneBytes(all, 0), wide.substr(0, planeBytes));
    // The smaller page: its 6 x 5 pixels at the top left, zeros around them.
    const std::string smaller = PlaneBytes(all, 1);
    for (size_t y = 0; y < 9; ++y)
    {
        const std::string expected =
            y < 5 ? wide.substr(planeBytes + y * rowBytes, 12) + std::string(rowBytes - 12, '\0')
                  : std::string(rowBytes, '\0');
        EXPECT_EQ(smaller.substr(y * rowBytes, rowBytes), expected) << "row " << y;
    }
    EXPECT_EQ(PlaneBytes(all, 2), std::string(planeBytes, '\0'));
    EXPECT_EQ(PlaneBytes(all, 3), std::string(planeBytes, '\0'));
    EXPECT_TRUE(log.Contains("Failed to read plane 2")) << log.Text();
    EXPECT_TRUE(log.Contains("Failed to read plane 3")) << log.Text();
}

TEST(TIFFReader, OnlyWholePlanesOfTheStackAreServed)
{
    TIFFReader reader;
    reader.OpenFile(kFixtures.Image("gray8.tif")); // 37 x 40 x 5, one frame
    ExpectOnlyWholePlanes(reader, "tiff");
}

TEST(TIFFReader, BadFilesGiveALoggedErrorAndNothingToRead)
{
    VeTest::MessageBoxScript boxes;
    ExpectBadFilesRefused<TIFFReader>(
        [](TIFFReader& reader, const std::string& name) { reader.OpenFile(kFixtures.Image(name)); },
        "tiny_ok.tif", glm::ivec3(8, 8, 1),
        {"empty.tif", "wrong_magic.tif", "text.tif", "truncated_header.tif", "huge.tif",
         "huge_deflate.tif", "huge_max.tif", "zero_width.tif", "ifd_past_end.tif",
         "strip_past_end.tif", "no_such_file.tif"},
        "TIFF", glm::ivec3(8, 8, 1));
    VeTest::LogCapture log;
    TIFFReader none;
    none.OpenFiles({}, false);
    EXPECT_TRUE(log.Contains("No TIFF files were given."));
    EXPECT_EQ(none.GetSize(), glm::ivec3(0, 0, 0));
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(TIFFReader, ADirectoryChainThatBreaksKeepsThePagesBeforeItAndSaysSo)
{
    VeTest::MessageBoxScript boxes;
    const std::string raw = kFixtures.Expected("chain_cut_in_data");
    const struct
    {
        const char* file;
        int pages;
        const char* why;
    } cases[] = {
        {"chain_cut_in_data.tif", 4, "the data of page 5 ends past the end of the file"},
        {"chain_cut_in_ifd.tif", 4, "the directory of page 5 cannot be read"},
        {"chain_cut_in_next_offset.tif", 4, "the file ends inside the directory of page 4"},
        {"second_ifd_past_end.tif", 1, "the directory of page 2 cannot be read"},
        {"ifd_loop.tif", 1, "the directory of page 2 cannot be read"},
        // Five pages of 37 x 40, cut in half and cut short by 200 bytes.
        {"truncated_data.tif", 1, "the directory of page 2 cannot be read"},
        {"truncated_lzw.tif", 4, "the directory of page 5 cannot be read"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        VeTest::LogCapture log;
        TIFFReader reader;
        reader.OpenFile(kFixtures.Image(c.file));
        ASSERT_EQ(reader.GetSize().z, c.pages);
        EXPECT_TRUE(log.Contains("TIFF file " + kFixtures.Image(c.file) +
                                 " is damaged or truncated: " + c.why))
            << log.Text();
        EXPECT_TRUE(
            log.Contains("Only the " + std::to_string(c.pages) + " page(s) before it can be read"))
            << log.Text();
        if (std::string(c.file).rfind("chain_", 0) == 0)
        {
            ExpectVoxels(reader, raw);
        }
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(TIFFReader, AFolderGivenAsAFileIsCalledAFolder)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    TIFFReader reader;
    reader.OpenFile(dir.Path().string());
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0, 0, 0));
    EXPECT_TRUE(log.Contains("Failed to open TIFF file " + dir.Path().string() +
                             ": it is a folder, not a file"))
        << log.Text();
    EXPECT_FALSE(log.Contains("Cannot read TIFF header")) << log.Text();
}

TEST(TIFFReader, DamagedContentIsReportedAtTheRead)
{
    VeTest::MessageBoxScript boxes;
    {
        SCOPED_TRACE("deflate data that is garbage");
        VeTest::LogCapture log;
        TIFFReader reader;
        reader.OpenFile(kFixtures.Image("bad_deflate.tif"));
        ASSERT_EQ(reader.GetSize(), glm::ivec3(8, 8, 1));
        const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, 0), glm::ivec3(8, 8, 1), 0);
        EXPECT_TRUE(log.Contains("Failed to read plane 0 of frame 0")) << log.Text();
        EXPECT_TRUE(plane.Valid());
    }
    {
        // libtiff mends the byte count of an uncompressed strip from the image size.
        SCOPED_TRACE("a strip byte count past the end of the file");
        TIFFReader reader;
        reader.OpenFile(kFixtures.Image("strip_bytes_past_end.tif"));
        ASSERT_EQ(reader.GetSize(), glm::ivec3(8, 8, 1));
        const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, 0), glm::ivec3(8, 8, 1), 0);
        std::string ramp(64, '\0');
        for (int i = 0; i < 64; ++i)
        {
            ramp[size_t(i)] = char(i);
        }
        EXPECT_EQ(PlaneBytes(plane, 0), ramp);
    }
    {
        SCOPED_TRACE("an ImageJ description of absurd counts");
        VeTest::LogCapture log;
        TIFFReader reader;
        reader.OpenFile(kFixtures.Image("imagej_absurd.tif"));
        EXPECT_TRUE(log.Contains("the pages are read as z-slices"));
        EXPECT_EQ(reader.GetSize(), glm::ivec3(8, 8, 1));
        EXPECT_EQ(reader.GetFrameCount(), 1);
        EXPECT_EQ(
            PlaneBytes(reader.ReadBlock(glm::ivec3(0, 0, 0), glm::ivec3(8, 8, 1), 0), 0).size(),
            64u);
    }
    {
        SCOPED_TRACE("65535 samples claimed in a strip of 64 bytes");
        VeTest::LogCapture log;
        TIFFReader reader;
        reader.OpenFile(kFixtures.Image("many_samples.tif"));
        if (reader.GetSize() != glm::ivec3(0, 0, 0))
        {
            const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, 0), reader.GetSize(), 0);
            EXPECT_TRUE(plane.Valid());
            EXPECT_TRUE(log.Contains("Failed to read plane")) << log.Text();
        }
        else
        {
            EXPECT_TRUE(log.Contains("Failed to open TIFF file")) << log.Text();
        }
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(TIFFReader, PlanesReadOnManyThreadsAtOnceAreAllRight)
{
    TIFFReader reader;
    reader.OpenFile(kFixtures.Image("gray16_deflate.tif"));
    ExpectPlanesReadInParallel(reader, kFixtures.Expected("gray16_deflate"), 10);
}
