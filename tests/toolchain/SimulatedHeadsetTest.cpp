// The tool chain as the OpenVR back end drives it: the simulated runtime's controllers
// reach the tool chain through the back end's event poll.
#include "ToolchainFakes.h"
#include "qeframework/qevr/vivevr/ViveVR.h"
#include "support/ConfigSandbox.h"
#include "support/SimulatedOpenVR.h"
#include "toolchain/Tool.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
class SimulatedHeadsetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_runtime = std::make_shared<VeTest::SimulatedOpenVR>();
        m_previous = Platform::SetOpenVRRuntime(m_runtime);
        VeTest::SimulatedOpenVR& r = *m_runtime;
        r.Connect(0, Platform::OpenVRDeviceClass::Headset, "hmd", "Vive MV");
        r.devices[0].manufacturer = "HTC";
        r.Connect(3, Platform::OpenVRDeviceClass::Controller, "ctrl_left", "Vive. Controller MV");
        r.Connect(4, Platform::OpenVRDeviceClass::Controller, "ctrl_right", "Vive. Controller MV");
        r.leftHand = 3;
        r.rightHand = 4;
        r.devices[3].supportedButtons = r.devices[4].supportedButtons = ~0ull;
    }
    void TearDown() override { Platform::SetOpenVRRuntime(m_previous); }

    VeTest::ConfigSandbox m_config;
    std::shared_ptr<VeTest::SimulatedOpenVR> m_runtime;
    std::shared_ptr<Platform::OpenVRRuntime> m_previous;
};
} // namespace

TEST_F(SimulatedHeadsetTest, ControllersOfTheRuntimeGetTheirToolsAndTheFaceButtonCyclesThem)
{
    VeTest::ToolchainRig rig(VeTest::ShippedToolDocument());
    Qe::VR::ViveVR vr;
    ASSERT_TRUE(vr.Init(0, 0));
    rig.host.hasVR = false;
    vr.Update(0.011f);
    m_runtime->Send(Platform::kOpenVREventDeviceUpdated, 0);
    vr.PollEvents(rig.toolchain.get());

    Toolchain& tools = *rig.toolchain;
    ASSERT_NE(tools.GetPrimaryController(), nullptr);
    EXPECT_EQ(tools.GetPrimaryController()->GetName(), "ctrl_right");
    EXPECT_EQ(tools.GetSecondaryController()->GetName(), "ctrl_left");
    EXPECT_EQ(tools.GetPrimaryToolName(), "transformTool");
    EXPECT_EQ(tools.GetSecondaryToolName(), "transformTool");
    EXPECT_EQ(tools.GetActiveTool(true)->GetController(), tools.GetPrimaryController());

    // A/X on the right hand: the right hand's tool changes, the left keeps its own.
    m_runtime->Send(Platform::kOpenVREventButtonPress, 4, 7);
    m_runtime->Send(Platform::kOpenVREventButtonUnpress, 4, 7);
    vr.PollEvents(rig.toolchain.get());
    EXPECT_EQ(tools.GetPrimaryToolName(), "CutplaneTool");
    EXPECT_EQ(tools.GetSecondaryToolName(), "transformTool");
    m_runtime->Send(Platform::kOpenVREventButtonUnpress, 3, 7);
    m_runtime->Send(Platform::kOpenVREventButtonUnpress, 4, 7);
    vr.PollEvents(rig.toolchain.get());
    EXPECT_EQ(tools.GetPrimaryToolName(), "transformTool");
    EXPECT_EQ(tools.GetSecondaryToolName(), "CutplaneTool");

    // The menu button reaches the active tool's menu action.
    m_runtime->Send(Platform::kOpenVREventButtonUnpress, 4, 1);
    vr.PollEvents(rig.toolchain.get());
    EXPECT_EQ(rig.host.CountCalls("OnMenuButton"), 1u);

    // The poses of the runtime move the hands the tools use.
    m_runtime->devices[4].pose = glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, 1.1f, -0.3f));
    vr.Update(0.011f);
    const glm::vec3 tip = tools.GetActiveTool(true)->GetComponents().empty()
                              ? glm::vec3(0.0f)
                              : tools.GetPrimaryController()->GetPosition();
    EXPECT_GT(glm::length(tip), 0.1f);
}
