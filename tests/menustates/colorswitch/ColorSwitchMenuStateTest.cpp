// The colour-switch menu over a project of a few channels, laid out on view 0 of the virtual
// display: a released end point gives its channel the colour of the row it is released on,
// a drag that leaves the strip snaps back, the colour-blind palette switches all channels,
// and the wrist panel's project choice re-reads the channels.
#include "menustates/colorswitch/ColorSwitchMenuState.h"

#include "../ProjectMenuFixture.h"
#include "configsettings/ConfigManager.h"
#include "menustates/DefaultMenuState.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/Draggable.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
class ColorSwitchMenuStateTest : public VeTest::ProjectMenuFixture
{
protected:
    ColorSwitchMenuState& Push(int channels)
    {
        m_project = &OpenMain(channels);
        m_menus->PushState<DefaultMenuState>();
        auto* state = m_menus->PushState<ColorSwitchMenuState>();
        Layout(*state);
        return *state;
    }
    void Layout(ColorSwitchMenuState& state) { LayoutOnMainView(state.GetRoot()); }
    Draggable& EndPoint(ColorSwitchMenuState& state, int n)
    {
        return *dynamic_cast<Draggable*>(
            state.GetRoot()->FindChild("EndPoint" + std::to_string(n)));
    }
    GuiElement& Element(ColorSwitchMenuState& state, const std::string& name)
    {
        return *state.GetRoot()->FindChild(name);
    }
    // Picks the end point up where it rests, carries it to the position and lets go there,
    // with the ticks of the frames in between.
    void DragTo(ColorSwitchMenuState& state, int n, const glm::vec2& to)
    {
        Draggable& end = EndPoint(state, n);
        state.Tick(0.0f);
        Layout(state);
        GuiCursorEvent over{end.GetPosition().x, end.GetPosition().y, 0};
        end.OnGuiCursor(over);
        GuiButtonEvent press{true, false, 0};
        end.OnGuiButton(press);
        ASSERT_TRUE(end.IsDragging());
        end.SetPosition(to);
        state.Tick(0.0f);
        Layout(state);
        GuiCursorEvent there{to.x, to.y, 0};
        end.OnGuiCursor(there);
        GuiButtonEvent release{false, false, 0};
        end.OnGuiButton(release);
        state.Tick(0.0f);
        Layout(state);
    }
    // The middle of the strip between the columns, at height y.
    glm::vec2 InStrip(ColorSwitchMenuState& state, float y)
    {
        const GuiElement& colors = Element(state, "ColorsBlock");
        return glm::vec2(colors.GetCenter().x - colors.GetHalfSize().x - 0.2f, y);
    }
    void Send(const std::string& action)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        m_core->GetEventManager()->Dispatch(event, 1);
    }

    VoxelProject* m_project = nullptr;
};
} // namespace

TEST_F(ColorSwitchMenuStateTest, ShowsTheProjectsChannelsWithTheirColours)
{
    ConfigManager::SetBoolVariable("useColorBlindMode", true);
    VoxelProject& project = OpenMain(3);
    project.SetColorIdForChannel(1, VoxelProject::Yellow);
    m_menus->PushState<DefaultMenuState>();
    auto& state = *m_menus->PushState<ColorSwitchMenuState>();
    ASSERT_NE(state.GetRoot(), nullptr);
    EXPECT_EQ(state.GetMenuID(), 4);
    EXPECT_EQ(state.GetChannelCount(), 3);
    EXPECT_EQ(state.GetColorId(1), VoxelProject::Yellow);
    for (const char* prefix : {"wire", "Channel#", "EndPoint"})
    {
        EXPECT_TRUE(Element(state, prefix + std::string("3")).IsVisible()) << prefix;
        EXPECT_FALSE(Element(state, prefix + std::string("4")).IsVisible()) << prefix;
    }
    EXPECT_FALSE(Element(state, "Channel#4Background").IsVisible());
    EXPECT_TRUE(dynamic_cast<Button&>(Element(state, "colorblind_checkbox")).IsChecked());

    // The first tick rests every end point against the swatch of its colour.
    Layout(state);
    state.Tick(0.0f);
    for (int n = 1; n <= 3; ++n)
    {
        const glm::vec2 at = EndPoint(state, n).GetPosition();
        EXPECT_EQ(state.ColorIdAt(at.y), state.GetColorId(n - 1)) << n;
        const GuiElement& colors = Element(state, "ColorsBlock");
        EXPECT_FLOAT_EQ(at.x + EndPoint(state, n).GetHalfSize().x,
                        colors.GetCenter().x - colors.GetHalfSize().x);
    }
}

TEST_F(ColorSwitchMenuStateTest,
       AReleaseOnARowGivesTheChannelThatColourAndEndsTheColourBlindPalette)
{
    ConfigManager::SetBoolVariable("useColorBlindMode", true);
    ColorSwitchMenuState& state = Push(3);
    const GuiElement& colors = Element(state, "ColorsBlock");
    const float h = 2.0f * colors.GetHalfSize().y;
    const float top = colors.GetCenter().y + colors.GetHalfSize().y;
    // The middle of row 3 of ten.
    DragTo(state, 1, InStrip(state, top - 3.5f * h / 10.0f));
    EXPECT_EQ(state.GetColorId(0), 3);
    EXPECT_EQ(m_project->GetColorIdForChannel(0), 3);
    EXPECT_FALSE(ConfigManager::GetBoolVariable("useColorBlindMode"));
    EXPECT_FALSE(dynamic_cast<Button&>(Element(state, "colorblind_checkbox")).IsChecked());
    EXPECT_EQ(state.ColorIdAt(EndPoint(state, 1).GetPosition().y), 3);

    // The top edge is row 0; far below the column (still in the strip's margin) row 9.
    DragTo(state, 2, InStrip(state, top));
    EXPECT_EQ(m_project->GetColorIdForChannel(1), 0);
    DragTo(state, 3, InStrip(state, top - h - 0.05f));
    EXPECT_EQ(m_project->GetColorIdForChannel(2), 9);
    EXPECT_EQ(state.ColorIdAt(top + 5.0f), 0);
    EXPECT_EQ(state.ColorIdAt(top - 5.0f * h), 9);
}

TEST_F(ColorSwitchMenuStateTest, ADragThatLeavesTheStripSnapsBackAndChangesNothing)
{
    ColorSwitchMenuState& state = Push(2);
    const int before = m_project->GetColorIdForChannel(0);
    state.Tick(0.0f);
    const glm::vec2 rest = EndPoint(state, 1).GetPosition();
    const GuiElement& channels = Element(state, "ChannelBlock");
    // Over the channel column.
    DragTo(state, 1, glm::vec2(channels.GetCenter().x + channels.GetHalfSize().x, rest.y - 0.3f));
    EXPECT_FALSE(EndPoint(state, 1).IsDragging());
    EXPECT_EQ(m_project->GetColorIdForChannel(0), before);
    EXPECT_EQ(EndPoint(state, 1).GetPosition(), rest);
}

TEST_F(ColorSwitchMenuStateTest, TheColourBlindPaletteSwitchesEveryChannel)
{
    ConfigManager::SetBoolVariable("useColorBlindMode", false);
    ColorSwitchMenuState& state = Push(3);
    Send("color_blind");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("useColorBlindMode"));
    const int blind[4] = {6, 2, 4, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(state.GetColorId(i), blind[i]) << i;
    EXPECT_EQ(m_project->GetColorIdForChannel(2), 4);
    Send("color_blind");
    EXPECT_FALSE(ConfigManager::GetBoolVariable("useColorBlindMode"));
    const int normal[4] = {0, 3, 5, 6};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_project->GetColorIdForChannel(i), normal[i]) << i;
}

TEST_F(ColorSwitchMenuStateTest, OneChannelIsWhiteInTheColourBlindPaletteAndRedWithout)
{
    ConfigManager::SetBoolVariable("useColorBlindMode", false);
    Push(1);
    Send("color_blind");
    EXPECT_EQ(m_project->GetColorIdForChannel(0), VoxelProject::White);
    Send("color_blind");
    EXPECT_EQ(m_project->GetColorIdForChannel(0), VoxelProject::Red);
}

TEST_F(ColorSwitchMenuStateTest, RenderSettingsFromElsewherePlaceTheEndPointsOnTheSameRows)
{
    ColorSwitchMenuState& state = Push(2);
    m_project->SetColorIdForChannel(1, VoxelProject::Grey);
    Send("update_shader_settings");
    const glm::vec2 moved = EndPoint(state, 2).GetPosition();
    EXPECT_EQ(state.GetColorId(1), VoxelProject::Grey);
    EXPECT_EQ(state.ColorIdAt(moved.y), VoxelProject::Grey);
    // The next tick leaves it where it is: one pitch for both.
    Layout(state);
    state.Tick(0.0f);
    EXPECT_EQ(EndPoint(state, 2).GetPosition(), moved);
}

TEST_F(ColorSwitchMenuStateTest, ExitPopsTheMenuAndWithoutAProjectNothingLoads)
{
    Push(2);
    ASSERT_EQ(m_menus->GetFrontState()->GetMenuID(), 4);
    Send("colorSwitch_exit");
    EXPECT_NE(m_menus->GetFrontState()->GetMenuID(), 4);

    m_core->CloseProjects();
    auto* empty = m_menus->PushState<ColorSwitchMenuState>();
    EXPECT_EQ(empty->GetRoot(), nullptr);
    empty->Tick(0.0f);
    Send("color_blind");
}
