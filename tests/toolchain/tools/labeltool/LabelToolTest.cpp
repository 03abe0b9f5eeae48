// The label tool's pieces on their own: the characters dictation takes out of a label text,
// what a movement of the dial asks of the labels, the text of a menu row, and the components
// with no project.
#include "toolchain/tools/labeltool/LabelTool.h"

#include "qeframework/qevr/PlainController.h"
#include "support/ConfigSandbox.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/labeltool/LabelDictation.h"
#include "toolchain/tools/labeltool/LabelToolLogic.h"
#include "toolchain/tools/labeltool/LabelToolMenuHandler.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <string>
#include <vector>

TEST(LabelDictationFilter, TakesOutTheNineCharactersAndKeepsTheRest)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.b:c", "abc"},
        {"\\/:*\"<>|.", ""},
        {"left nucleus", "left nucleus"},
        {"C:\\data\\cell.tif", "Cdatacelltif"},
        {"a|b*c?d", "abc?d"},
        {"\xCE\xBCm 3", "\xCE\xBCm 3"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(FilterLabelText(text), expected) << text;
}

TEST(LabelToolDial, OneStepEitherWaySwitchesAndAJumpDoesNothing)
{
    struct Case
    {
        int last;
        int step;
        int change;
    };
    // A counter-clockwise step raises the index and selects the previous label.
    const std::vector<Case> cases = {
        {3, 4, -1}, {4, 3, 1}, {7, 0, -1}, {0, 7, 1}, {3, 5, 0}, {3, 3, 0}, {0, 4, 0}, {6, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelToolLogic::DialChange(c.last, c.step), c.change)
            << c.last << " -> " << c.step;
}

TEST(LabelToolMenu, ARowShowsItsTextOnOneLineUpToTheFirstBreak)
{
    EXPECT_EQ(LabelToolMenuHandler::RowText("upper\r\nlayer"), "upper layer");
    EXPECT_EQ(LabelToolMenuHandler::RowText("a\r\nb\r\nc"), "a b\r\nc");
    EXPECT_EQ(LabelToolMenuHandler::RowText("one\nline"), "one\nline");
    EXPECT_EQ(LabelToolMenuHandler::RowText(""), "");
}

TEST(LabelToolLogic, WithoutAProjectNothingIsPlacedOrSized)
{
    VeTest::ConfigSandbox config;
    RegisterLabelTool();
    NullToolchainHost host;
    Tool tool(&host, "LabelTool");
    auto* logic = dynamic_cast<LabelToolLogic*>(CreateToolchainComponent(&tool, "LabelToolLogic"));
    auto* menu = dynamic_cast<LabelToolMenuHandler*>(
        CreateToolchainComponent(&tool, "LabelToolMenuHandler"));
    ASSERT_NE(logic, nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(logic->IsHidden());
    auto hand = std::make_shared<Qe::VR::PlainController>("hand");
    tool.SetController(hand);
    logic->ReadParameters(pugi::xml_node());
    EXPECT_EQ(logic->GetSizeStep(), 3);
    EXPECT_FLOAT_EQ(logic->GetLabelScale(), 0.00075f);
    // The size changes only with a project bound.
    logic->IncreaseSize();
    logic->DecreaseSize();
    EXPECT_EQ(logic->GetSizeStep(), 3);
    // The trigger release is swallowed; the other buttons are not used.
    EXPECT_FALSE(logic->OnButtonPress(hand, nullptr, Qe::VR::IController::Trigger));
    EXPECT_TRUE(logic->OnButtonUnpress(hand, nullptr, Qe::VR::IController::Trigger));
    EXPECT_FALSE(logic->OnButtonTouch(hand, nullptr, Qe::VR::IController::Touchpad));
    EXPECT_TRUE(logic->OnButtonPress(hand, nullptr, Qe::VR::IController::Grip));
    EXPECT_TRUE(logic->IsDeleteMode());
    // The grip is not held on the controller: the next update leaves delete mode.
    logic->Update(0.01f);
    EXPECT_FALSE(logic->IsDeleteMode());
    EXPECT_EQ(tool.GetButtonLabelState(), 0);
    for (const char* name : {"showLabels", "clear_labels", "select_label", "delete_label",
                             "add_label", "measuring_undo"})
    {
        Qe::BasicEvents::GUIAction action;
        action.action = name;
        action.argument = "0";
        action.checked = true;
        menu->OnEvent(action);
    }
    menu->Update(0.01f);
}
