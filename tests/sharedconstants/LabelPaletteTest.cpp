#include "sharedconstants/LabelPalette.h"

#include <cstdio>
#include <gtest/gtest.h>

TEST(LabelPalette, EveryFormAgreesWithTheTablesForEveryLabel)
{
    // Each form against the three tables, for labels around the wrap, the ends of int and
    // the reduction of negative labels as unsigned 64-bit numbers.
    const int labels[] = {0,  1,     6,  14, 23,  24,  25,        47,
                          48, 65535, -1, -2, -24, -25, INT32_MAX, INT32_MIN};
    for (const int label : labels)
    {
        const size_t i = size_t(uint64_t(int64_t(label)) % 24u);
        const glm::ivec3 rgb(LabelPaletteRed[i], LabelPaletteGreen[i], LabelPaletteBlue[i]);
        EXPECT_EQ(GetLabelColorInt(label), rgb) << label;
        EXPECT_EQ(GetLabelColorIntRGBA(label), glm::ivec4(rgb, 255)) << label;
        EXPECT_EQ(GetLabelColor(label), glm::vec3(rgb)) << label;
        EXPECT_EQ(GetLabelColorRGBA(label), glm::vec4(glm::vec3(rgb), 255.0f)) << label;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%02x%02x%02xff", rgb.r, rgb.g, rgb.b);
        EXPECT_EQ(GetLabelColorHexString(label), hex) << label;
    }
}

TEST(LabelPalette, KnownColours)
{
    EXPECT_EQ(GetLabelColorInt(0), glm::ivec3(255, 0, 0));
    EXPECT_EQ(GetLabelColorInt(24), glm::ivec3(255, 0, 0));
    EXPECT_EQ(GetLabelColorInt(25), glm::ivec3(127, 255, 0));
    EXPECT_EQ(GetLabelColor(6), glm::vec3(63.0f, 207.0f, 255.0f));
    EXPECT_EQ(GetLabelColorIntRGBA(-1), glm::ivec4(255, 0, 191, 255)); // entry 15
    EXPECT_EQ(GetLabelColorInt(-2), glm::ivec3(0, 63, 255));           // entry 14
    EXPECT_EQ(GetLabelColorHexString(14), "003fffff");
    EXPECT_EQ(GetLabelColorHexString(2), "00ffffff");
    // Hex digits are lower case and the whole table reads back as its last column.
    const char* const column[24] = {"ff0000ff", "7fff00ff", "00ffffff", "7f00ffff", "ff6f3fff",
                                    "6fff3fff", "3fcfffff", "cf3fffff", "ffbf7fff", "7fff7fff",
                                    "7fbfffff", "ff7fffff", "ffbf00ff", "00ff3fff", "003fffff",
                                    "ff00bfff", "ffff3fff", "3fff9fff", "3f3fffff", "ff3f9fff",
                                    "dfff7fff", "7fffdfff", "9f7fffff", "ff7f9fff"};
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ(GetLabelColorHexString(i), column[i]) << i;
    }
}
