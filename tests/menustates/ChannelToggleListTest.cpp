// The wrist panel's channel boxes in a Core with a three-channel project open: the boxes
// show the channels' colours and switches, ticking one switches the channel in the render
// and tells the volume menu, mirrors change nothing, and arguments that name no channel or
// project are refused.
#include "menustates/ChannelToggleList.h"

#include "ProjectMenuFixture.h"

#include "core/Core.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "keyframes/WorldStateTrack.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/ProjectIO.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qescene/RenderProxy.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/FinishedProject.h"
#include "support/GuiActions.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Hears what the list sends under the wrist panel's mask.
struct Heard : EventReceiver<Qe::BasicEvents::GUIAction>
{
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override
    {
        if (event.action != "ToggleChn" && event.action != "ToggleSelection")
            events.push_back(event);
    }
    std::vector<Qe::BasicEvents::GUIAction> events;
};

class ChannelToggleListTest : public VeTest::ProjectMenuFixture
{
protected:
    void SetUp() override
    {
        VeTest::ProjectMenuFixture::SetUp();
        if (m_core)
            m_core->GetEventManager()->AddListener<Qe::BasicEvents::GUIAction>(&m_heard, 32);
    }
    // The bound three-channel project with the wrist panel built for it.
    VoxelProject& OpenThreeChannels()
    {
        VoxelProject* project = Open("three", 3);
        m_core->SetProject(project);
        m_menus->ReloadWristMenu(3, false);
        return *project;
    }
    RenderSchemes::Render& Render(VoxelProject& project)
    {
        return *project.GetRenderSchemes()->GetCurrentRender();
    }
    Button* Box(int channel)
    {
        GuiElement* panel = m_menus->GetWristMenu()->GetPanel();
        return panel ? dynamic_cast<Button*>(panel->FindChild("Checkbox" + std::to_string(channel)))
                     : nullptr;
    }
    void Send(const std::string& action, const std::string& argument, bool checked,
              float value = 0.0f)
    {
        m_core->GetEventManager()->Dispatch(VeTest::Action(action, argument, checked, value), 32);
    }
    float Brightness(VoxelProject& project, int channel)
    {
        return Render(project).FindVec3Slider("Brightness")->value[channel];
    }

    Heard m_heard;
};
} // namespace

TEST_F(ChannelToggleListTest, BoxesShowEachChannelsColourAndSwitch)
{
    VoxelProject& project = OpenThreeChannels();
    project.SetColorIdForChannel(1, VoxelProject::Yellow);
    Render(project).SaveSliderValue(2);
    Render(project).ToggleIntensityByChannel(2, false, nullptr);
    m_menus->GetWristMenu()->Refresh();
    for (int channel = 0; channel < 3; ++channel)
    {
        Button* box = Box(channel);
        ASSERT_NE(box, nullptr) << channel;
        RenderProxy expected;
        expected.SetColor(glm::vec4(project.GetColorForChannel(channel), 1.0f));
        EXPECT_EQ(box->GetRenderProxy().GetColor(), expected.GetColor()) << channel;
        EXPECT_EQ(box->IsChecked(), channel != 2) << channel;
    }
    EXPECT_EQ(Box(3), nullptr);
}

TEST_F(ChannelToggleListTest, UntickingSwitchesTheChannelOffAndTickingRestoresItsBrightness)
{
    VoxelProject& project = OpenThreeChannels();
    const float before = Brightness(project, 1);
    ASSERT_GT(before, -19.0f);

    Send("ToggleChn", "1", false);
    EXPECT_FALSE(Render(project).IsChannelEnabled(1));
    EXPECT_FLOAT_EQ(Brightness(project, 1), -19.0f);
    EXPECT_TRUE(Render(project).IsChannelEnabled(0));
    ASSERT_EQ(m_heard.events.size(), 1u);
    EXPECT_EQ(m_heard.events[0].action, "checkbox_channel_select");
    EXPECT_EQ(m_heard.events[0].argument, "1");
    EXPECT_FALSE(m_heard.events[0].checked);
    EXPECT_FLOAT_EQ(m_heard.events[0].valueA, -19.0f);
    EXPECT_FLOAT_EQ(m_heard.events[0].valueB, -999.0f);
    EXPECT_FALSE(m_heard.events[0].ongoing);

    Send("ToggleChn", "1", true);
    EXPECT_TRUE(Render(project).IsChannelEnabled(1));
    EXPECT_FLOAT_EQ(Brightness(project, 1), before);
    ASSERT_EQ(m_heard.events.size(), 2u);
    EXPECT_TRUE(m_heard.events[1].checked);
    EXPECT_FLOAT_EQ(m_heard.events[1].valueA, before);
}

TEST_F(ChannelToggleListTest, AMirrorOnlyMovesTheBoxAndAMinimumMakesThreeTheRestoredBrightness)
{
    VoxelProject& project = OpenThreeChannels();
    const float before = Brightness(project, 2);
    ASSERT_TRUE(Box(2)->IsChecked());
    Send("ToggleChn", "2", false, -999.0f);
    EXPECT_FALSE(Box(2)->IsChecked());
    EXPECT_TRUE(Render(project).IsChannelEnabled(2));
    EXPECT_FLOAT_EQ(Brightness(project, 2), before);
    EXPECT_TRUE(m_heard.events.empty());

    m_menus->GetWristMenu()->SetChannelChecked(1, true);
    EXPECT_FALSE(Box(1)->IsChecked());
    EXPECT_FLOAT_EQ(Render(project).GetSliderValues()[1], 3.0f);
    m_menus->GetWristMenu()->SetChannelChecked(1, false);
    EXPECT_TRUE(Box(1)->IsChecked());
    // Outside the four channels: nothing, and nothing breaks.
    m_menus->GetWristMenu()->SetChannelChecked(7, true);
    m_menus->GetWristMenu()->SetChannelChecked(-1, true);
}

TEST_F(ChannelToggleListTest, ArgumentsThatNameNoChannelAreRefusedWithAReason)
{
    VoxelProject& project = OpenThreeChannels();
    const glm::vec3 before = Render(project).FindVec3Slider("Brightness")->value;
    for (const char* argument : {"99", "-1", "abc", "nan", "", "1x", "3"})
    {
        VeTest::LogCapture log;
        Send("ToggleChn", argument, false);
        EXPECT_NE(log.Text().find("channel"), std::string::npos) << argument;
        EXPECT_EQ(Render(project).FindVec3Slider("Brightness")->value, before) << argument;
    }
    EXPECT_TRUE(m_heard.events.empty());
}

TEST_F(ChannelToggleListTest, WithoutAPanelNothingChanges)
{
    VoxelProject& project = OpenThreeChannels();
    m_menus->ReloadWristMenu(1, false);
    ASSERT_EQ(m_menus->GetWristMenu()->GetPanel(), nullptr);
    const float before = Brightness(project, 1);
    Send("ToggleChn", "1", false);
    m_menus->GetWristMenu()->SetChannelChecked(1, true);
    EXPECT_FLOAT_EQ(Brightness(project, 1), before);
    EXPECT_NE(Render(project).GetSliderValues()[1], 3.0f);
    EXPECT_TRUE(m_heard.events.empty());
}

TEST_F(ChannelToggleListTest, TheProjectChoiceNeedsTwoProjectsAndAlwaysTellsTheMenus)
{
    VoxelProject& bound = OpenThreeChannels();
    // One project: there is nothing to choose.
    Send("ToggleSelection", "1", false);
    EXPECT_TRUE(m_heard.events.empty());
    EXPECT_EQ(m_core->GetCurrentProject(), &bound);

    VoxelProject* attached = Open("second", 2);
    m_core->SetAttachedProject(attached);
    attached->SetIsBound(true);
    attached->SetIsCurrent(false);
    bound.SetIsCurrent(true);

    Send("ToggleSelection", "1", false);
    EXPECT_EQ(m_core->GetCurrentProject(), attached);
    EXPECT_FALSE(attached->GetIsBound());
    ASSERT_EQ(m_heard.events.size(), 1u);
    EXPECT_EQ(m_heard.events[0].action, "wrist_selection_action");
    EXPECT_EQ(m_heard.events[0].argument, "1");
    EXPECT_TRUE(m_heard.events[0].ongoing);

    Send("ToggleSelection", "0", false);
    EXPECT_EQ(m_core->GetCurrentProject(), &bound);

    Send("ToggleSelection", "2", false);
    EXPECT_EQ(m_core->GetCurrentProject(), &bound);
    EXPECT_TRUE(attached->GetIsBound());

    // A number that names no choice changes nothing but is still told; text is refused.
    Send("ToggleSelection", "5", false);
    EXPECT_TRUE(attached->GetIsBound());
    EXPECT_EQ(m_heard.events.size(), 4u);
    Send("ToggleSelection", "abc", false);
    EXPECT_EQ(m_heard.events.size(), 4u);
}

TEST_F(ChannelToggleListTest, ASwitchReRecordsTheCurrentWorldStateKeyFrame)
{
    VoxelProject& project = OpenThreeChannels();
    KeyFrameManager* keys = m_core->GetKeyFrameManager();
    ASSERT_NE(keys, nullptr);
    const auto track = std::dynamic_pointer_cast<WorldStateTrack>(keys->GetKeyFrameTrack(1));
    ASSERT_NE(track, nullptr);
    keys->SetAreKeyFramesActive(true);
    track->AddKeyFrame(0, 500, false);
    keys->SetTime(0, false);
    ASSERT_EQ(keys->GetKeyFrameTime(1).time, 0);

    // The switch is shared into the live state and from there into the key frame.
    Send("ToggleChn", "0", false);
    ASSERT_FALSE(Render(project).IsChannelEnabled(0));
    const auto offInKeyFrame = [&]
    {
        StateSync::String recorded;
        EXPECT_TRUE(StateSync::WorldStateFields::GetStringField(
            track->Evaluate(0).m_sections, StateSync::ShaderUniformsSection, recorded));
        return recorded.find("\"u_intensity_rgb\" : \"-19 ") != std::string::npos;
    };
    EXPECT_TRUE(offInKeyFrame());
    EXPECT_EQ(track->GetKeyFrames().size(), 1u);

    // Without active key frames the key frame stays as it was.
    keys->SetAreKeyFramesActive(false);
    Send("ToggleChn", "0", true);
    ASSERT_TRUE(Render(project).IsChannelEnabled(0));
    EXPECT_TRUE(offInKeyFrame());
    keys->SetAreKeyFramesActive(true);
    Send("ToggleChn", "0", true);
    EXPECT_FALSE(offInKeyFrame());
}
