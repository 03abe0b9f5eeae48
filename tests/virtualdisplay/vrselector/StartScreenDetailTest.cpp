#include "support/LogCapture.h"
#include "virtualdisplay/vrselector/VRSelectorDetail.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
const std::string kPngSuite = "/usr/share/doc/libsixel-examples/examples/images/pngsuite/";
} // namespace

TEST(StartScreenDetail, CursorMapsToScreenCoordinates)
{
    struct Case
    {
        glm::vec2 pixel;
        glm::vec2 expected;
    };
    for (const Case& c :
         {Case{{800.0f, 450.0f}, {0.0f, 0.0f}}, Case{{0.0f, 0.0f}, {-1.7777778f, 1.0f}},
          Case{{1600.0f, 900.0f}, {1.7777778f, -1.0f}}, Case{{800.0f, 0.0f}, {0.0f, 1.0f}}})
    {
        const glm::vec2 mapped = VRSelectorDetail::MapCursor(c.pixel.x, c.pixel.y, 1600, 900);
        EXPECT_NEAR(mapped.x, c.expected.x, 1e-4f) << c.pixel.x << "," << c.pixel.y;
        EXPECT_NEAR(mapped.y, c.expected.y, 1e-4f) << c.pixel.x << "," << c.pixel.y;
    }
    EXPECT_EQ(VRSelectorDetail::MapCursor(10.0f, 10.0f, 0, 0), glm::vec2(0.0f));
}

TEST(StartScreenDetail, CaptionStyleFollowsTheScreenArea)
{
    const auto area = [](double width, double height, double dpi)
    { return (width * 72.0 / dpi) * (height * 72.0 / dpi); };
    EXPECT_DOUBLE_EQ(area(1920, 1080, 96), 1166400.0);
    EXPECT_STREQ(VRSelectorDetail::CaptionFontStyle(area(1920, 1080, 96)), "Large");
    EXPECT_STREQ(VRSelectorDetail::CaptionFontStyle(area(1920, 1080, 72)), "Heading2");
    struct Case
    {
        double area;
        const char* style;
    };
    for (const Case& c :
         {Case{149999.0, "Small"}, Case{150000.0, "Regular"}, Case{249999.0, "Regular"},
          Case{250000.0, "Medium"}, Case{999999.0, "Medium"}, Case{1000000.0, "Large"},
          Case{1200000.0, "Large"}, Case{1200001.0, "Heading2"}})
        EXPECT_STREQ(VRSelectorDetail::CaptionFontStyle(c.area), c.style) << c.area;
}

TEST(StartScreenDetail, CaptionFadesFromTwoHundredToNothing)
{
    EXPECT_EQ(VRSelectorDetail::CaptionAlpha(0.0f), 200);
    EXPECT_EQ(VRSelectorDetail::CaptionAlpha(1.0f), 50);
    EXPECT_EQ(VRSelectorDetail::CaptionAlpha(1.7f), 4);
    EXPECT_EQ(VRSelectorDetail::CaptionAlpha(1.78f), 0);
    EXPECT_EQ(VRSelectorDetail::CaptionAlpha(100.0f), 0);
}

TEST(StartScreenDetail, CatalogueWidthIsClampedWithAReason)
{
    std::string reason;
    EXPECT_EQ(VRSelectorDetail::CatalogueWidth(1920, reason), 1920);
    EXPECT_EQ(reason, "");
    EXPECT_EQ(1000 * 9 / 16, 562);
    for (const int bad : {0, -5, 100000})
    {
        reason.clear();
        const int width = VRSelectorDetail::CatalogueWidth(bad, reason);
        EXPECT_GE(width, VRSelectorDetail::kMinCatalogueWidth);
        EXPECT_LE(width, VRSelectorDetail::kMaxCatalogueWidth);
        EXPECT_NE(reason.find("cameraHorizontalRes"), std::string::npos) << bad;
    }
}

TEST(StartScreenDetail, CatalogueNamesOfOneSecondGetACounter)
{
    std::string last;
    int counter = 0;
    EXPECT_EQ(VRSelectorDetail::CatalogueFileName("2026-01-01_10-00-00", last, counter),
              "2026-01-01_10-00-00.png");
    EXPECT_EQ(VRSelectorDetail::CatalogueFileName("2026-01-01_10-00-00", last, counter),
              "2026-01-01_10-00-00_1.png");
    EXPECT_EQ(VRSelectorDetail::CatalogueFileName("2026-01-01_10-00-00", last, counter),
              "2026-01-01_10-00-00_2.png");
    EXPECT_EQ(VRSelectorDetail::CatalogueFileName("2026-01-01_10-00-01", last, counter),
              "2026-01-01_10-00-01.png");
}

TEST(StartScreenDetail, TelevisionPictureIsFlippedAndCentredAtThreeToTwo)
{
    // 32 x 32 RGB of the PngSuite: a 48 x 32 frame with the picture 8 columns in.
    Ve::Result<Raster> picture0 =
        VRSelectorDetail::ReadTelevisionPicture(kPngSuite + "basic/basn2c08.png");
    ASSERT_TRUE(picture0) << picture0.Reason();
    const Raster& picture = *picture0;
    ASSERT_EQ(picture.GetSize(), glm::ivec3(32, 32, 1));
    const Raster padded = VRSelectorDetail::PadToTelevisionAspect(picture);
    ASSERT_EQ(padded.GetSize(), glm::ivec3(48, 32, 1));
    EXPECT_EQ(padded.GetDataType(), picture.GetDataType());
    const size_t bytes = size_t(picture.GetBytesPerVoxel());
    for (int y = 0; y < 32; ++y)
    {
        const uint8_t* row = padded.GetScanLinePtr(y, 0, true);
        EXPECT_EQ(std::memcmp(row + 8 * bytes, picture.GetScanLinePtr(y, 0, true), 32 * bytes), 0)
            << y;
        for (size_t i = 0; i < 8 * bytes; ++i)
            ASSERT_EQ(row[i] | row[40 * bytes + i], 0) << y;
    }

    // Wider than 3:2: rows are added, centred.
    Raster wide = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(60, 20, 1));
    std::memset(wide.GetData(), 0xFF, size_t(wide.GetDataSize()));
    const Raster tall = VRSelectorDetail::PadToTelevisionAspect(wide);
    ASSERT_EQ(tall.GetSize(), glm::ivec3(60, 40, 1));
    EXPECT_EQ(tall.GetScanLinePtr(9, 0, true)[0], 0);
    EXPECT_EQ(tall.GetScanLinePtr(10, 0, true)[0], 0xFF);
    EXPECT_EQ(tall.GetScanLinePtr(29, 0, true)[0], 0xFF);
    EXPECT_EQ(tall.GetScanLinePtr(30, 0, true)[0], 0);
}

TEST(StartScreenDetail, DamagedTelevisionPicturesAreRefusedWithTheReason)
{
    for (const char* name : {"corrupted/xcrn0g04.png", "corrupted/xd0n2c08.png",
                             "corrupted/xhdn0g08.png", "corrupted/xs1n0g01.png"})
    {
        VeTest::LogCapture log;
        const Ve::Result<Raster> loaded = VRSelectorDetail::ReadTelevisionPicture(kPngSuite + name);
        EXPECT_FALSE(loaded) << name;
        if (!loaded)
        {
            EXPECT_NE(loaded.Reason().find(name), std::string::npos) << loaded.Reason();
        }
    }
    EXPECT_FALSE(VRSelectorDetail::ReadTelevisionPicture("/nonexistent/picture.png"));
}
