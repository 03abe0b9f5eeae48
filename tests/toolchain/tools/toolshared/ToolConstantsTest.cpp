#include "toolchain/tools/toolshared/ToolConstants.h"

#include <gtest/gtest.h>

TEST(ToolConstants, ThePaletteAndTheTiltAreTheEnginesOwn)
{
    ASSERT_EQ(COLOR_NAMES.size(), 7u);
    EXPECT_EQ(COLOR_NAMES.front(), "Red");
    EXPECT_EQ(COLOR_NAMES.back(), "Violet");
    EXPECT_EQ(COLOR_VALUES[4], glm::vec4(0.0f, 150.0f / 255.0f, 200.0f / 255.0f, 1.0f));
    EXPECT_EQ(COLOR_VALUES[0].r, 0.78431374f);
    EXPECT_EQ(CONTROLLER_TILT[1], glm::vec4(0.0f, 0.8660254f, -0.5f, 0.0f));
    EXPECT_EQ(CONTROLLER_TILT[3], glm::vec4(0.0f));
}

TEST(ToolConstants, ListsAndTheirSelections)
{
    EXPECT_EQ(ChannelNames(0), std::vector<std::string>{"Ch. 1"});
    EXPECT_EQ(ChannelNames(1), std::vector<std::string>{"Ch. 1"});
    EXPECT_EQ(ChannelNames(3), (std::vector<std::string>{"Ch. 1", "Ch. 2", "Ch. 3"}));
    EXPECT_EQ(ChannelNames(9).size(), 4u);
    EXPECT_EQ(RESOLUTION_NAMES[0], "Low");
    EXPECT_EQ(COUNTING_TAB_CONTENT_NAMES[2], "proofreadTabContent");
    EXPECT_EQ(CUT_PLANE_TAB_NAMES[1], "cutsTab");
    struct Case
    {
        glm::vec3 normal;
        const char* plane;
    };
    const Case cases[] = {{{1, 0, 0}, "YZ"},
                          {{0.0f, -0.8f, 0.6f}, "XZ"},
                          {{0.577f, 0.577f, 0.578f}, "YZ"},
                          {{0.3f, 0.4f, -0.866f}, "XY"},
                          {{0.6f, 0.0f, 0.8f}, "YZ"}};
    for (const Case& c : cases)
        EXPECT_EQ(PLANE_NAMES[size_t(PlaneIndex(c.normal))], c.plane);
    EXPECT_EQ(EXERCISE_TYPE_NAMES[1], "Label Dragging");
    // The user-visible description reads "students".
    EXPECT_NE(EXERCISE_TYPE_DESCRIPTIONS[0].find("which students will be"), std::string::npos);
    EXPECT_EQ(EXERCISE_TYPE_DESCRIPTIONS[0].find("sudents"), std::string::npos);
}
