// The settings menu as a headset user reaches it: simulated controllers through the real
// engine (the VR selector's OpenVR back end, the tool chain's pointer and trigger, the menu
// stack), the right hand's ray aimed at the panels' buttons.
#include "avatarmanager/AvatarManager.h"
#include "configsettings/ConfigManager.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/config/ConfigMenuState.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/TriangleMesh.h"
#include "support/AvatarModels.h"
#include "support/ToolSession.h"
#include "support/ToolSessionPointing.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <fstream>
#include <gtest/gtest.h>

namespace
{
constexpr int kSessionRightHand = 1;
} // namespace

TEST(ConfigMenuSession, TheRightRayOpensTheSettingsAndItsCheckBoxSwitchesTheColourBlindPalette)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    session.SelectTool("transformTool");
    Core& core = session.GetCore();
    MenuStateMachine* menus = core.GetMenuStateMachine();
    VirtualDisplay* display = core.GetVirtualDisplay();
    ConfigManager::SetBoolVariable("useColorBlindMode", false);
    // The user's own avatar, loaded before the settings open: the mirror shows it.
    const std::filesystem::path glb =
        Qe::FileSystem::GetAbsolutePath("avatars/avatar.glb", Qe::Location::LocalAppData);
    std::filesystem::create_directories(glb.parent_path());
    std::ofstream(glb, std::ios::binary) << AvatarTest::WriteGlb(AvatarTest::HeadModel());
    AvatarManager* avatars = core.GetAvatarManager();
    avatars->AddModel(-1);
    for (int frame = 0; frame < 300 && !avatars->HasUserAvatar(-1); ++frame)
        session.Frames(1);
    ASSERT_TRUE(avatars->HasUserAvatar(-1));

    // The menu button opens the panels in front of the headset.
    session.Click(kSessionRightHand, Qe::VR::IController::Menu);
    session.Frames(2);
    ASSERT_TRUE(menus->IsMenuOpen());
    GuiElement* bar = menus->GetNavigationBarRoot();
    GuiElement* settings = bar ? bar->FindChild("SettingsButton") : nullptr;
    ASSERT_NE(settings, nullptr);
    session.AimAt(kSessionRightHand,
                  VeTest::ElementPoint(session, VirtualDisplay::kNavigationBar, *bar, *settings));
    ASSERT_EQ(display->GetIntersection(session.Controller(kSessionRightHand)).view,
              VirtualDisplay::kNavigationBar);
    session.Click(kSessionRightHand, Qe::VR::IController::Trigger);
    session.Frames(2);
    IState* front = menus->GetFrontState();
    ASSERT_NE(front, nullptr);
    ASSERT_EQ(front->GetMenuID(), IState::Config);
    auto* config = static_cast<ConfigMenuState*>(front);
    EXPECT_EQ(config->GetCurrentTab(), ConfigMenuState::General);
    auto* mirror = dynamic_cast<TriangleMesh*>(config->GetRoot()->FindChild("AvatarInMirror"));
    ASSERT_NE(mirror, nullptr);
    EXPECT_NE(mirror->GetPass(0), nullptr) << "the head";
    EXPECT_EQ(mirror->GetPass(1), avatars) << "the own avatar's model";

    // The one-channel project: the check box gives its channel colour 7, and 0 again.
    VoxelProject* project = session.Project();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->GetChannelCount(), 1);
    for (const auto& [on, colour] : {std::pair{true, 7}, std::pair{false, 0}})
    {
        GuiElement* box = config->GetRoot()->FindChild("check_colorBlind");
        ASSERT_NE(box, nullptr);
        session.AimAt(kSessionRightHand, VeTest::ElementPoint(session, VirtualDisplay::kMainView,
                                                              *config->GetRoot(), *box));
        ASSERT_EQ(display->GetIntersection(session.Controller(kSessionRightHand)).view,
                  VirtualDisplay::kMainView);
        session.Click(kSessionRightHand, Qe::VR::IController::Trigger);
        session.Frames(1);
        EXPECT_EQ(ConfigManager::GetBoolVariable("useColorBlindMode"), on);
        EXPECT_EQ(project->GetColorIdForChannel(0), colour) << on;
    }
}
