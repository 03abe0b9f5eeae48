#include "sharedconstants/AnnotationPalette.h"
#include "sharedconstants/LabelPalette.h"
#include "sharedconstants/SharedConstants.h"

#include <gtest/gtest.h>

TEST(AnnotationPalette, NamesAndPointColoursOfEveryIndex)
{
    struct Case
    {
        int index;
        const char* name;
        glm::ivec3 point;
        const char* onionName;
        glm::ivec3 onion;
    };
    const Case cases[] = {
        {0, "Red", {240, 0, 15}, "Red", {240, 0, 15}},
        {1, "Orange", {255, 127, 0}, "Orange", {255, 127, 0}},
        {2, "Yellow", {255, 240, 15}, "Yellow", {255, 240, 15}},
        {3, "Green", {0, 240, 15}, "Green", {0, 240, 15}},
        {4, "Cyan", {0, 255, 255}, "Cyan", {0, 255, 255}},
        {5, "Blue", {0, 0, 255}, "Blue", {0, 0, 255}},
        {6, "Violet", {139, 0, 139}, "Violet", {139, 0, 139}},
        // The eraser and the onion-only "Unknown" have names but no colour.
        {7, "Eraser", {0, 0, 0}, "Eraser", {0, 0, 0}},
        {8, "Error", {0, 0, 0}, "Unknown", {0, 0, 0}},
        {9, "Error", {0, 0, 0}, "", {0, 0, 0}},
        {-1, "Error", {0, 0, 0}, "", {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(GetAnnotationColorName(c.index), c.name) << c.index;
        EXPECT_EQ(GetAnnotationPointColor(c.index), c.point) << c.index;
        EXPECT_EQ(GetOnionColorName(c.index), c.onionName) << c.index;
        EXPECT_EQ(GetOnionColorValue(c.index), c.onion) << c.index;
    }
    // The palette's names are the same list in both tables.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(AnnotationColorNames[size_t(i)], GetAnnotationColorName(i));
}

TEST(AnnotationPalette, LookupsByNameAndByValue)
{
    EXPECT_EQ(GetAnnotationColorIndex("Eraser"), 7);
    EXPECT_EQ(GetAnnotationColorIndex("Green"), 3);
    EXPECT_EQ(GetAnnotationColorIndex("red"), -1);
    EXPECT_EQ(GetAnnotationColorIndex("Unknown"), -1);
    EXPECT_EQ(GetAnnotationColorIndex(""), -1);
    EXPECT_EQ(AnnotationColorIds.size(), 8u);

    EXPECT_EQ(GetOnionColorByName("Unknown"), 8);
    EXPECT_EQ(GetOnionColorByName("Cyan"), 4);
    EXPECT_EQ(GetOnionColorByName("cyan"), 8);
    EXPECT_EQ(GetOnionColorByName("Eraser"), 7);
    EXPECT_EQ(GetOnionColorByValue(glm::ivec3(255, 127, 0)), 1);
    EXPECT_EQ(GetOnionColorByValue(glm::ivec3(255, 127, 1)), 8);
    EXPECT_EQ(GetOnionColorByValue(glm::ivec3(0)), 8);
}

TEST(AnnotationPalette, LabelColoursRepeatEveryTwentyFour)
{
    EXPECT_EQ(GetLabelColorInt(24), GetLabelColorInt(0));
    EXPECT_EQ(GetLabelColorInt(25), GetLabelColorInt(1));
}
