// The visualization commands on the render scheme file the engine ships
// (data/shaders/RenderSchemes.xml): window and threshold, the display sliders, render
// modes and channels.
#include "VoiceCommandCoreFixture.h"

#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "multiplayer/MultiplayerClient.h"
#include "vrroom/RoomManager.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using DisplayCommands = VoiceTest::CoreFixture;
} // namespace

TEST_F(DisplayCommands, WindowAndThresholdMoveAndSetInTheSlidersUnits)
{
    Open("bytes");
    RenderSchemes::Render::Vec2Slider* window = Render()->FindVec2Slider("Window");
    RenderSchemes::Render::Vec2Slider* threshold = Render()->FindVec2Slider("Threshold");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(threshold, nullptr);
    const glm::vec2 before = window->value;
    ASSERT_GT(before[1], -3.5f);
    // A step is a share of the slider's range (-4 to 0).
    EXPECT_EQ(Say("decrease the upper window by 10%"), "Maximum Window decreased by 10%");
    EXPECT_FLOAT_EQ(window->value[1], before[1] - 0.4f);
    EXPECT_EQ(window->value[0], before[0]);
    EXPECT_EQ(Say("increase the upper window by 100%"), "Invalid Value: 100%");
    EXPECT_EQ(Say("increase the upper window by 0 percent"), "Invalid Value: 0%");
    EXPECT_FLOAT_EQ(window->value[1], before[1] - 0.4f);
    EXPECT_EQ(Say("increase the window"),
              "I didn't catch that. Try to say: \"Increase the lower window\"");

    // A spoken value of 8-bit data is a share of 255, stored as the slider stores it.
    EXPECT_EQ(Say("set the lower threshold to 45"), "Minimum Threshold set to 45");
    const float low = std::exp(-4.0f);
    EXPECT_FLOAT_EQ(threshold->value[0], std::log(low + 45.0f / 255.0f * (1.0f - low)));
    EXPECT_NEAR(threshold->value[0], -1.653f, 1e-3f);
    const glm::vec2 set = threshold->value;
    EXPECT_EQ(Say("set the lower threshold to 99999999999"), "Invalid Minimum Threshold Value.");
    EXPECT_EQ(Say("set the threshold to 45"),
              "I didn't catch that. Try to say: \"Set the lower threshold to 45\"");
    EXPECT_EQ(threshold->value, set);

    // One channel: the per-channel sliders, whatever the project's channel count.
    RenderSchemes::Render::Vec4Slider* high = Render()->FindVec4Slider("RGBA Threshold High");
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(Say("set the upper threshold of channel 4 to 200"),
              "Channel 4 Maximum Threshold set to 200");
    EXPECT_NEAR(high->GetNativeValue()[3], 200.0f / 255.0f, 1e-5f);
}

TEST_F(DisplayCommands, SixteenBitValuesAreSharesOfTheirRange)
{
    Open("words", ProjectIO::UINT16);
    RenderSchemes::Render::Vec4Slider* high = Render()->FindVec4Slider("RGBA Threshold High");
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(Say("set the upper threshold of channel 3 to 1000"),
              "Channel 3 Maximum Threshold set to 1000");
    EXPECT_NEAR(high->GetNativeValue()[2], 1000.0f / 65535.0f, 1e-5f);
}

TEST_F(DisplayCommands, DisplaySlidersStepWithinTheirRangeAndRefuseValuesOutsideIt)
{
    Open("display", ProjectIO::UINT8, 2, 1);
    RenderSchemes::Render::FloatSlider* alpha = Render()->FindFloatSlider("Brightness  Ch. 4");
    RenderSchemes::Render::FloatSlider* contrast = Render()->FindFloatSlider("Contrast");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(contrast, nullptr);
    const float before = alpha->value;
    EXPECT_EQ(Say("increase the brightness of channel 4 by 10%"),
              "Channel 4 Brightness increased by 10%");
    EXPECT_FLOAT_EQ(alpha->value, std::min(before + 0.8f, alpha->max));
    for (int i = 0; i < 30; ++i)
        Say("decrease the contrast by 50 percent");
    EXPECT_EQ(contrast->value, contrast->min);
    EXPECT_EQ(Say("set the contrast to 99999"), "Invalid Contrast Value");
    EXPECT_EQ(contrast->value, contrast->min);
    EXPECT_EQ(Say("set the contrast to 2"), "Contrast set to 2");
    EXPECT_FLOAT_EQ(contrast->GetNativeValue(), 2.0f);
    EXPECT_EQ(Say("contrast"), "I didn't catch that. Try to say: \"Increase the contrast\"");
    EXPECT_EQ(Say("increase the opacity of channel 1"), "");
}

TEST_F(DisplayCommands, ChannelsSwitchAndComeBackWithTheirBrightness)
{
    Open("channels", ProjectIO::UINT8, 2, 1);
    EXPECT_EQ(Say("turn on channel 3"), "This project only has 2 channel");
    ASSERT_TRUE(Render()->IsChannelEnabled(1));
    EXPECT_EQ(Say("turn on channel 2"), "Channel 2 already on");
    const RenderSchemes::Render::Vec3Slider before = *Render()->FindVec3Slider("Brightness");
    EXPECT_EQ(Say("toggle channel 2"), "Channel 2 turned off");
    EXPECT_FALSE(Render()->IsChannelEnabled(1));
    EXPECT_EQ(Say("toggle channel 2"), "Channel 2 turned on");
    EXPECT_TRUE(Render()->IsChannelEnabled(1));
    EXPECT_EQ(Render()->FindVec3Slider("Brightness")->value, before.value);
    EXPECT_EQ(Say("turn off channel one"), "Channel 1 turned off");
}

TEST_F(DisplayCommands, RenderModesFollowTheRenderThatShowsThem)
{
    Open("modes");
    RenderSchemes* schemes = m_core->GetCurrentProject()->GetRenderSchemes();
    ASSERT_EQ(schemes->GetCurrentRenderID(), 0);
    // What peers get is stored in the world state while the client runs alone.
    StateSync::WorldState& world = *m_core->GetWorldState();
    const int32_t variant = world.Get<int32_t>(StateSync::WorldStateBlock::ShaderVariant);
    world.Set(StateSync::WorldStateBlock::ShaderRenderID, int32_t(-1));
    EXPECT_EQ(Say("use maximum projection"), "Maximum Projection enabled");
    EXPECT_NE(world.Get<int32_t>(StateSync::WorldStateBlock::ShaderVariant), variant);
    EXPECT_EQ(world.Get<int32_t>(StateSync::WorldStateBlock::ShaderRenderID),
              schemes->GetCurrentRenderID());
    EXPECT_TRUE(Render()->IsOptionEnabled("MAXPROJECTION"));
    EXPECT_EQ(Say("use maximum projection"), "Maximum Projection already enabled");
    EXPECT_EQ(Say("show surface"), "I didn't catch that. Try to say: \"Turn on surface\"");
    // The surface mode is render 1; off goes back to the volume render.
    EXPECT_EQ(Say("turn off surface"), "Surface already disabled");
    EXPECT_EQ(Say("turn on surface"), "Surface enabled");
    EXPECT_EQ(schemes->GetCurrentRenderID(), 1);
    EXPECT_EQ(Say("turn on surface"), "Surface already enabled");
    EXPECT_EQ(Say("turn on gradient map"), "Gradient Map is disabled in Surface Render Mode");
    EXPECT_EQ(Say("turn off surface"), "Surface disabled");
    EXPECT_EQ(schemes->GetCurrentRenderID(), 0);
    EXPECT_EQ(Say("turn off average"), "Average is a default setting and it can't be turned off");
    EXPECT_EQ(Say("use average"), "Average enabled");
    EXPECT_FALSE(Render()->IsOptionEnabled("MAXPROJECTION"));
    EXPECT_FALSE(Render()->IsOptionEnabled("EMISSION"));
}

TEST_F(DisplayCommands, MaskDisplaySwitchesTellThePeers)
{
    VoxelProject& project = Open("masks");
    const std::shared_ptr<DenseVoxelRenderer> renderer = project.GetDVR().lock();
    ASSERT_NE(renderer, nullptr);
    const bool layer = renderer->GetShowMaskLayer();
    EXPECT_EQ(Say("toggle mask colors"),
              std::string("Mask colors turned ") + (layer ? "off" : "on"));
    EXPECT_EQ(renderer->GetShowMaskLayer(), !layer);
    const int word =
        m_core->GetWorldState()->Get<int32_t>(StateSync::WorldStateBlock::IsShowingMasks);
    EXPECT_EQ(word & 32, layer ? 0 : 32);
    EXPECT_EQ(word & 4, 4);
    EXPECT_EQ(Say("show mask colors"), "Mask colors turned on");
    EXPECT_EQ(Say("show masks"), "Mask data turned on");
}

TEST_F(DisplayCommands, MaximumProjectionByVoiceIsTheRenderSetByHand)
{
    Open("projection");
    RenderSchemes* schemes = m_core->GetCurrentProject()->GetRenderSchemes();
    Render()->EnableOption("ROI", true, false);
    // The same change by hand, on a copy of the scheme as it was.
    RenderSchemes byHand = *schemes;
    byHand.ActivateRender(0, false);
    byHand.GetCurrentRender()->EnableOption("MAXPROJECTION", true, true);
    byHand.GetCurrentRender()->EnableOption("ROI", true, false);
    ASSERT_EQ(Say("switch to maximum projection on"), "Maximum Projection enabled");
    EXPECT_EQ(schemes->GetCurrentRenderID(), byHand.GetCurrentRenderID());
    EXPECT_EQ(Render()->GetActiveVariant(), byHand.GetCurrentRender()->GetActiveVariant());
    EXPECT_EQ(Render()->Serialize(), byHand.GetCurrentRender()->Serialize());
    EXPECT_TRUE(Render()->IsOptionEnabled("ROI")) << "the region survives the change";
}

TEST_F(DisplayCommands, WithoutAProjectNothingChanges)
{
    EXPECT_EQ(Say("set the lower threshold to 45"),
              "Open a project to change a visualization setting");
    EXPECT_EQ(Say("toggle counting points"), "Open a project to change a project feature");
    EXPECT_EQ(Say("close the project"), "Open a project to close a project");
    EXPECT_EQ(Say("reset the room"), "Room reset");
    EXPECT_EQ(Say("  order a pizza "), "I didn\u2019t catch that. I heard: \"order a pizza\"");
    // A sentence that is not UTF-8 still switches, without an answer to show.
    m_core->GetRoom()->SetRoomVisibleState(false);
    EXPECT_EQ(Say("turn on \xff\xfe the room"), "");
    EXPECT_TRUE(m_core->GetRoom()->GetRoomVisibilityState());
    EXPECT_EQ(Say("pizza \xff"), "I didn\u2019t catch that. I heard: \"pizza \xef\xbf\xbd\"");
}
