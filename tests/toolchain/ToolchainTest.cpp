// The hands' slots, tool switching, the published names and the per-frame update.
#include "ToolchainFakes.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "toolchain/Tool.h"
#include "toolchain/components/DefaultToolDevices.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
std::vector<std::string> SlotNames(const Toolchain& toolchain, int hand)
{
    std::vector<std::string> names;
    for (size_t slot = 0; slot < 3; ++slot)
    {
        std::shared_ptr<Tool> tool = toolchain.GetSlotTool(hand, slot);
        names.push_back(tool ? tool->GetName() : "(empty)");
    }
    return names;
}

const std::vector<std::string> kDefaultSlots = {"transformTool", "CutplaneTool", "None"};

class ToolchainTest : public testing::Test
{
protected:
    VeTest::ConfigSandbox m_config;
    VeTest::ToolchainRig m_rig{VeTest::ShippedToolDocument()};
    Toolchain& Tools() { return *m_rig.toolchain; }
};
} // namespace

TEST_F(ToolchainTest, BothHandsGetTheDefaultToolsOnceTheirControllersAppear)
{
    EXPECT_EQ(Tools().GetPrimaryToolName(), "");
    m_rig.Connect();
    EXPECT_EQ(SlotNames(Tools(), 0), kDefaultSlots);
    EXPECT_EQ(SlotNames(Tools(), 1), kDefaultSlots);
    EXPECT_EQ(Tools().GetActiveSlot(0), 0u);
    EXPECT_EQ(Tools().GetPrimaryToolName(), "transformTool");
    EXPECT_EQ(Tools().GetSecondaryToolName(), "transformTool");
    EXPECT_TRUE(m_rig.right->GetIsRight());
    EXPECT_FALSE(m_rig.left->GetIsRight());
    std::shared_ptr<Tool> active = Tools().GetActiveTool(m_rig.right);
    EXPECT_EQ(active->GetController(), m_rig.right);
    EXPECT_TRUE(active->IsPrimary());
    EXPECT_EQ(Tools().GetActiveTool(m_rig.left)->GetController(), m_rig.left);
    // Every listed tool's devices know both hands.
    DefaultToolDevices* devices =
        Tools().GetToolFactory().FindSecondaryTool("None")->Find<DefaultToolDevices>();
    EXPECT_EQ(devices->GetMainController(), m_rig.right);
    EXPECT_EQ(devices->GetOtherController(), m_rig.left);
    // Hardware type published with the secondary hand's tools, the cut-plane offset with
    // the cut-plane tool.
    EXPECT_EQ(m_rig.host.hardwareTypes.size(), 3u);
    EXPECT_EQ(m_rig.host.cutplaneOffsets.size(), 2u);
    EXPECT_EQ(m_rig.host.toolNames.back(),
              std::make_pair(std::string("transformTool"), std::string("transformTool")));

    // The same controllers again: nothing is called.
    const size_t calls = m_rig.host.calls.size();
    m_rig.Connect();
    EXPECT_EQ(m_rig.host.calls.size(), calls);
    // The remote transform tools hold the fake controller.
    EXPECT_EQ(Tools().GetToolFactory().GetRemoteTool("transformTool", true)->GetController(),
              Tools().GetFakeController());
}

TEST_F(ToolchainTest, ButtonPressesCycleTheSlotsWithAPulse)
{
    m_rig.Connect();
    Tools().OnButtonUnpress(m_rig.right, m_rig.left, Qe::VR::IController::FaceButton);
    EXPECT_EQ(Tools().GetPrimaryToolName(), "CutplaneTool");
    EXPECT_EQ(m_rig.right->pulses.size(), 1u);
    EXPECT_FLOAT_EQ(m_rig.right->pulses[0].first, 0.2f);
    // "None" is skipped.
    Tools().OnButtonUnpress(m_rig.right, m_rig.left, Qe::VR::IController::FaceButton);
    EXPECT_EQ(Tools().GetPrimaryToolName(), "transformTool");
    EXPECT_EQ(Tools().GetSecondaryToolName(), "transformTool");
    Tools().SetSecondarySlot(4);
    EXPECT_EQ(Tools().GetSecondaryToolName(), "CutplaneTool");

    // demoMode: no cycling, no pulse.
    ConfigManager::SetBoolVariable("demoMode", true);
    Tools().OnButtonUnpress(m_rig.right, m_rig.left, Qe::VR::IController::FaceButton);
    EXPECT_EQ(Tools().GetPrimaryToolName(), "transformTool");
    EXPECT_EQ(m_rig.right->pulses.size(), 2u);
}

TEST_F(ToolchainTest, ShortGripClicksCycleOnControllersWithoutAFaceButton)
{
    m_rig.host.vr.faceButton = false;
    m_rig.Connect();
    struct Case
    {
        float held;
        bool trigger;
        bool cycles;
    };
    for (const Case& c :
         {Case{0.2f, false, true}, Case{0.3f, false, false}, Case{0.2f, true, false}})
    {
        const std::string before = Tools().GetPrimaryToolName();
        m_rig.right->Press(Qe::VR::IController::Trigger, c.trigger);
        Tools().OnButtonPress(m_rig.right, m_rig.left, Qe::VR::IController::Grip);
        Tools().Update(c.held / 2);
        Tools().Update(c.held / 2);
        EXPECT_NEAR(Tools().GetGripTime(1), c.held, 1e-6f);
        Tools().OnButtonUnpress(m_rig.right, m_rig.left, Qe::VR::IController::Grip);
        EXPECT_EQ(Tools().GetGripTime(1), 0.0f);
        EXPECT_EQ(Tools().GetPrimaryToolName() != before, c.cycles) << c.held << " " << c.trigger;
    }
}

TEST_F(ToolchainTest, SlotsWithoutToolsAreNeverDereferenced)
{
    // Before any controller, and with a document that lacks the slot tools.
    EXPECT_EQ(Tools().ActivateSlot(1, 1), nullptr);
    EXPECT_EQ(Tools().CycleTool(1), nullptr);
    Tools().OnButtonUnpress(m_rig.right, m_rig.left, Qe::VR::IController::FaceButton);

    VeTest::ToolchainRig bare(R"(<tools><tool name="transformTool"/></tools>)");
    bare.Connect();
    EXPECT_EQ(SlotNames(*bare.toolchain, 1),
              (std::vector<std::string>{"transformTool", "(empty)", "(empty)"}));
    bare.toolchain->OnButtonPress(bare.right, bare.left, Qe::VR::IController::FaceButton);
    bare.toolchain->OnButtonUnpress(bare.right, bare.left, Qe::VR::IController::FaceButton);
    EXPECT_EQ(bare.toolchain->GetPrimaryToolName(), "transformTool");
    EXPECT_EQ(bare.toolchain->ActivateSlot(1, 2), nullptr);
    EXPECT_EQ(bare.toolchain->GetActiveSlot(1), 0u);
    bare.toolchain->Update(0.016f);

    // A tool chain not owned by a shared pointer cannot hand itself to its tools.
    VeTest::FakeToolchainHost host;
    Toolchain loose(&host);
    EXPECT_THROW(loose.InitFromText("<tools/>", "x"), std::bad_weak_ptr);
}

TEST_F(ToolchainTest, SelectingPublishesOnlyChangesAndUnknownNamesChangeNothing)
{
    m_rig.Connect();
    const size_t names = m_rig.host.toolNames.size();
    EXPECT_EQ(Tools().SelectPrimaryTool("transformTool"), Tools().GetActiveTool(true));
    EXPECT_EQ(m_rig.host.toolNames.size(), names);
    EXPECT_EQ(Tools().SelectPrimaryTool("nothing"), nullptr);
    EXPECT_EQ(Tools().GetPrimaryToolName(), "transformTool");
    const size_t offsets = m_rig.host.cutplaneOffsets.size();
    const size_t types = m_rig.host.hardwareTypes.size();
    Tools().SelectPrimaryTool("CutplaneTool");
    EXPECT_EQ(m_rig.host.cutplaneOffsets.size(), offsets + 1);
    EXPECT_EQ(m_rig.host.hardwareTypes.size(), types);
    Tools().SelectSecondaryTool("CutplaneTool");
    EXPECT_EQ(m_rig.host.hardwareTypes.size(), types + 1);
    EXPECT_EQ(m_rig.host.toolNames.back(),
              std::make_pair(std::string("CutplaneTool"), std::string("CutplaneTool")));
    Tools().ResetHandTools();
    EXPECT_EQ(Tools().GetPrimaryToolName(), "transformTool");
    EXPECT_EQ(Tools().GetSecondaryToolName(), "transformTool");
    EXPECT_EQ(Toolchain::UsesOwnPoseForRemoteCutPlane(1), true);
    EXPECT_EQ(Toolchain::UsesOwnPoseForRemoteCutPlane(6), false);
}

TEST_F(ToolchainTest, TheFrameUpdatesToolsPublishesHandsAndPlacesTheWrist)
{
    m_rig.Connect();
    m_rig.right->SetPosition(glm::vec3(0.3f, 0.4f, 1.2f));
    m_rig.host.world.SetTranslation(glm::vec3(1.0f, 0.0f, 0.0f));
    m_rig.host.activeState = true;
    m_rig.host.userId = 2;
    const size_t names = m_rig.host.toolNames.size();
    Tools().Update(0.016f);
    EXPECT_EQ(glm::vec3(m_rig.host.handles.second[3]), glm::vec3(1.3f, 0.4f, 1.2f));
    // The own slot has no names in the world state: sent again.
    EXPECT_EQ(m_rig.host.toolNames.size(), names + 1);
    m_rig.host.mirror = true;
    Tools().Update(0.016f);
    EXPECT_NEAR(m_rig.host.handles.second[3].y, 1.3f, 1e-6f);
    EXPECT_NEAR(m_rig.host.handles.first[3].z, -1.3f, 1e-6f);

    Tools().UpdateWristTransform();
    EXPECT_EQ(glm::vec3(m_rig.host.wrist[3]), glm::vec3(1.3f, 0.4f, 1.2f));
    ConfigManager::SetBoolVariable("isPrimaryWristHand", true);
    Tools().UpdateWristTransform();
    EXPECT_EQ(glm::vec3(m_rig.host.wrist[3]), glm::vec3(1.0f, 0.0f, 0.0f));

    // Without the virtual display only the menu handlers would run.
    m_rig.host.virtualDisplay = false;
    m_rig.host.handles = {};
    Tools().Update(0.016f);
    EXPECT_EQ(m_rig.host.handles.second, glm::mat4(1.0f));
}

TEST(DefaultToolDevices, MainAndOtherComeFromTheListWhenHandsAreMissing)
{
    VeTest::FakeToolchainHost host;
    Tool tool(&host, "t");
    DefaultToolDevices devices(&tool);
    EXPECT_EQ(devices.GetPrimaryController(), nullptr);
    EXPECT_FALSE(devices.HasOtherController());
    auto a = std::make_shared<VeTest::ScriptedController>("a");
    auto b = std::make_shared<VeTest::ScriptedController>("b");
    auto headset = std::make_shared<Qe::VR::IController>("head", 0);
    devices.SetControllers({headset, a, b}, nullptr, nullptr);
    EXPECT_EQ(devices.GetMainController(), a);
    EXPECT_EQ(devices.GetOtherController(), b);
    EXPECT_EQ(devices.GetPrimaryController(), a);
    EXPECT_EQ(devices.GetSecondaryController(), b);
    devices.SetControllers({a, b}, nullptr, b);
    EXPECT_EQ(devices.GetMainController(), b);
    EXPECT_EQ(devices.GetOtherController(), a);
    EXPECT_EQ(devices.GetSecondaryController(), a);
    devices.SetControllers({a, b}, b, a);
    EXPECT_EQ(devices.GetMainController(), a);
    EXPECT_EQ(devices.GetOtherController(), b);
    devices.SetControllers({headset}, nullptr, nullptr);
    EXPECT_EQ(devices.GetMainController(), nullptr);
    EXPECT_TRUE(devices.IsMainPrimary());
}

TEST_F(ToolchainTest, OtherParticipantsToolsArePosedFromTheWorldState)
{
    m_rig.Connect();
    VeTest::FakeToolchainHost& host = m_rig.host;
    const glm::mat4 hand = glm::translate(glm::mat4(1.0f), glm::vec3(2.0f, 1.0f, 1.2f));
    host.world.SetTranslation(glm::vec3(0.5f, 0.0f, 0.0f));
    host.participants[3].hands[1] = hand;
    host.participants[3].tools[1] = "CutplaneTool";
    host.participants[3].hardware = 1;
    host.participants[3].head = glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, 0.0f, 1.7f));
    host.participants[4].hands[1] = hand * 2.0f; // a hardware type without a headset
    host.participants[4].tools[1] = "transformTool";
    host.participants[4].hardware = 5;
    host.userId = 0;
    host.clientSlots = (1u << 0) | (1u << 3) | (1u << 4);
    const Qe::Camera camera;
    const Qe::VR::IControllerPtr& fake = Tools().GetFakeController();

    // Not in a session: nothing is posed.
    Tools().DrawRemoteTools(&camera);
    EXPECT_EQ(fake->GetPosition(), glm::vec3(0.0f));
    host.clientState = 2;
    Tools().DrawRemoteTools(&camera);
    EXPECT_EQ(fake->GetPosition(), glm::vec3(1.5f, 1.0f, 1.2f));
    EXPECT_TRUE(fake->GetIsRight());
    EXPECT_EQ(Tools().GetToolFactory().GetRemoteTool("CutplaneTool", true)->GetController(), fake);
    EXPECT_EQ(Tools().GetToolFactory().GetRemoteTool("transformTool", true)->GetController(), fake);
    // A hand whose pose is exactly the identity shows nothing.
    host.participants[3].hands[1] = glm::mat4(1.0f);
    fake->SetPosition(glm::vec3(9.0f));
    Tools().DrawRemoteTools(&camera);
    EXPECT_EQ(fake->GetPosition(), glm::vec3(9.0f));
}

namespace
{
// A component that notes each remote hand it is asked to draw, pose included.
class RemoteDrawProbe : public ToolchainComponent
{
public:
    explicit RemoteDrawProbe(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<RemoteDrawProbe>(); }
    void DrawRemote(const RemoteHand& remote) override
    {
        hands.push_back(remote);
        positions.push_back(m_tool->GetController()->GetPosition());
    }
    std::vector<RemoteHand> hands;
    std::vector<glm::vec3> positions;
};
} // namespace

TEST_F(ToolchainTest, ARemoteHandDrawsThroughEachComponentOfItsTool)
{
    m_rig.Connect();
    VeTest::FakeToolchainHost& host = m_rig.host;
    RemoteDrawProbe* probe = Tools()
                                 .GetToolFactory()
                                 .GetRemoteTool("CutplaneTool", true)
                                 ->AddComponent<RemoteDrawProbe>();
    RemoteDrawProbe* other = Tools()
                                 .GetToolFactory()
                                 .GetRemoteTool("CutplaneTool", false)
                                 ->AddComponent<RemoteDrawProbe>();
    host.participants[2].hands[0] = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 1.0f));
    host.participants[2].hands[1] = glm::translate(glm::mat4(1.0f), glm::vec3(2.0f, 0.0f, 1.0f));
    host.participants[2].tools[0] = "CutplaneTool";
    host.participants[2].tools[1] = "CutplaneTool";
    host.participants[2].hardware = 6;
    host.participants[2].head = glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 0.0f, 1.7f));
    host.userId = 0;
    host.clientSlots = (1u << 0) | (1u << 2);
    host.clientState = 4;
    const Qe::Camera camera;
    Tools().DrawRemoteTools(&camera);
    ASSERT_EQ(probe->hands.size(), 1u);
    ASSERT_EQ(other->hands.size(), 1u);
    EXPECT_EQ(probe->hands[0].slot, 2);
    EXPECT_EQ(probe->hands[0].hand, 1);
    EXPECT_EQ(probe->hands[0].hardwareType, 6);
    EXPECT_EQ(probe->hands[0].camera, &camera);
    EXPECT_EQ(other->hands[0].hand, 0);
    // Each hand is drawn while the lent controller holds that hand's pose.
    EXPECT_EQ(probe->positions[0], glm::vec3(2.0f, 0.0f, 1.0f));
    EXPECT_EQ(other->positions[0], glm::vec3(1.0f, 0.0f, 1.0f));
    // The own slot is not drawn; out of a session nothing is.
    host.clientSlots = 1u;
    Tools().DrawRemoteTools(&camera);
    host.clientSlots = (1u << 0) | (1u << 2);
    host.clientState = 0;
    Tools().DrawRemoteTools(&camera);
    EXPECT_EQ(probe->hands.size(), 1u);
}
