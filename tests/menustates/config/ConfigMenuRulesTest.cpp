// The settings menu's rules apart from its documents: steppers, skybox and furniture cycles,
// the shared skybox word, the video tables and the device-name short forms.
#include "menustates/config/ConfigMenuState.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{
TEST(ConfigMenuRules, TheWorkingSetWrapsAndReachesBothEnds)
{
    const struct
    {
        float from;
        bool up;
        float to;
    } cases[] = {{2.0f, true, 0.1f}, {0.1f, false, 2.0f}, {0.15f, false, 2.0f},
                 {1.9f, true, 2.0f}, {0.2f, false, 0.1f}, {1.0f, true, 1.1f},
                 {5.0f, true, 0.1f}, {-3.0f, false, 2.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ConfigMenuState::StepWorkingSet(c.from, c.up), c.to)
            << c.from << (c.up ? " up" : " down");

    // Walking the whole range in float steps shows every tenth, 2.0 and 0.1 included.
    float value = 0.1f;
    for (int step = 1; step <= 19; ++step)
    {
        value = ConfigMenuState::StepWorkingSet(value, true);
        EXPECT_FLOAT_EQ(value, float(step + 1) / 10.0f) << step;
    }
    EXPECT_FLOAT_EQ(ConfigMenuState::StepWorkingSet(value, true), 0.1f);
    for (int step = 1; step <= 19; ++step)
        value = ConfigMenuState::StepWorkingSet(value, false);
    EXPECT_FLOAT_EQ(value, 0.1f);

    // A stored value that is no number steps and shows as the smallest set.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(ConfigMenuState::ShownWorkingSet(nan), 0.1f);
    EXPECT_FLOAT_EQ(ConfigMenuState::StepWorkingSet(nan, true), 0.2f);
    EXPECT_FLOAT_EQ(ConfigMenuState::StepWorkingSet(std::numeric_limits<float>::infinity(), false),
                    2.0f);
}

TEST(ConfigMenuRules, TheDepthStaysWithinZeroAndTen)
{
    EXPECT_EQ(ConfigMenuState::StepMaxLevel(10, true), 10);
    EXPECT_EQ(ConfigMenuState::StepMaxLevel(0, false), 0);
    EXPECT_EQ(ConfigMenuState::StepMaxLevel(4, true), 5);
    EXPECT_EQ(ConfigMenuState::StepMaxLevel(2147483647, true), 10);
    EXPECT_EQ(ConfigMenuState::StepMaxLevel(-2147483647 - 1, false), 0);
    EXPECT_EQ(ConfigMenuState::MaxLevelText(0), "None");
    EXPECT_EQ(ConfigMenuState::MaxLevelText(7), "7");
}

TEST(ConfigMenuRules, SkyboxesCycleThroughNoneAndTheSharedWordCarriesTheKeepFlag)
{
    EXPECT_EQ(ConfigMenuState::PreviousSkybox(0), -1);
    EXPECT_STREQ(ConfigMenuState::SkyboxName(-1), "None");
    EXPECT_EQ(ConfigMenuState::PreviousSkybox(-1), 7);
    EXPECT_STREQ(ConfigMenuState::SkyboxName(7), "Courtroom");
    EXPECT_EQ(ConfigMenuState::NextSkybox(7), -1);
    EXPECT_EQ(ConfigMenuState::NextSkybox(-1), 0);
    EXPECT_EQ(ConfigMenuState::NextSkybox(6), 7);
    EXPECT_STREQ(ConfigMenuState::SkyboxName(-2), "Green Screen");
    EXPECT_STREQ(ConfigMenuState::SkyboxName(0), "Nebulae");
    // Stored ids outside the table show and step as "no skybox".
    for (const int32_t bad : {99, 8, -3, -2147483647 - 1})
    {
        EXPECT_STREQ(ConfigMenuState::SkyboxName(bad), "None") << bad;
        EXPECT_EQ(ConfigMenuState::NextSkybox(bad), 0) << bad;
        EXPECT_EQ(ConfigMenuState::PreviousSkybox(bad), 7) << bad;
    }

    EXPECT_EQ(ConfigMenuState::EncodeSkybox(-2, true), -10);
    EXPECT_EQ(ConfigMenuState::EncodeSkybox(-1, true), -9);
    EXPECT_EQ(ConfigMenuState::EncodeSkybox(3, false), 3);
    for (int32_t id = -2; id <= 7; ++id)
        for (const bool keep : {false, true})
        {
            const auto decoded =
                ConfigMenuState::DecodeSkybox(ConfigMenuState::EncodeSkybox(id, keep));
            EXPECT_EQ(decoded.first, id) << id << keep;
            EXPECT_EQ(decoded.second, keep) << id << keep;
        }
}

TEST(ConfigMenuRules, TablesCycleAndEachLimitsItsChairs)
{
    EXPECT_EQ(ConfigMenuState::NextTableMode(3), 0);
    EXPECT_EQ(ConfigMenuState::NextTableMode(0), 1);
    EXPECT_EQ(ConfigMenuState::NextTableMode(200), 0);
    EXPECT_EQ(ConfigMenuState::PreviousTableMode(0), 3);
    EXPECT_EQ(ConfigMenuState::PreviousTableMode(2), 1);
    EXPECT_STREQ(ConfigMenuState::TableName(2), "Round Table");
    EXPECT_STREQ(ConfigMenuState::TableName(9), "OFF");
    const struct
    {
        int32_t mode;
        uint8_t asked;
        uint8_t allowed;
    } cases[] = {{1, 11, 10}, {1, 255, 10}, {1, 4, 4}, {2, 13, 12}, {2, 12, 12},
                 {3, 0, 2},   {3, 9, 2},    {0, 5, 0}, {7, 5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ConfigMenuState::ChairsForMode(c.mode, c.asked), c.allowed)
            << c.mode << " " << int(c.asked);
}

TEST(ConfigMenuRules, CaptureModesResolutionsAndFrameRatesCycle)
{
    EXPECT_EQ(ConfigMenuState::StepCaptureMode("Normal", true), "Stereo 360");
    EXPECT_EQ(ConfigMenuState::StepCaptureMode("Normal", false), "Anaglyph");
    EXPECT_EQ(ConfigMenuState::StepCaptureMode("Anaglyph", true), "Normal");
    EXPECT_EQ(ConfigMenuState::StepCaptureMode("x", true), "Stereo 360");
    EXPECT_EQ(ConfigMenuState::StepCaptureMode("x", false), "Anaglyph");
    EXPECT_EQ(ConfigMenuState::ShownCaptureMode("x"), "Normal");

    const auto stereo = ConfigMenuState::ResolutionOptionsFor("Stereo 360");
    ASSERT_EQ(stereo.size(), 3u);
    EXPECT_EQ(stereo[0].label, "4096 x 4096");
    const auto half = ConfigMenuState::ResolutionOptionsFor("Stereo 180");
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0].width, 3600);
    EXPECT_EQ(half[0].height, 7200);
    const auto flat = ConfigMenuState::ResolutionOptionsFor("anything");
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_EQ(ConfigMenuState::ShownResolution(flat, 1440), 2u);
    EXPECT_EQ(ConfigMenuState::ShownResolution(flat, 4096), 0u);

    EXPECT_EQ(ConfigMenuState::StepFrameRate(60, true), 24);
    EXPECT_EQ(ConfigMenuState::StepFrameRate(24, false), 60);
    EXPECT_EQ(ConfigMenuState::StepFrameRate(30, true), 45);
    // A stored rate outside the list shows as 24 and steps as from past the end.
    EXPECT_EQ(ConfigMenuState::ShownFrameRate(7), 24);
    EXPECT_EQ(ConfigMenuState::StepFrameRate(7, true), 30);
    EXPECT_EQ(ConfigMenuState::StepFrameRate(7, false), 60);
}

TEST(ConfigMenuRules, DeviceNamesShortenToTheTextInParentheses)
{
    const struct
    {
        std::string name;
        std::string input;
        std::string output;
        std::string microphone;
    } cases[] = {
        {"Microphone (USB Audio)", "USB Audio", "USB Audio", "USB Audio"},
        {"Speakers", "", "", "Speakers"},
        {"Mic (Maker (Rev 2))", "Maker (Rev 2)", "Maker (Rev 2)", "Maker (Rev 2)"},
        {"Mic (Maker (Rev 2)", "Maker (Rev 2", "Maker (Rev 2", "Maker (Rev 2"},
        {"Mic (unclosed", "unclosed", "", "unclosed"},
        {"()", "", "", ""},
        {"(", "", "", ""},
        {"A (b) c", "b) c", "b", "b) c"},
        // The match ends at a line break; characters without glyph are dropped.
        {"Mic (A\nB)", "A", "", "A"},
        {"Mic (A\tB\x01)", "AB", "AB", "AB"},
        {"Mic (x\n(y)", "x", "y", "x"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ConfigMenuState::ShortInputName(c.name), c.input) << c.name;
        EXPECT_EQ(ConfigMenuState::ShortOutputName(c.name), c.output) << c.name;
        EXPECT_EQ(ConfigMenuState::ShortMicrophoneName(c.name), c.microphone) << c.name;
    }

    // Ten kilobytes inside the parentheses: cut on a character boundary, marked.
    std::string inner;
    for (int i = 0; i < 5000; ++i)
        inner += "\xC3\xA9"; // é, two bytes each
    const std::string longName = "Mic (" + inner + ")";
    for (const std::string& shortName :
         {ConfigMenuState::ShortInputName(longName), ConfigMenuState::ShortOutputName(longName)})
    {
        ASSERT_LE(shortName.size(), ConfigMenuState::kMaxDeviceLabelBytes + 3);
        ASSERT_GE(shortName.size(), 4u);
        EXPECT_EQ(shortName.substr(shortName.size() - 3), "...");
        const std::string kept = shortName.substr(0, shortName.size() - 3);
        EXPECT_EQ(kept.size() % 2, 0u) << "no half character";
        EXPECT_EQ(inner.compare(0, kept.size(), kept), 0);
    }
}

TEST(ConfigMenuRules, LevelBarsFillByTheirFactor)
{
    EXPECT_FLOAT_EQ(ConfigMenuState::LevelBarPercent(1056, 0.0009f), 100.0f);
    EXPECT_LT(ConfigMenuState::LevelBarPercent(1055, 0.0009f), 100.0f);
    EXPECT_FLOAT_EQ(ConfigMenuState::LevelBarPercent(3167, 0.0003f), 100.0f);
    EXPECT_LT(ConfigMenuState::LevelBarPercent(3166, 0.0003f), 100.0f);
    // No capture reads as amplitude 1: a little over 5 percent.
    EXPECT_NEAR(ConfigMenuState::LevelBarPercent(0, 0.0003f), 5.03f, 1e-4f);
    EXPECT_NEAR(ConfigMenuState::LevelBarPercent(-40, 0.0009f), 5.09f, 1e-4f);
    EXPECT_FLOAT_EQ(ConfigMenuState::LevelBarPercent(2147483647, 0.0006f), 100.0f);
}
} // namespace
