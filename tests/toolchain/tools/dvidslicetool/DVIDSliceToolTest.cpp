// The DVID slice tool's rules on their own: the dial's steps on its wrapping six-step ring
// and the menu's slider values.
#include "toolchain/tools/dvidslicetool/DVIDSliceToolMenuHandler.h"
#include "toolchain/tools/dvidslicetool/DVIDSliceToolScene.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

TEST(DVIDSliceToolRules, TheDialStepsForwardAndBackAroundItsRing)
{
    struct Case
    {
        int from;
        int to;
        int move;
    };
    for (const Case& c : std::vector<Case>{
             {0, 1, 1}, {5, 0, 1}, {0, 5, -1}, {3, 2, -1}, {2, 2, 0}, {0, 3, 0}, {1, 4, 0}})
        EXPECT_EQ(DVIDSliceToolScene::StepBetween(c.from, c.to), c.move) << c.from << " " << c.to;
}

TEST(DVIDSliceToolRules, SliderValuesAreTruncatedAndNonNumbersRefused)
{
    EXPECT_EQ(DVIDSliceToolMenuHandler::SliderInt(511.7f), 511);
    EXPECT_EQ(DVIDSliceToolMenuHandler::SliderInt(-2.5f), -2);
    EXPECT_EQ(DVIDSliceToolMenuHandler::ValueText(511), " 511 ");
    for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), 3.0e9f, -3.0e9f})
        EXPECT_FALSE(DVIDSliceToolMenuHandler::SliderInt(bad)) << bad;
}
