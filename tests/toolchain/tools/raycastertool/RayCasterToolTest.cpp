// The ray caster tool's arithmetic on its own: the box width rounded to whole voxels (halves
// up, also for widths given in single precision) and the menu's result texts.
#include "toolchain/tools/raycastertool/RayCasterToolLogic.h"
#include "toolchain/tools/raycastertool/RayCasterToolMenuHandler.h"

#include <gtest/gtest.h>

TEST(RayCasterToolBox, TheWidthIsAWholeNumberOfVoxelsAndAtLeastOne)
{
    const struct
    {
        float width;
        double unit;
        float expected;
    } cases[] = {
        {0.0004f, 0.001, 0.001f},
        {0.0124f, 0.001, 0.012f},
        {0.0126f, 0.001, 0.013f},
        // Halves round up, though the float below the half is what arrives.
        {0.0145f, 0.001, 0.015f},
        {0.0045f, 0.001, 0.005f},
        {0.0155f, 0.001, 0.016f},
        // Two voxels of a 500 wide stack per step of a 1000 long one.
        {0.0029f, 0.002, 0.002f},
        {0.0031f, 0.002, 0.004f},
        {0.015f, 1.0 / 16.0, 0.0625f},
        {0.09375f, 1.0 / 16.0, 0.125f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(RayCasterToolLogic::QuantiseWidth(c.width, c.unit), c.expected, 1e-7f)
            << c.width << " in units of " << c.unit;
}

TEST(RayCasterToolMenuTexts, ThicknessVolumeAndBoxFaceReadInTheProjectsUnit)
{
    using Menu = RayCasterToolMenuHandler;
    const glm::vec2 thresholds(0.2f, 0.7f);
    EXPECT_EQ(Menu::ThicknessText(thresholds, {1.0f, 4.0f, 1.0f}, ""), "Thickness: 2.00 units");
    EXPECT_EQ(Menu::ThicknessText(thresholds, {1.0f, 4.0f, 1.0f}, "mm"), "Thickness: 2.00 mm");
    EXPECT_EQ(Menu::VolumeText(thresholds, {2.0f, 4.0f, 3.0f}, ""), "Volume: 12.00 cubic units");
    EXPECT_EQ(Menu::VolumeText({0.0f, 1.0f}, {2.0f, 4.0f, 3.0f}, "nm"), "Volume: 24.00 cubic nm");
    EXPECT_EQ(Menu::BoxScaleText(0.01f, 100.0f, "mm"), "4.00 mm2");
    EXPECT_EQ(Menu::BoxScaleText(0.05f, 16.0f, ""), "2.56 units2");
}
