// The menus as a headset drives them: the simulated OpenVR runtime's controllers reach the
// shipped tool chain, whose tools reach Core's menu machine through the application's
// adapter; the pointer's GUI events carry the hand the adapter gives each controller.
#include "core/Core.h"
#include "interactiveobject/InteractiveObject.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/ToolSelectionMenuState.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qevr/vivevr/ViveVR.h"
#include "support/ConfigSandbox.h"
#include "support/ProjectPaths.h"
#include "support/SimulatedOpenVR.h"
#include "support/gl/EngineScene.h"
#include "toolchain/Toolchain.h"
#include "veapplication/detail/CoreToolchainHost.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

TEST(MenuRoad, TheRightControllersButtonsAndPointerWorkTheMenus)
{
    VeTest::AddGeneratedResources();
    VeTest::EngineScene scene(16, 16);
    if (!scene.Valid())
        GTEST_SKIP() << scene.Error();
    VeTest::ConfigSandbox config;
    GUILoader::Instance().SetGuiFolder("Menus/");
    auto runtime = std::make_shared<VeTest::SimulatedOpenVR>();
    const std::shared_ptr<Platform::OpenVRRuntime> previous = Platform::SetOpenVRRuntime(runtime);
    runtime->Connect(0, Platform::OpenVRDeviceClass::Headset, "hmd", "Vive MV");
    runtime->devices[0].manufacturer = "HTC";
    runtime->Connect(3, Platform::OpenVRDeviceClass::Controller, "ctrl_left",
                     "Vive. Controller MV");
    runtime->Connect(4, Platform::OpenVRDeviceClass::Controller, "ctrl_right",
                     "Vive. Controller MV");
    runtime->leftHand = 3;
    runtime->rightHand = 4;
    runtime->devices[3].supportedButtons = runtime->devices[4].supportedButtons = ~0ull;
    {
        Core core(glm::ivec2(96, 96), true);
        CoreToolchainHost host(&core);
        // The selector in its OpenVR state: the headset uses the virtual display.
        ASSERT_TRUE(core.GetVRSelector()->TrySetState(VRSelector::Vive));
        const std::shared_ptr<Qe::VR::IVR> vr = core.GetVRSelector()->GetVR();
        auto toolchain = std::make_shared<Toolchain>(&host);
        toolchain->Init();
        MenuStateMachine* menus = core.GetMenuStateMachine();
        menus->SetToolchain(toolchain);
        menus->PushState<DefaultMenuState>();
        vr->Update(0.011f);
        runtime->Send(Platform::kOpenVREventDeviceUpdated, 0);
        vr->PollEvents(toolchain.get());
        ASSERT_NE(toolchain->GetPrimaryController(), nullptr);
        auto* name = dynamic_cast<Label*>(menus->GetToolMenuRoot(true)->FindChild("ToolNameRight"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetText(), "Transform Tool");

        // The right menu button opens the menu with the main menu.
        runtime->Send(Platform::kOpenVREventButtonUnpress, 4, 1);
        vr->PollEvents(toolchain.get());
        EXPECT_TRUE(menus->IsMenuOpen());
        EXPECT_TRUE(menus->IsGivenState(IState::MainMenu));
        menus->OnTick(0.011f);

        // The hands' cursors as the adapter numbers them.
        const int32_t right =
            host.GetDisplayIntersection(toolchain->GetPrimaryController(), true).cursor;
        const int32_t left =
            host.GetDisplayIntersection(toolchain->GetSecondaryController(), true).cursor;
        ASSERT_EQ(right, 0);
        ASSERT_EQ(left, 1);
        Qe::EventManager* events = core.GetEventManager();
        auto act = [&](const char* action, const char* argument, int32_t pointer, uint64_t mask)
        {
            Qe::BasicEvents::GUIAction event;
            event.action = action;
            event.argument = argument;
            event.pointer = pointer;
            events->Dispatch(event, mask);
        };
        act("tools", "", right, 2);
        ASSERT_NE(dynamic_cast<ToolSelectionMenuState*>(menus->GetFrontState()), nullptr);
        act("toolbuttom_action", "CutplaneTool", right, 1);
        EXPECT_EQ(toolchain->GetPrimaryToolName(), "CutplaneTool");
        EXPECT_EQ(toolchain->GetSecondaryToolName(), "transformTool");
        act("toolbuttom_action", "CutplaneTool", left, 1);
        EXPECT_EQ(toolchain->GetSecondaryToolName(), "CutplaneTool");
        act("toolbuttom_action", "transformTool", right, 1);

        // A locked right tool menu stays drawn with the menu closed.
        act("lock_right_tool_menu", "", right, 8);
        EXPECT_TRUE(core.GetVirtualDisplay()->IsViewLocked(VirtualDisplay::kRightToolMenu));

        // The grab bar hands the panel to the right hand: a 0.1 m move carries it along.
        const auto handle = core.GetVirtualDisplay()->GetHandleObject();
        const glm::vec3 before(handle->GetModelMatrix()[3]);
        Qe::BasicEvents::GUIPress press;
        press.action = "move_menu";
        press.pointer = right;
        events->Dispatch(press, 2);
        runtime->devices[4].pose =
            glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 0.0f, 0.0f)) * runtime->devices[4].pose;
        vr->Update(0.011f);
        toolchain->Update(0.011f);
        const glm::vec3 after(handle->GetModelMatrix()[3]);
        EXPECT_NEAR(glm::length(after - before), 0.1f, 1e-4f);
        act("move_menu", "", right, 2);
        act("lock_right_tool_menu", "", right, 8);
        menus->OnTick(0.011f);
        core.GetVirtualDisplay()->SetControllers(nullptr, nullptr);
    }
    Platform::SetOpenVRRuntime(previous);
}
