// The transfer-function editor over an open project, laid out on view 0: opacity points made,
// moved and removed on the histogram (the function locked and the menu see-through while a
// point is dragged), colour anchors that follow the colour points, the hue sectors, the
// sampled colour table, and the presets paged six at a time, applied, cleared and saved.
#include "menustates/transferfunction/TransferFunctionMenuState.h"

#include "../ProjectMenuFixture.h"
#include "foundation/voxels/renderschemes/TransferFunction.h"
#include "menustates/DefaultMenuState.h"
#include "qeframework/qegui/GuiWidget.h"
#include "support/GuiActions.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace
{
class TransferFunctionMenuStateTest : public VeTest::ProjectMenuFixture
{
protected:
    TransferFunctionMenuState& Push()
    {
        m_project = &OpenMain(1);
        m_function = m_project->GetRenderSchemes()->GetTransferFunction();
        m_function->SetPoints({}, {});
        m_menus->PushState<DefaultMenuState>();
        auto* state = m_menus->PushState<TransferFunctionMenuState>();
        LayoutOnMainView(state->GetRoot());
        return *state;
    }
    GuiElement* Find(TransferFunctionMenuState& state, const std::string& name)
    {
        return state.GetRoot()->FindChild(name);
    }
    void Send(const std::string& action, const std::string& argument = "", float a = 0.0f,
              float b = 0.0f, bool ongoing = false)
    {
        m_core->GetEventManager()->Dispatch(VeTest::Action(action, argument, false, a, b, ongoing),
                                            1);
    }
    // A histogram event at (u, v) of its unit square.
    void Histogram(TransferFunctionMenuState& state, float u, float v, bool ongoing)
    {
        GuiElement* histogram = Find(state, "TransferFunctionHistogram");
        const glm::vec2 c = histogram->GetCenter();
        const glm::vec2 h = histogram->GetHalfSize();
        Send("dragHistogram", "", c.x - h.x + 2.0f * h.x * u, c.y - h.y + 2.0f * h.y * v, ongoing);
    }
    int AlphaAt(float position) const
    {
        const int k = int(std::lround(position * 255.0f));
        return m_function->GetRaster().GetData()[size_t(254 - k) * 4 + 3];
    }
    std::filesystem::path UserPresets() const
    {
        return m_data.Path() / "Veltrin" / TransferFunctionPresets::k_userFileName;
    }

    VeTest::TempDir m_data;
    VeTest::ScopedEnv m_env{"XDG_DATA_HOME", m_data.Path().c_str()};
    VoxelProject* m_project = nullptr;
    TransferFunction* m_function = nullptr;
};
} // namespace

TEST_F(TransferFunctionMenuStateTest, APressAndReleaseOnAnEmptyHistogramAddOnePoint)
{
    TransferFunctionMenuState& state = Push();
    ASSERT_NE(state.GetRoot(), nullptr);
    EXPECT_EQ(state.GetMenuID(), 5);
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    display->SetViewVisible(1, true);
    display->SetViewVisible(4, true);

    Histogram(state, 0.3f, 0.6f, true);
    ASSERT_EQ(m_function->GetOpacities().size(), 1u);
    EXPECT_TRUE(m_function->IsLocked());
    Histogram(state, 0.3f, 0.6f, true);
    // While the point is held the menu is see-through and the side panels are away.
    EXPECT_FALSE(display->IsViewVisible(1));
    EXPECT_FALSE(display->IsViewVisible(4));
    EXPECT_TRUE(Find(state, "TransferFunctionHistogram")->IsVisible());
    EXPECT_TRUE(Find(state, "ColorSlider")->IsVisible());
    Histogram(state, 0.3f, 0.6f, false);

    ASSERT_EQ(m_function->GetOpacities().size(), 1u);
    EXPECT_NEAR(m_function->GetOpacities()[0].first, 0.3f, 1e-5f);
    EXPECT_NEAR(m_function->GetOpacities()[0].second, 0.6f, 1e-5f);
    EXPECT_NEAR(AlphaAt(0.3f), 153, 1);
    EXPECT_FALSE(m_function->IsLocked());
    EXPECT_TRUE(display->IsViewVisible(1));
    EXPECT_TRUE(display->IsViewVisible(4));
    // A release far from every point adds nothing.
    Histogram(state, 0.9f, 0.1f, false);
    EXPECT_EQ(m_function->GetOpacities().size(), 1u);
}

TEST_F(TransferFunctionMenuStateTest, AFastDragKeepsItsPointAndRemoveModeTakesOneOnRelease)
{
    TransferFunctionMenuState& state = Push();
    Send("removeOpacityAnchor");
    EXPECT_FALSE(state.IsRemovingOpacityAnchor()) << "nothing to remove";

    m_function->SetPoints({}, {{0.2f, 0.2f}, {0.8f, 0.8f}});
    Histogram(state, 0.25f, 0.2f, true);
    // The pointer runs ahead of the point, out of its reach: the point follows.
    Histogram(state, 0.5f, 0.2f, true);
    Histogram(state, 0.5f, 0.2f, false);
    ASSERT_EQ(m_function->GetOpacities().size(), 2u);
    EXPECT_NEAR(m_function->GetOpacities()[0].first, 0.5f, 1e-5f);

    Send("removeOpacityAnchor");
    ASSERT_TRUE(state.IsRemovingOpacityAnchor());
    EXPECT_TRUE(Find(state, "RemoveOpacityAnchorLabel")->IsVisible());
    Histogram(state, 0.8f, 0.8f, true);
    EXPECT_EQ(m_function->GetOpacities().size(), 2u);
    Histogram(state, 0.8f, 0.8f, false);
    ASSERT_EQ(m_function->GetOpacities().size(), 1u);
    EXPECT_NEAR(m_function->GetOpacities()[0].first, 0.5f, 1e-5f);
    EXPECT_FALSE(state.IsRemovingOpacityAnchor());
    EXPECT_FALSE(Find(state, "RemoveOpacityAnchorLabel")->IsVisible());
}

TEST_F(TransferFunctionMenuStateTest, ColourAnchorsFollowTheColourPoints)
{
    TransferFunctionMenuState& state = Push();
    // A picked colour goes in at the right end, stored linear.
    Send("openColorMenu");
    EXPECT_TRUE(Find(state, "TransferFunctionColorMenu")->IsVisible());
    EXPECT_FALSE(Find(state, "TransferFunctionMenu")->IsVisible());
    Send("addColor");
    ASSERT_EQ(m_function->GetColors().size(), 1u);
    EXPECT_EQ(m_function->GetColors()[0].first, 1.0f);
    EXPECT_EQ(m_function->GetColors()[0].second, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(state.GetColorAnchorCount(), 1);
    EXPECT_TRUE(Find(state, "TransferFunctionMenu")->IsVisible());

    m_function->SetPoints(
        {{0.0f, {1, 0, 0}}, {0.3f, {0, 1, 0}}, {0.6f, {0, 0, 1}}, {1.0f, {1, 1, 1}}}, {});
    Send("applyDefaultPreset"); // no preset chosen: the shipped set has no "", the points go
    EXPECT_TRUE(m_function->GetColors().empty());
    m_function->SetPoints(
        {{0.0f, {1, 0, 0}}, {0.3f, {0, 1, 0}}, {0.6f, {0, 0, 1}}, {1.0f, {1, 1, 1}}}, {});
    state.RebuildColorAnchors();
    ASSERT_EQ(state.GetColorAnchorCount(), 4);
    Send("openEditColorMenu", "1");
    EXPECT_TRUE(Find(state, "EditSliderButtons")->IsVisible());
    EXPECT_FALSE(Find(state, "AddButton")->IsVisible());
    Send("removeColor");
    EXPECT_EQ(state.GetColorAnchorCount(), 3);
    ASSERT_EQ(m_function->GetColors().size(), 3u);
    EXPECT_EQ(m_function->GetColors()[1].second, glm::vec3(0, 0, 1));
    GuiElement* slider = Find(state, "ColorSlider");
    for (int i = 0; i < 3; ++i)
    {
        GuiElement* anchor = slider->FindChild(std::to_string(i));
        ASSERT_NE(anchor, nullptr) << i;
        auto* button = dynamic_cast<GuiWidget*>(anchor->FindChild("SliderButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetArgument(), std::to_string(i));
    }
    EXPECT_EQ(slider->FindChild("3"), nullptr);
    state.Tick(0.0f);

    // The colour slider moves point 0 while dragged.
    Send("colorSliderChange", "0", 0.25f, 0.0f, true);
    EXPECT_FLOAT_EQ(m_function->GetColors()[0].first, 0.25f);
    Send("colorSliderChange", "0", 0.25f, 0.0f, false);
}

TEST(TransferFunctionHue, SectorsMeetAtTheirEdges)
{
    EXPECT_EQ(TransferFunctionMenuState::HueColor(0.0f), glm::vec3(1, 0, 0));
    const glm::vec3 sixty = TransferFunctionMenuState::HueColor(60.0f);
    EXPECT_NEAR(sixty.r, 1.0f, 1e-5f);
    EXPECT_NEAR(sixty.g, 1.0f, 1e-5f);
    EXPECT_EQ(sixty.b, 0.0f);
    const glm::vec3 next = TransferFunctionMenuState::HueColor(61.0f);
    EXPECT_NEAR(next.r, 0.983f, 1e-3f);
    EXPECT_EQ(next.g, 1.0f);
    const glm::vec3 full = TransferFunctionMenuState::HueColor(360.0f);
    EXPECT_EQ(full.r, 1.0f);
    EXPECT_EQ(full.g, 0.0f);
    EXPECT_LT(full.b, 1e-6f);
    const glm::vec3 cyan = TransferFunctionMenuState::HueColor(180.0f);
    EXPECT_NEAR(cyan.b, 1.0f, 1e-5f);
    EXPECT_EQ(cyan.g, 1.0f);
}

TEST_F(TransferFunctionMenuStateTest, TheColourTableIsWhiteWithoutColoursAndItsLastEntryRepeats)
{
    TransferFunctionMenuState& state = Push();
    m_function->SetPoints({}, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    state.UpdateTransferFunctionView(false);
    const auto& table = state.GetColorTable();
    EXPECT_EQ(table[128].r, 1.0f);
    EXPECT_EQ(table[128].b, 1.0f);
    EXPECT_NEAR(table[128].a, 128.0f / 255.0f, 2.0f / 255.0f);
    EXPECT_EQ(table[255], table[254]);
    m_function->SetPoints({{0.0f, {0, 0, 1}}}, {});
    state.UpdateTransferFunctionView(false);
    EXPECT_EQ(table[10], glm::vec4(0, 0, 1, 1));
}

TEST_F(TransferFunctionMenuStateTest, PresetsArePagedAppliedClearedAndSaved)
{
    TransferFunctionMenuState& state = Push();
    ASSERT_EQ(state.GetPresets().GetNames().size(), 13u);
    ASSERT_TRUE(std::filesystem::exists(UserPresets()));
    GuiElement* window = Find(state, "PresetWindow");
    EXPECT_EQ(window->GetChildCount(), 6u);
    Send("previousPresetPage");
    EXPECT_EQ(state.GetPresetPage(), 0);
    Send("nextPresetPage");
    EXPECT_EQ(window->GetChildCount(), 6u);
    Send("nextPresetPage");
    EXPECT_EQ(state.GetPresetPage(), 2);
    ASSERT_EQ(window->GetChildCount(), 1u);
    Send("nextPresetPage");
    EXPECT_EQ(state.GetPresetPage(), 2);
    state.Tick(0.0f);

    const std::string name = state.GetPresets().GetNames()[12];
    EXPECT_EQ(window->GetChild(0)->GetName(), name);
    Send("openPresetMenu");
    EXPECT_TRUE(Find(state, "TransferFunctionPresetMenu")->IsVisible());
    Send("applyPreset", name);
    EXPECT_EQ(state.GetCurrentPresetName(), name);
    EXPECT_FALSE(m_function->GetColors().empty());
    EXPECT_EQ(state.GetColorAnchorCount(), int(m_function->GetColors().size()));
    EXPECT_TRUE(Find(state, "PresetOptions")->IsVisible());
    EXPECT_FALSE(Find(state, "TransferFunctionPresetMenu")->IsVisible());

    // Saved under the chosen name into the user's file only.
    m_function->SetColor(0, {0.5f, 0.5f, 0.5f});
    Send("savePreset");
    std::ifstream in(UserPresets());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("0.5"), std::string::npos);

    // A clear while a point is held leaves the points but rebuilds the anchors.
    m_function->SetPoints({{0.5f, {1, 1, 1}}}, {{0.5f, 0.5f}});
    Histogram(state, 0.5f, 0.5f, true);
    Send("clearPreset");
    EXPECT_EQ(m_function->GetColors().size(), 1u);
    EXPECT_TRUE(state.GetCurrentPresetName().empty());
    EXPECT_FALSE(Find(state, "PresetOptions")->IsVisible());
    Histogram(state, 0.5f, 0.5f, false);
    Send("clearPreset");
    EXPECT_TRUE(m_function->GetColors().empty());
    EXPECT_EQ(state.GetColorAnchorCount(), 0);
}

TEST_F(TransferFunctionMenuStateTest, ADamagedPresetFileStaysAndSavingIsRefused)
{
    std::filesystem::create_directories(UserPresets().parent_path());
    const std::string damaged = "{\"Mine\": {\"colors\": [";
    std::ofstream(UserPresets()) << damaged;
    VeTest::LogCapture log;
    TransferFunctionMenuState& state = Push();
    EXPECT_EQ(state.GetPresets().GetNames().size(), 13u);
    Send("applyPreset", state.GetPresets().GetNames()[0]);
    Send("savePreset");
    EXPECT_NE(log.Text().find("was not saved"), std::string::npos);
    std::ifstream in(UserPresets());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), damaged);
}

TEST_F(TransferFunctionMenuStateTest, LeavingMidDragUnlocksTheFunctionAndBringsThePanelsBack)
{
    TransferFunctionMenuState& state = Push();
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    display->SetViewVisible(1, true);
    display->SetViewVisible(4, true);
    m_function->SetPoints({}, {{0.5f, 0.5f}});
    Histogram(state, 0.5f, 0.5f, true);
    ASSERT_TRUE(m_function->IsLocked());
    ASSERT_FALSE(display->IsViewVisible(1));
    Send("transferFunction_exit");
    EXPECT_NE(m_menus->GetFrontState()->GetMenuID(), 5);
    m_menus->OnTick(0.0f);
    m_menus->OnTick(0.0f);
    EXPECT_FALSE(m_function->IsLocked());
    EXPECT_TRUE(display->IsViewVisible(1));
    EXPECT_TRUE(display->IsViewVisible(4));
}

TEST_F(TransferFunctionMenuStateTest, AnotherProjectIsEditedFromTheNextTickAndNoneClosesTheMenu)
{
    TransferFunctionMenuState& state = Push();
    m_function->SetPoints({{0.5f, {1, 1, 1}}}, {});
    state.RebuildColorAnchors();
    ASSERT_EQ(state.GetColorAnchorCount(), 1);

    VoxelProject* other = Open("other", 1);
    m_core->SetProject(other);
    TransferFunction* next = other->GetRenderSchemes()->GetTransferFunction();
    next->SetPoints({{0.1f, {1, 0, 0}}, {0.9f, {0, 0, 1}}}, {});
    // The old function is gone: events wait for the tick, which takes the new one.
    Send("clearPreset");
    EXPECT_EQ(next->GetColors().size(), 2u);
    state.Tick(0.0f);
    EXPECT_EQ(state.GetColorAnchorCount(), 2);
    Send("clearPreset");
    EXPECT_TRUE(next->GetColors().empty());

    m_core->CloseProjects();
    state.Tick(0.0f);
    EXPECT_NE(m_menus->GetFrontState()->GetMenuID(), 5);
}
