// The volume action menu over converted projects: the controls it generates for the current
// render (shared and per-channel sliders, their value labels in data units, the render-mode
// check boxes), the channel boxes and what they raise, a slider drag (focus mode, one share
// and one key frame at release), the machine's rebuild hook, closing, and a project switched
// or closed under the menu.
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"

#include "../ProjectMenuFixture.h"
#include "foundation/meshset/MeshSet.h"
#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "keyframes/WorldStateTrack.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/transferfunction/TransferFunctionMenuState.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/DoubleSlider.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/Slider.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/LogCapture.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <cmath>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using GUIAction = Qe::BasicEvents::GUIAction;

// Hears every action on every channel.
struct Heard : EventReceiver<GUIAction>
{
    void OnEvent(const GUIAction& event) override { events.push_back(event); }
    std::vector<GUIAction> Named(const std::string& action) const
    {
        std::vector<GUIAction> found;
        for (const GUIAction& e : events)
            if (e.action == action)
                found.push_back(e);
        return found;
    }
    std::vector<GUIAction> events;
};

// The stored value a shared render document gives the uniform, as text.
std::string StoredText(const std::string& document, const std::string& uniform)
{
    Json::Value root;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::istringstream in(document);
    if (!Json::parseFromStream(reader, in, &root, &errors) || !root.isObject())
        return "<no document>";
    return root.get(uniform, "<none>").asString();
}

// A converted project of 8^3 empty voxels of the type with the channels given.
std::filesystem::path MakeProject(const std::filesystem::path& folder, const std::string& name,
                                  int channels, ProjectIO::DataType type)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
    const auto count = ProjectIO::Channels(channels);
    project.Init(type, count, glm::ivec3(8), 1, 0);
    Raster block = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(type, count),
                                          glm::ivec3(8));
    EXPECT_TRUE(project.AddBlock(block, 0, 0, MemoryReservation(), false));
    return VeTest::FinishProject(project);
}

class DenseVoxelActionMenuTest : public VeTest::ProjectMenuFixture
{
protected:
    void TearDown() override
    {
        if (m_core)
            m_core->GetEventManager()->RemoveListener<GUIAction>(&m_heard);
        VeTest::ProjectMenuFixture::TearDown();
    }
    VoxelProject& OpenProject(int channels, ProjectIO::DataType type)
    {
        auto* project = new VoxelProject(m_core.get());
        project->Init();
        project->OpenProjectFile(
            MakeProject(m_dir.Path(), "p" + std::to_string(++m_opened), channels, type)
                .string()
                .c_str(),
            false, true);
        m_core->SetProject(project);
        return *project;
    }
    DenseVoxelActionMenuState& Push(int channels, ProjectIO::DataType type = ProjectIO::UINT16)
    {
        m_project = &OpenProject(channels, type);
        m_menus->ReloadWristMenu(channels, false);
        m_menus->PushState<DefaultMenuState>();
        auto* state = m_menus->PushState<DenseVoxelActionMenuState>();
        m_core->GetEventManager()->AddListener<GUIAction>(&m_heard, Qe::AllChannels);
        return *state;
    }
    RenderSchemes::Render& Render() { return *m_project->GetRenderSchemes()->GetCurrentRender(); }
    GuiElement* Find(DenseVoxelActionMenuState& state, const std::string& name)
    {
        return state.GetRoot() ? state.GetRoot()->FindChild(name) : nullptr;
    }
    std::string Text(GuiElement* element)
    {
        auto* label = dynamic_cast<Label*>(element);
        return label ? label->GetText() : "<no label>";
    }
    void Send(const std::string& action, const std::string& argument, bool checked = false,
              float value = 0.0f, float second = 0.0f, bool ongoing = false, uint64_t mask = 1)
    {
        GUIAction event;
        event.action = action;
        event.argument = argument;
        event.checked = checked;
        event.valueA = value;
        event.valueB = second;
        event.ongoing = ongoing;
        m_core->GetEventManager()->Dispatch(event, mask);
    }
    std::string SharedUniforms()
    {
        std::string uniforms;
        StateSync::WorldStateFields::GetStringField(m_core->GetWorldState()->m_sections,
                                                    StateSync::ShaderUniformsSection, uniforms);
        return uniforms;
    }

    VoxelProject* m_project = nullptr;
    Heard m_heard;
    int m_opened = 0;
};
} // namespace

TEST_F(DenseVoxelActionMenuTest, AThreeChannelProjectGetsSharedSlidersAndAChannelBlock)
{
    DenseVoxelActionMenuState& state = Push(3);
    ASSERT_NE(state.GetRoot(), nullptr);
    EXPECT_EQ(state.GetHandlerCount(), 44u);
    GuiElement* sliders = Find(state, "RootAutoGeneratedSliders");
    ASSERT_NE(sliders, nullptr);

    // Only the parameters all channels share are rows of their own, in list order, then the
    // channel block.
    std::vector<std::string> titles;
    std::vector<float> tops;
    for (size_t i = 0; i < sliders->GetChildCount(); ++i)
    {
        GuiElement* row = sliders->GetChild(i);
        if (row->GetName() == "ChannelControls")
            continue;
        titles.push_back(Text(row->FindChild("Title")));
        for (const LayoutRule& rule : row->GetLayoutRules())
            if (rule.kind == LayoutRule::Top)
                tops.push_back(rule.value);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Opacity", "Performance"}));
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_FLOAT_EQ(tops[0], 0.04f);
    EXPECT_FLOAT_EQ(tops[1], 0.16f);
    ASSERT_NE(sliders->FindChild("ChannelControls"), nullptr);
    EXPECT_NE(sliders->FindChild("ChannelSliders")->FindChild("Brightness"), nullptr);
    EXPECT_NE(sliders->FindChild("ChannelSliders")->FindChild("Threshold"), nullptr);

    // Channels 1 to 3 are buttons with their boxes on; channel 4 is greyed out and hidden.
    for (int n = 1; n <= 3; ++n)
    {
        GuiElement* button = Find(state, "Channel" + std::to_string(n) + "Button");
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsVisible()) << n;
        EXPECT_TRUE(dynamic_cast<Button*>(Find(state, "Channel" + std::to_string(n) + "CheckBox"))
                        ->IsChecked())
            << n;
    }
    GuiElement* fourth = Find(state, "Channel4Button");
    EXPECT_FALSE(fourth->IsVisible());
    EXPECT_FALSE(dynamic_cast<Button*>(fourth)->IsEnabled());
    EXPECT_FALSE(dynamic_cast<Button*>(Find(state, "Channel4CheckBox"))->IsChecked());

    // The one-frame project shows no time series and its frame slider has no range.
    EXPECT_FALSE(state.GetShowTimeSeriesSettings());
    auto* frames = dynamic_cast<Slider*>(Find(state, "FrameSlider"));
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->GetMax(), 0.0f);
    EXPECT_FALSE(Find(state, "TimeSeriesSegmentationToggle")->IsVisible());
    state.SetFrameLabel(12, true);
    EXPECT_EQ(Text(Find(state, "Framelabel")), "<b>Frame:</b> 12 ");
    EXPECT_EQ(frames->GetValue(), 12.0f);
}

TEST_F(DenseVoxelActionMenuTest, RangeLabelsShowDataUnitsOrThreeDecimals)
{
    struct Case
    {
        ProjectIO::DataType type;
        glm::vec2 native;
        const char* low;
        const char* high;
    };
    // 65535 x 0.25 = 16383.75 and 65535 x 0.5 = 32767.5: halves round away from zero.
    const Case cases[] = {{ProjectIO::UINT16, {0.25f, 0.5f}, "16384", "32768"},
                          {ProjectIO::UINT8, {0.25f, 0.5f}, "64", "128"},
                          {ProjectIO::FLOAT, {0.25f, 0.5f}, "0.250 ", "0.500 "}};
    for (const Case& c : cases)
    {
        DenseVoxelActionMenuState& state = Push(1, c.type);
        RenderSchemes::Render::Vec2Slider* threshold = Render().FindVec2Slider("Threshold");
        ASSERT_NE(threshold, nullptr);
        ASSERT_TRUE(threshold->SetNativeValue(c.native));
        state.Rebuild();
        EXPECT_EQ(Text(state.GetSliderValueLabel("ThresholdMin")), c.low) << c.type;
        EXPECT_EQ(Text(state.GetSliderValueLabel("ThresholdMax")), c.high) << c.type;
        // One step of a handle moves the native end by one data unit.
        auto* slider = dynamic_cast<DoubleSlider*>(Find(state, "Threshold"));
        ASSERT_NE(slider, nullptr);
        slider->StepUpA();
        RenderSchemes::Render::Vec2Slider moved = *threshold;
        moved.value.x = slider->GetValueA();
        const double unit = c.type == ProjectIO::UINT16  ? 1.0 / 65535.0
                            : c.type == ProjectIO::UINT8 ? 1.0 / 255.0
                                                         : 0.001;
        EXPECT_NEAR(moved.GetNativeValue().x - threshold->GetNativeValue().x, unit, unit * 0.01)
            << c.type;
        m_menus->Reset();
        m_core->CloseProjects();
    }
}

TEST_F(DenseVoxelActionMenuTest, RenderModeBoxesAreWalkedBackwardsAfterTheMiddleSwap)
{
    DenseVoxelActionMenuState& state = Push(1);
    struct Case
    {
        std::vector<std::string> options;
        std::vector<std::string> order;
    };
    // The third-last and second-last options change places and the list is walked from
    // its end; "DIFF" gets neither a box nor room.
    const Case cases[] = {{{"A", "B", "C", "D"}, {"D", "B", "C", "A"}},
                          {{"A", "B", "DIFF", "D"}, {"D", "B", "A"}}};
    RenderSchemes::Render& first = *m_project->GetRenderSchemes()->GetRender(0);
    const std::vector<RenderSchemes::Render::Option> kept = first.GetOptions();
    const auto rules = first.GetRules();
    for (const Case& c : cases)
    {
        std::vector<RenderSchemes::Render::Option> options;
        for (const std::string& name : c.options)
            options.push_back({name, name + " text", "grad_icon.pvr", name, "", ""});
        first.SetOptionsAndRules(options, {});
        state.Rebuild();
        GuiElement* panel = Find(state, "CheckBoxPanel");
        std::vector<std::string> order;
        std::vector<float> places;
        for (size_t i = 0; i < panel->GetChildCount(); ++i)
        {
            GuiElement* box = panel->GetChild(i);
            if (box->FindChild("CheckBoxLabel") == nullptr)
                continue; // a divider
            order.push_back(box->GetName());
            places.push_back(box->GetLayoutRules().back().value);
        }
        std::vector<std::string> expected = c.order;
        expected.push_back("Surface");
        expected.push_back("Average");
        EXPECT_EQ(order, expected);
        const float step = 1.0f / float(c.options.size() + 2);
        for (size_t i = 0; i + 2 < places.size(); ++i)
            EXPECT_NEAR(places[i], 50.0f * step + 100.0f * step * float(i), 1e-3f) << i;
        EXPECT_NEAR(places[places.size() - 2], 250.0f * step, 1e-3f);
        EXPECT_NEAR(places.back(), 350.0f * step, 1e-3f);
        EXPECT_EQ(Text(panel->FindChild("A")->FindChild("CheckBoxLabel")), "A text");
        EXPECT_EQ(dynamic_cast<GuiWidget*>(panel->FindChild("A"))->GetArgument(), "A");
    }
    first.SetOptionsAndRules(kept, rules);
}

TEST_F(DenseVoxelActionMenuTest, UncheckingAChannelSwitchesItOffAndTellsTheWrist)
{
    DenseVoxelActionMenuState& state = Push(3);
    RenderSchemes::Render::Vec3Slider& brightness = *Render().FindVec3Slider("Brightness");
    const float before = brightness.value.y;

    Send("checkbox_channel_select", "1", false);
    EXPECT_EQ(brightness.value.y, -19.0f);
    EXPECT_FALSE(Render().IsChannelEnabled(1));
    EXPECT_FALSE(dynamic_cast<Button*>(Find(state, "Channel2CheckBox"))->IsChecked());
    const auto wrist = m_heard.Named("wrist_slider_action");
    ASSERT_EQ(wrist.size(), 1u);
    EXPECT_EQ(wrist[0].argument, "1");
    EXPECT_EQ(wrist[0].valueA, -19.0f);
    const auto toggles = m_heard.Named("ToggleChn");
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0].valueA, -999.0f);
    EXPECT_FALSE(toggles[0].checked);
    // The wrist panel answered: its box of the channel is off too.
    ASSERT_NE(m_menus->GetWristMenu(), nullptr);
    ASSERT_NE(m_menus->GetWristMenu()->GetPanel(), nullptr);
    EXPECT_FALSE(dynamic_cast<Button*>(m_menus->GetWristMenu()->GetPanel()->FindChild("Checkbox1"))
                     ->IsChecked());

    // Checking it again brings the saved brightness back.
    Send("checkbox_channel_select", "1", true);
    EXPECT_EQ(brightness.value.y, before);
    EXPECT_TRUE(Render().IsChannelEnabled(1));

    // A repeat of a change the wrist applied leaves the render alone (the value saved for
    // the channel stays) and raises no "ToggleChn"; the menu's box still follows.
    m_heard.events.clear();
    Render().SaveSliderValue(1);
    Render().ToggleIntensityByChannel(1, false, nullptr);
    const glm::vec4 saved = Render().GetSliderValues();
    Send("checkbox_channel_select", "1", false, -19.0f, -999.0f);
    EXPECT_EQ(Render().GetSliderValues(), saved);
    EXPECT_EQ(brightness.value.y, -19.0f);
    EXPECT_TRUE(m_heard.Named("ToggleChn").empty());
    EXPECT_EQ(m_heard.Named("wrist_slider_action").size(), 1u);
    EXPECT_FALSE(dynamic_cast<Button*>(Find(state, "Channel2CheckBox"))->IsChecked());
}

TEST_F(DenseVoxelActionMenuTest, ChannelArgumentsOutsideTheChannelsAreIgnoredWithAReason)
{
    Push(3);
    const glm::vec3 before = Render().FindVec3Slider("Brightness")->value;
    for (const char* argument : {"99", "-1", "abc", "", "1x"})
    {
        VeTest::LogCapture log;
        m_heard.events.clear();
        Send("checkbox_channel_select", argument, false);
        Send("wrist_slider_action", argument, false, 0.5f);
        EXPECT_EQ(Render().FindVec3Slider("Brightness")->value, before) << argument;
        EXPECT_EQ(m_heard.events.size(), 2u) << argument << ": only the two sent";
        EXPECT_TRUE(log.Contains("ignored")) << argument;
    }
    VeTest::LogCapture log;
    Send("wrist_slider_action", "0", false, std::nanf(""));
    EXPECT_EQ(Render().FindVec3Slider("Brightness")->value, before);
    EXPECT_TRUE(log.Contains("ignored"));
}

TEST_F(DenseVoxelActionMenuTest, ADragHidesTheOtherViewsOnceAndSharesAndRecordsOnRelease)
{
    DenseVoxelActionMenuState& state = Push(1);
    KeyFrameManager* keys = m_core->GetKeyFrameManager();
    const auto track = std::dynamic_pointer_cast<WorldStateTrack>(keys->GetKeyFrameTrack(1));
    ASSERT_NE(track, nullptr);
    keys->SetAreKeyFramesActive(true);
    track->AddKeyFrame(0, 500, false);
    keys->SetTime(0, false);
    auto recorded = [&]
    {
        std::string uniforms;
        StateSync::WorldStateFields::GetStringField(track->Evaluate(0).m_sections,
                                                    StateSync::ShaderUniformsSection, uniforms);
        return uniforms;
    };

    // Views 1 to 13 as the user left them: some shown, some hidden.
    std::vector<bool> visible;
    for (int32_t view = 0; view < VirtualDisplay::kViewCount; ++view)
    {
        m_display->SetViewVisible(view, view % 3 != 1);
        visible.push_back(m_display->IsViewVisible(view));
    }
    const std::string sharedBefore = SharedUniforms();
    const std::string keyBefore = recorded();
    RenderSchemes::Render::FloatSlider& brightness = *Render().FindFloatSlider("Brightness");
    for (float v : {0.5f, 0.8f, 1.1f})
    {
        Send("slider_action", "Brightness", false, v, 0.0f, true);
        EXPECT_EQ(brightness.value, v) << "the render follows every event";
        EXPECT_TRUE(DenseVoxelActionMenuState::AreViewsHidden());
        for (int32_t view = 1; view < VirtualDisplay::kViewCount; ++view)
            EXPECT_FALSE(m_display->IsViewVisible(view)) << view;
        EXPECT_EQ(m_display->IsViewVisible(0), visible[0]);
        EXPECT_EQ(SharedUniforms(), sharedBefore) << "nothing shared while dragging";
        EXPECT_EQ(recorded(), keyBefore) << "the key frame waits for the release";
        // Only the slider panel is left.
        EXPECT_FALSE(Find(state, "ThumbnailBackground")->IsVisible());
        EXPECT_FALSE(Find(state, "CheckBoxPanel")->IsVisible());
        EXPECT_TRUE(Find(state, "SliderPanel")->IsVisible());
    }
    Send("slider_action", "Brightness", false, 1.2f, 0.0f, false);
    EXPECT_FALSE(DenseVoxelActionMenuState::AreViewsHidden());
    for (int32_t view = 0; view < VirtualDisplay::kViewCount; ++view)
        EXPECT_EQ(m_display->IsViewVisible(view), visible[size_t(view)]) << view;
    const std::string shared = SharedUniforms();
    EXPECT_NE(shared, sharedBefore);
    EXPECT_EQ(StoredText(shared, "u_intensity").substr(0, 3), "1.2") << shared;
    EXPECT_EQ(StoredText(recorded(), "u_intensity").substr(0, 3), "1.2") << recorded();
    EXPECT_EQ(track->GetKeyFrames().size(), 1u);
    EXPECT_EQ(Text(state.GetSliderValueLabel("Brightness")),
              DenseVoxelActionMenuState::FormatSliderValue(brightness));
    EXPECT_TRUE(Find(state, "ThumbnailBackground")->IsVisible());
}

TEST_F(DenseVoxelActionMenuTest, LeavingTheMenuMidDragGivesTheViewsBack)
{
    Push(1);
    std::vector<bool> visible;
    for (int32_t view = 0; view < VirtualDisplay::kViewCount; ++view)
    {
        m_display->SetViewVisible(view, true);
        visible.push_back(m_display->IsViewVisible(view));
    }
    ASSERT_TRUE(visible[1]);
    Send("slider_action", "Opacity", false, 0.3f, 0.0f, true);
    ASSERT_FALSE(m_display->IsViewVisible(1));
    m_menus->PopState();
    EXPECT_FALSE(DenseVoxelActionMenuState::AreViewsHidden());
    for (int32_t view = 1; view < VirtualDisplay::kViewCount; ++view)
        EXPECT_EQ(m_display->IsViewVisible(view), visible[size_t(view)]) << view;
}

TEST_F(DenseVoxelActionMenuTest, PerChannelEditsGoToTheSelectedChannel)
{
    DenseVoxelActionMenuState& state = Push(3);
    Send("channel_select", "Channel2Button");
    EXPECT_EQ(int(m_project->GetChannelControlState()), 2);
    state.Tick(0.0f);
    EXPECT_EQ(dynamic_cast<Button*>(Find(state, "Channel2Button"))->GetRenderProxy().GetColor(),
              []
              {
                  RenderProxy p;
                  p.SetColor(GUILoader::Instance().GetColorVariable("Background"));
                  return p.GetColor();
              }());

    // A double slider dragged so that its ends cross gives the channel the smaller as low.
    RenderSchemes::Render::Vec4Slider& low = *Render().FindVec4Slider("RGBA Threshold Low");
    RenderSchemes::Render::Vec4Slider& high = *Render().FindVec4Slider("RGBA Threshold High");
    const glm::vec4 lowBefore = low.value;
    Send("double_slider_action", "Threshold", false, -0.5f, -2.0f, false);
    EXPECT_EQ(low.value[1], -2.0f);
    EXPECT_EQ(high.value[1], -0.5f);
    EXPECT_EQ(low.value[0], lowBefore[0]);
    EXPECT_EQ(low.value[2], lowBefore[2]);

    // Brightness moved to the channel's minimum switches its box off, away from it on.
    const float minimum = Render().FindVec3Slider("Brightness")->min[1];
    Send("slider_action", "Brightness", false, minimum, 0.0f, false);
    EXPECT_EQ(Render().FindVec3Slider("Brightness")->value[1], minimum);
    EXPECT_FALSE(dynamic_cast<Button*>(Find(state, "Channel2CheckBox"))->IsChecked());
    Send("slider_action", "Brightness", false, 0.5f, 0.0f, false);
    EXPECT_TRUE(dynamic_cast<Button*>(Find(state, "Channel2CheckBox"))->IsChecked());
    EXPECT_EQ(Render().FindVec3Slider("Brightness")->value[1], 0.5f);
    EXPECT_EQ(Render().FindVec3Slider("Brightness")->value[0],
              Render().FindVec3Slider("Brightness")->value[2]);

    // With all channels selected the crossing ends are swapped in the shared parameter.
    Send("channel_select", "GlobalButton");
    Send("double_slider_action", "Threshold", false, -0.5f, -2.0f, false);
    RenderSchemes::Render::Vec2Slider& threshold = *Render().FindVec2Slider("Threshold");
    EXPECT_LT(threshold.GetNativeValue().x, threshold.GetNativeValue().y);
}

TEST_F(DenseVoxelActionMenuTest, OnlyTheVolumeMenuInFrontIsRebuiltByTheMachine)
{
    DenseVoxelActionMenuState& state = Push(1);
    GuiElement* before = Find(state, "RootAutoGeneratedSliders");
    m_menus->RebuildDenseVoxelMenu();
    GuiElement* rebuilt = Find(state, "RootAutoGeneratedSliders");
    EXPECT_NE(rebuilt, nullptr);

    // Under the transfer-function editor the call reaches neither menu as a volume menu.
    m_menus->PushState<TransferFunctionMenuState>();
    ASSERT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::TransferFunction);
    m_menus->RebuildDenseVoxelMenu();
    m_menus->RefreshFrontStateControls();
    EXPECT_EQ(Find(state, "RootAutoGeneratedSliders"), rebuilt);
    (void)before;

    // Back in front it rebuilds once, at its next tick, not while resuming.
    m_menus->PopState();
    m_menus->OnTick(0.0f);
    EXPECT_EQ(m_menus->GetFrontState(), &state);
    EXPECT_FALSE(state.GetNeedsRebuild());
    EXPECT_NE(Find(state, "RootAutoGeneratedSliders"), rebuilt);
}

TEST_F(DenseVoxelActionMenuTest, ClosingGoesDownToTheBaseWhateverLiesBetween)
{
    // Pushed straight over the default state, as a replayed narration does.
    Push(1);
    ASSERT_EQ(m_menus->GetStateCount(), 2u);
    m_project->SetPlayState(true, false);
    Send("volaction_close", "");
    m_menus->OnTick(0.0f);
    EXPECT_EQ(m_menus->GetStateCount(), 1u);
    EXPECT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::Default);
    EXPECT_FALSE(m_project->GetPlayState());
}

TEST_F(DenseVoxelActionMenuTest, AProjectSwitchedOrClosedUnderTheMenuIsFollowed)
{
    DenseVoxelActionMenuState& state = Push(1);
    VoxelProject& second = OpenProject(3, ProjectIO::UINT8);
    state.Tick(0.0f);
    EXPECT_EQ(state.GetProject(), &second);
    EXPECT_NE(Find(state, "ChannelControls"), nullptr) << "rebuilt for the new project";

    m_core->CloseProjects();
    state.Tick(0.0f);
    Send("slider_action", "Opacity", false, 0.3f);
    Send("volaction_next_frame", "");
    EXPECT_EQ(m_core->GetCurrentProject(), nullptr);
}

TEST_F(DenseVoxelActionMenuTest, AProjectInMeshReviewGetsTheReviewMenuOverACompleteVolumeMenu)
{
    m_project = &OpenProject(1, ProjectIO::UINT8);
    ASSERT_NE(m_project->GetMeshSetPtr(), nullptr);
    m_project->GetMeshSetPtr()->SetMeshReviewMode(true);
    ASSERT_TRUE(m_project->GetMeshSetPtr()->GetMeshReviewMode());
    m_menus->PushState<DefaultMenuState>();
    auto* volume = m_menus->PushState<DenseVoxelActionMenuState>();
    // The review menu covers the volume menu once the volume menu is loaded.
    ASSERT_EQ(m_menus->GetStateCount(), 3u);
    EXPECT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::Default) << "the review menu";
    EXPECT_NE(m_menus->GetFrontState(), volume);
    ASSERT_NE(volume->GetRoot(), nullptr);
    EXPECT_EQ(volume->GetHandlerCount(), 44u);
    EXPECT_NE(Find(*volume, "RootAutoGeneratedSliders"), nullptr);
    EXPECT_TRUE(volume->m_blocked) << "paused beneath the review menu";

    // A presenter's volume menu mirrored outside the stack pushes nothing onto it.
    m_menus->UpdateNarrationMenuState(IState::DenseVoxelAction);
    EXPECT_EQ(m_menus->GetStateCount(), 3u);
}
