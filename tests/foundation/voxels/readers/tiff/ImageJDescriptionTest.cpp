#include "foundation/voxels/readers/tiff/detail/ImageJDescription.h"

#include <gtest/gtest.h>

using namespace TIFFDetail;

TEST(ImageJDescription, ReadsTheStackShapeAndCalibration)
{
    const ImageJDescription d = ParseImageJDescription(
        "ImageJ=1.53t\nimages=24\nchannels=2\nslices=4\nframes=3\nhyperstack=true\n"
        "unit=\\u00B5m\nspacing=0.75\nloop=false\n");
    EXPECT_TRUE(d.present);
    EXPECT_EQ(d.images, 24);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.slices, 4);
    EXPECT_EQ(d.frames, 3);
    EXPECT_EQ(d.unit, "\xC2\xB5m"); // the escape decoded to UTF-8
    EXPECT_DOUBLE_EQ(d.spacing, 0.75);
}

TEST(ImageJDescription, OtherTextAndBadValuesAreNotTaken)
{
    EXPECT_FALSE(ParseImageJDescription("{\"shape\": [3, 16, 16]}").present);
    EXPECT_FALSE(ParseImageJDescription("").present);
    const ImageJDescription d = ParseImageJDescription(
        "ImageJ=\nimages=-4\nchannels=x\nslices=99999999999\nspacing=nan\nframes\n");
    EXPECT_TRUE(d.present);
    EXPECT_EQ(d.images, 0);
    EXPECT_EQ(d.channels, 0);
    EXPECT_EQ(d.slices, 0);
    EXPECT_EQ(d.frames, 0);
    EXPECT_EQ(d.spacing, 0.0);
}

TEST(ImageJDescription, UnitsBecomeTheEnginesSpelling)
{
    const std::string micro = "\xCE\xBCm";
    const struct
    {
        const char* written;
        const char* name;
        double factor;
    } cases[] = {
        {"micron", micro.c_str(), 1.0},
        {"um", micro.c_str(), 1.0},
        {"\xC2\xB5m", micro.c_str(), 1.0},
        {"\xB5m", micro.c_str(), 1.0},
        {"\xCE\xBCm", micro.c_str(), 1.0},
        {"Microns", micro.c_str(), 1.0},
        {"nm", "nm", 1.0},
        {"mm", "mm", 1.0},
        {"cm", "cm", 1.0},
        {"meter", "m", 1.0},
        {"inch", "mm", 25.4},
        {"pixel", "", 1.0},
        {"", "", 1.0},
        {"furlong", "furlong", 1.0},
    };
    for (const auto& c : cases)
    {
        const LengthUnit unit = NormalizeLengthUnit(c.written);
        EXPECT_EQ(unit.name, c.name) << c.written;
        EXPECT_EQ(unit.factor, c.factor) << c.written;
    }
}
