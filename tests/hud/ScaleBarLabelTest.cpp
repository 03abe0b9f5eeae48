#include "hud/detail/ScaleBarLabel.h"
#include "hud/detail/HudTexts.h"

#include <gtest/gtest.h>

TEST(ScaleBarLabel, RoundsToANumberAndUnitAndStretchesTheBarToMatch)
{
    struct Case
    {
        double barMetres; // what the 1.5 cm bar stands for
        bool voxels;
        const char* text;
    };
    const Case cases[] = {
        {0.0015, false, "2 mm"},          // 1.5 taken to the next integer
        {0.0123, false, "1 cm"},          //
        {123e-6, false, "120 \xCE\xBCm"}, // tens above 100
        {17e-6, false, "15 \xCE\xBCm"},   // fives above 10
        {3.2e-9, false, "3 nm"},          //
        {455e-9, false, "460 nm"},        //
        {0.5, false, "50 cm"},            //
        {1.0, false, "1 "},               // a metre or more: no unit text
        {37.0, false, "35 "},             //
        {1.0, true, "1 voxels"},          // the project's unit text is empty
        {250.0, true, "250 voxels"},      //
    };
    for (const Case& c : cases)
    {
        const ScaleBarLabel label = ComputeScaleBarLabel(float(c.barMetres) / 0.015f, c.voxels);
        EXPECT_EQ(label.Text(), c.text) << c.barMetres;
    }
    // The drawn line stands for the shown number: 2 mm shown for 1.5 mm of data.
    EXPECT_NEAR(ComputeScaleBarLabel(0.0015f / 0.015f, false).lengthRatio, 2.0 / 1.5, 1e-5);
    EXPECT_NEAR(ComputeScaleBarLabel(123e-6f / 0.015f, false).lengthRatio, 120.0 / 123.0, 1e-4);
    // No length: nothing to stretch.
    EXPECT_EQ(ComputeScaleBarLabel(0.0f, false).lengthRatio, 0.0f);
}

TEST(HudTexts, RecordingTimerColoursAndDeviceNames)
{
    EXPECT_EQ(HudTexts::RecordingTimestamp(59), "<c#EEEEEEFF>0:59</c>");
    EXPECT_EQ(HudTexts::RecordingTimestamp(60), "<c#E89C38FF>1:00</c>");
    EXPECT_EQ(HudTexts::RecordingTimestamp(89), "<c#E89C38FF>1:29</c>");
    EXPECT_EQ(HudTexts::RecordingTimestamp(90), "<b><c#780000FF>1:30</c></b>");
    EXPECT_EQ(HudTexts::RecordingTimestamp(3725), "<b><c#780000FF>62:05</c></b>");

    EXPECT_EQ(HudTexts::ShownDeviceName("Microphone (USB Audio)"), "USB Audio");
    EXPECT_EQ(HudTexts::ShownDeviceName("Headset (Rift Audio"), "Rift Audio");
    EXPECT_EQ(HudTexts::ShownDeviceName("Line In"), "Line In");
    EXPECT_EQ(HudTexts::ShownDeviceName(""), "");
}

TEST(HudTexts, TheScaleBarIsDarkOnlyOverABrightGreenScreen)
{
    const auto argb = [](int r, int g, int b)
    { return int32_t(0xFF000000u | r << 16 | g << 8 | b); };
    EXPECT_TRUE(HudTexts::ScaleBarIsDark(-2, argb(0, 170, 0)));
    EXPECT_FALSE(HudTexts::ScaleBarIsDark(-2, argb(0, 150, 0)));
    EXPECT_FALSE(HudTexts::ScaleBarIsDark(-2, argb(0, 160, 0))); // 25600 exactly is not above
    EXPECT_TRUE(HudTexts::ScaleBarIsDark(-2, argb(100, 100, 100)));
    EXPECT_FALSE(HudTexts::ScaleBarIsDark(0, argb(0, 255, 0)));
    EXPECT_FALSE(HudTexts::ScaleBarIsDark(-1, argb(255, 255, 255)));
}
