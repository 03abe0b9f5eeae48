// The block selector tool's rules on their own: the buttons' pick mode, the tip marker's size
// and the cell size's label and clamp.
#include "toolchain/tools/blockselectortool/BlockSelectorToolLogic.h"
#include "toolchain/tools/blockselectortool/BlockSelectorToolMenuHandler.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kTouched = Qe::VR::IController::kTouched;
constexpr int32_t kPressed = Qe::VR::IController::kPressed;
} // namespace

TEST(BlockSelectorToolRules, ThePressedBitsOfGripAndTriggerGiveTheMode)
{
    struct Case
    {
        int32_t grip;
        int32_t trigger;
        int mode;
    };
    // A touched and pressed button reads 3 and still counts as pressed; touching alone never.
    for (const Case& c : std::vector<Case>{{0, 0, 0},
                                           {kTouched, kTouched, 0},
                                           {0, kPressed, 2},
                                           {0, kPressed | kTouched, 2},
                                           {kPressed | kTouched, 0, 1},
                                           {kPressed, kPressed | kTouched, 3}})
    {
        const std::vector<int32_t> buttons = {0, 0, c.grip, 0, c.trigger, 0};
        EXPECT_EQ(BlockSelectorToolLogic::PickMode(buttons), c.mode) << c.grip << " " << c.trigger;
    }
    // A controller that reports fewer buttons has neither pressed.
    EXPECT_EQ(BlockSelectorToolLogic::PickMode({kPressed, kPressed}), 0);
    EXPECT_EQ(BlockSelectorToolLogic::PickMode({}), 0);
}

TEST(BlockSelectorToolRules, TheMarkerIsAPointOrOneCellAcross)
{
    const glm::vec3 voxel(0.5f, 0.5f, 2.0f);
    EXPECT_FLOAT_EQ(BlockSelectorToolLogic::MarkerSize(false, false, 10.0f, voxel, 0.01f), 0.005f);
    EXPECT_FLOAT_EQ(BlockSelectorToolLogic::MarkerSize(false, true, 10.0f, voxel, 0.01f), 0.0035f);
    // 10 voxels of (0.5, 0.5) in x and y at a scale of 0.01, whatever the trigger does.
    for (bool trigger : {false, true})
        EXPECT_FLOAT_EQ(BlockSelectorToolLogic::MarkerSize(true, trigger, 10.0f, voxel, 0.01f),
                        0.025f);
}

TEST(BlockSelectorToolRules, CellSizeLabelAndClamp)
{
    struct Case
    {
        float size;
        const char* label;
        float clamped;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : std::vector<Case>{{200.0f, "    200\nvoxels", 200.0f},
                                           {1.0f, "    1\nvoxel", 1.0f},
                                           {1.5f, "    1\nvoxels", 1.5f},
                                           {0.5f, "    0\nvoxel", 1.0f},
                                           {250.0f, "    250\nvoxels", 200.0f}})
    {
        EXPECT_EQ(BlockSelectorToolMenuHandler::CellSizeText(c.size), c.label) << c.size;
        EXPECT_FLOAT_EQ(BlockSelectorToolMenuHandler::ClampCellSize(c.size), c.clamped) << c.size;
    }
    EXPECT_FLOAT_EQ(BlockSelectorToolMenuHandler::ClampCellSize(nan), 200.0f);
    EXPECT_FLOAT_EQ(
        BlockSelectorToolMenuHandler::ClampCellSize(-std::numeric_limits<float>::infinity()), 1.0f);
}
