// The volume action menu's buttons, check boxes, sliders and thumbnails as a headset user
// works them: the menu button opens the menu, the right hand's ray is aimed at each element
// and the trigger clicked or held, and the project, its renderer, the settings, the tablet
// and the store show what the element does. The time-series player and its sliders over a
// project of three frames, the rebuild buttons, the mask switches, the shader presets, the
// save question, the tablet, the range sliders' steps and automatic window and threshold,
// and the switch between two projects.
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "support/ToolSession.h"
#include "support/ToolSessionPointing.h"
#include "virtualdisplay/Tablet.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace volumemenuhands
{
constexpr int kRight = 1;

// The element that holds a child of the name: a range slider's row, with its step buttons.
GuiElement* HolderOf(GuiElement* element, const std::string& name)
{
    if (!element)
        return nullptr;
    for (size_t i = 0; i < element->GetChildCount(); ++i)
        if (element->GetChild(i)->GetName() == name)
            return element;
    for (size_t i = 0; i < element->GetChildCount(); ++i)
        if (GuiElement* found = HolderOf(element->GetChild(i), name))
            return found;
    return nullptr;
}

class DenseVoxelActionHands : public testing::Test
{
protected:
    void Start(const VeTest::ToolSessionOptions& options = VeTest::ToolSessionOptions())
    {
        m_session = std::make_unique<VeTest::ToolSession>(options);
        if (!S().Ready())
            return;
        S().SelectTool("transformTool");
        S().Click(kRight, Qe::VR::IController::Menu);
        S().Frames(3);
    }
    // A time series: three frames of the cube.
    void StartWithThreeFrames()
    {
        VeTest::ToolSessionOptions options;
        options.frames = 3;
        Start(options);
    }
    VeTest::ToolSession& S() { return *m_session; }
    MenuStateMachine& Menus() { return *S().GetCore().GetMenuStateMachine(); }
    // The volume menu's document while it is the front state.
    GuiElement* Root()
    {
        IState* front = Menus().GetFrontState();
        return front && front->GetMenuID() == IState::DenseVoxelAction ? front->GetRoot() : nullptr;
    }
    // Points at the named element of the menu (within `within` when given) and clicks.
    void Press(const std::string& name, GuiElement* within = nullptr)
    {
        GuiElement* root = Root();
        ASSERT_NE(root, nullptr) << "the volume menu is not in front";
        GuiElement* element = (within ? within : root)->FindChild(name);
        ASSERT_NE(element, nullptr) << name;
        ASSERT_TRUE(element->IsVisible()) << name;
        ASSERT_TRUE(VeTest::ClickElement(S(), kRight, VirtualDisplay::kMainView, *root, *element))
            << name;
        S().Frames(2);
    }
    // Holds the trigger on the named slider's handle and moves the ray in eight steps, within
    // the slider, to the handle's mirror image across the slider's centre, then lets go.
    void Drag(const std::string& name, const std::string& handle)
    {
        GuiElement* root = Root();
        ASSERT_NE(root, nullptr);
        GuiElement* slider = root->FindChild(name);
        ASSERT_NE(slider, nullptr) << name;
        GuiElement* grip = slider->FindChild(handle);
        ASSERT_NE(grip, nullptr) << handle;
        VirtualDisplay& display = *S().GetCore().GetVirtualDisplay();
        const glm::vec3 start = VeTest::ElementPoint(S(), VirtualDisplay::kMainView, *root, *grip);
        const glm::vec3 centre =
            VeTest::ElementPoint(S(), VirtualDisplay::kMainView, *root, *slider);
        const glm::vec3 end = centre + (centre - start);
        S().AimAt(kRight, start);
        ASSERT_EQ(display.GetIntersection(S().Controller(kRight)).view, VirtualDisplay::kMainView)
            << name;
        S().Touch(kRight, Qe::VR::IController::Trigger);
        S().Press(kRight, Qe::VR::IController::Trigger);
        S().Frames(2);
        for (int step = 1; step <= 8; ++step)
            S().AimAt(kRight, start + (end - start) * (float(step) / 8.0f));
        S().Frames(2);
        S().Release(kRight, Qe::VR::IController::Trigger);
        S().Untouch(kRight, Qe::VR::IController::Trigger);
        S().Frames(2);
    }
    // Answers the prompt with the option that reads `label`, pointed at and clicked.
    void Answer(const std::string& label)
    {
        ASSERT_TRUE(VeTest::AnswerPromptByHand(S(), kRight, label)) << label;
    }
    std::unique_ptr<VeTest::ToolSession> m_session;
};

TEST_F(DenseVoxelActionHands, ThePlayerStepsLoopsPlaysAndSwapsFrames)
{
    StartWithThreeFrames();
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_NE(Root(), nullptr);
    VoxelProject& project = *S().Project();
    ASSERT_EQ(project.GetFrameCount(), 3);
    Press("TimeSeriesTabButton");
    ASSERT_EQ(project.GetCurrentFrameId(), 0);
    Press("NextFrameButton");
    EXPECT_EQ(project.GetCurrentFrameId(), 1);
    Press("NextFrameButton");
    EXPECT_EQ(project.GetCurrentFrameId(), 2);
    Press("PreviousFrameButton");
    EXPECT_EQ(project.GetCurrentFrameId(), 1);

    // The other frame (0 on its slider) and the shown one change places.
    Press("UseAltFrameButton");
    EXPECT_EQ(project.GetCurrentFrameId(), 0);
    EXPECT_EQ(project.GetAltFrameId(), 1);

    const bool looping = project.IsLooping();
    Press("LoopCheckBox");
    EXPECT_EQ(project.IsLooping(), !looping);
    Press("LoopCheckBox");
    EXPECT_EQ(project.IsLooping(), looping);

    ASSERT_FALSE(project.GetPlayState());
    Press("PlayPauseCheckBox");
    EXPECT_TRUE(project.GetPlayState());
    Press("PlayPauseCheckBox");
    EXPECT_FALSE(project.GetPlayState());
}

TEST_F(DenseVoxelActionHands, TheFrameSlidersChooseFramesAndTheRebuildButtonsRebuildTheSliders)
{
    StartWithThreeFrames();
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_NE(Root(), nullptr);
    VoxelProject& project = *S().Project();
    Press("TimeSeriesTabButton");
    // A drag from the first frame across the slider leaves a later frame shown once the
    // trigger lets go.
    ASSERT_EQ(project.GetCurrentFrameId(), 0);
    Drag("FrameSlider", "FrameHandle");
    EXPECT_GT(project.GetCurrentFrameId(), 0);
    ASSERT_EQ(project.GetAltFrameId(), 0);
    Drag("AltFrameSlider", "AltFrameHandle");
    EXPECT_GT(project.GetAltFrameId(), 0);
    const int rate = project.GetFrameHzIndex();
    Drag("FrameHzSlider", "FrameHzHandle");
    EXPECT_NE(project.GetFrameHzIndex(), rate);

    // Both buttons build the generated sliders anew.
    for (const char* button : {"RegenerateButton", "ShaderSettingsButton"})
    {
        const GuiElement* before = Root()->FindChild("RootAutoGeneratedSliders");
        ASSERT_NE(before, nullptr);
        Press(button);
        S().Frames(2);
        const GuiElement* after = Root()->FindChild("RootAutoGeneratedSliders");
        ASSERT_NE(after, nullptr) << button;
        EXPECT_NE(after, before) << button;
    }
}

TEST_F(DenseVoxelActionHands, TheMaskSwitchesReachTheRendererTheOctreeAndTheSettings)
{
    Start();
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_NE(Root(), nullptr);
    VoxelProject& project = *S().Project();
    std::shared_ptr<DenseVoxelRenderer> dvr = project.GetDVR().lock();
    ASSERT_NE(dvr, nullptr);
    Press("SegmentationTabButton");
    struct Switch
    {
        const char* name;
        std::function<bool()> state;
    };
    // The preview first: the other switches answer only while it is on.
    OctreeDriver& octree = *project.GetOctree();
    const bool thresholded = ConfigManager::GetBoolVariable("showThresholdedMasks");
    ASSERT_FALSE(octree.GetIsMaskPreviewEnabled());
    const bool layer = dvr->GetShowMaskLayer();
    Press("MaskColorsCheckbox");
    EXPECT_EQ(dvr->GetShowMaskLayer(), layer) << "a switch answered without the preview";
    Press("MaskOctreePreviewCheckbox");
    ASSERT_TRUE(octree.GetIsMaskPreviewEnabled());
    const Switch switches[] = {
        {"MaskColorsCheckbox", [&] { return dvr->GetShowMaskLayer(); }},
        {"MaskedVoxelsCheckbox", [&] { return dvr->GetShowMaskedVoxels(); }},
        {"InvisiblyMaskedVoxelsCheckbox", [&] { return dvr->GetShowInvisiblyMaskedVoxels(); }},
        {"UnmaskedVoxelsCheckbox", [&] { return dvr->GetShowUnmaskedVoxels(); }},
        {"ThresholdedMasksCheckbox",
         [] { return ConfigManager::GetBoolVariable("showThresholdedMasks"); }},
    };
    for (const Switch& each : switches)
    {
        const bool before = each.state();
        Press(each.name);
        EXPECT_EQ(each.state(), !before) << each.name;
        Press(each.name);
        EXPECT_EQ(each.state(), before) << each.name << ", again";
    }
    Press("MaskOctreePreviewCheckbox");
    EXPECT_FALSE(octree.GetIsMaskPreviewEnabled());
    ConfigManager::SetBoolVariable("showThresholdedMasks", thresholded);
}

TEST_F(DenseVoxelActionHands, PresetsChangeTheShaderAndSaveAsksBeforeItStores)
{
    Start();
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_NE(Root(), nullptr);
    VoxelProject& project = *S().Project();
    Press("Shader Preset 2");
    EXPECT_EQ(project.GetShaderPreset(), 1);
    Press("Shader Preset 3");
    EXPECT_EQ(project.GetShaderPreset(), 2);
    Press("Shader Preset 1");
    EXPECT_EQ(project.GetShaderPreset(), 0);

    // A cut, which only the save stores: "Cancel" keeps the store as it was, "Save" writes it.
    ASSERT_GE(project.GetOctree()->SetCutPlaneObject(glm::vec4(1.0f, 0.0f, 0.0f, -0.25f), false),
              0);
    const ProjectIO::DBAccessor store = project.GetProjectFile().GetDBAccessor();
    std::string key;
    ASSERT_TRUE(store.FormKey("cutPlaneList", key));
    const std::vector<glm::vec4> before = ReadDBVec4List(store, key, {});
    Press("SaveButton");
    // A question of two answers: the third button is not shown, nor pointed at.
    GuiElement* third = Menus().GetPromptRoot()->FindChild("Option3Button");
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->IsVisible());
    ASSERT_NO_FATAL_FAILURE(Answer("Cancel"));
    EXPECT_EQ(ReadDBVec4List(store, key, {}), before);
    Press("SaveButton");
    ASSERT_NO_FATAL_FAILURE(Answer("Save"));
    const std::vector<glm::vec4> saved = ReadDBVec4List(store, key, {});
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], glm::vec4(1.0f, 0.0f, 0.0f, -0.25f));
}

TEST_F(DenseVoxelActionHands, TheTabletOpensAndClosesAndTheRangeStepsMoveTheThreshold)
{
    Start();
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_NE(Root(), nullptr);
    Tablet* tablet = S().GetCore().GetTablet();
    ASSERT_NE(tablet, nullptr);
    ASSERT_FALSE(tablet->IsOpen());
    Press("TabletButton");
    EXPECT_TRUE(tablet->IsOpen());
    Press("TabletButton");
    EXPECT_FALSE(tablet->IsOpen());

    VoxelProject& project = *S().Project();
    RenderSchemes::Render* render = project.GetRenderSchemes()->GetCurrentRender();
    ASSERT_NE(render, nullptr);
    for (const char* name : {"Threshold", "Window"})
    {
        RenderSchemes::Render::Vec2Slider* range = render->FindVec2Slider(name);
        ASSERT_NE(range, nullptr) << name;
        // The row of the range's slider, where its four step buttons are.
        GuiElement* row = HolderOf(Root(), name);
        ASSERT_NE(row, nullptr) << name;
        const glm::vec2 start = range->value;
        Press("MinIncreaseButton", row);
        EXPECT_GT(range->value.x, start.x) << name;
        EXPECT_EQ(range->value.y, start.y) << name;
        Press("MinDecreaseButton", HolderOf(Root(), name));
        EXPECT_NEAR(range->value.x, start.x, 1e-6f) << name;
        Press("MaxDecreaseButton", HolderOf(Root(), name));
        EXPECT_LT(range->value.y, start.y) << name;
        Press("MaxIncreaseButton", HolderOf(Root(), name));
        EXPECT_NEAR(range->value.y, start.y, 1e-6f) << name;
    }
    // The automatic threshold and window are reckoned from the histogram over the next
    // frames: each replaces a stepped value by one within the slider's range (the window's
    // low end below its high one).
    RenderSchemes::Render::Vec2Slider* threshold = render->FindVec2Slider("Threshold");
    RenderSchemes::Render::Vec2Slider* window = render->FindVec2Slider("Window");
    for (int i = 0; i < 3; ++i)
        Press("MinIncreaseButton", HolderOf(Root(), "Threshold"));
    const glm::vec2 stepped = threshold->value;
    ASSERT_GT(stepped.x, threshold->min.x);
    Press("AutoThresholdButton", HolderOf(Root(), "Threshold"));
    for (int frame = 0; frame < 200 && threshold->value == stepped; ++frame)
        S().Frames(1);
    EXPECT_NE(threshold->value, stepped) << "no automatic threshold came";
    EXPECT_GE(threshold->value.x, threshold->min.x);
    EXPECT_LE(threshold->value.x, threshold->max.x);
    for (int i = 0; i < 3; ++i)
        Press("MaxDecreaseButton", HolderOf(Root(), "Window"));
    const glm::vec2 narrowed = window->value;
    Press("AutoWindowButton", HolderOf(Root(), "Window"));
    for (int frame = 0; frame < 200 && window->value == narrowed; ++frame)
        S().Frames(1);
    EXPECT_NE(window->value, narrowed) << "no automatic window came";
    EXPECT_GE(window->value.x, window->min.x);
    EXPECT_LE(window->value.y, window->max.y);
    EXPECT_LT(window->value.x, window->value.y);
}

TEST_F(DenseVoxelActionHands, TheThumbnailsSwitchTheCurrentProject)
{
    VeTest::ToolSessionOptions options;
    options.attached = true;
    Start(options);
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_NE(Root(), nullptr);
    ASSERT_EQ(S().Current(), S().Project());
    Press("SecondProjectThumbnail");
    EXPECT_EQ(S().Current(), S().Attached());
    EXPECT_FALSE(S().Attached()->GetIsBound());
    Press("FirstProjectThumbnail");
    EXPECT_EQ(S().Current(), S().Project());
}
} // namespace volumemenuhands
