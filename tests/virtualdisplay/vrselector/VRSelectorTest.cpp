#include "VRSelectorRig.h"

#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "qeframework/qevr/desktopvr/AnaglyphVR.h"
#include "qeframework/qevr/desktopvr/NullVR.h"
#include "qeframework/qevr/vivevr/ViveVR.h"
#include "support/LogCapture.h"
#include "virtualdisplay/Wristwatch.h"

#include <gtest/gtest.h>

namespace
{
const glm::ivec4 kRedPrompt(255, 20, 20, 255);

template <typename T> bool Holds(VRSelector* selector)
{
    return dynamic_cast<T*>(selector->GetVR().get()) != nullptr;
}

using VRSelectorStateTest = VeTest::VRSelectorRig;
} // namespace

TEST_F(VRSelectorStateTest, StartsOffOnTheDesktopBackEnd)
{
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Off);
    EXPECT_TRUE(Holds<Qe::VR::NullVR>(selector));
    EXPECT_FALSE(selector->ShouldUseVirtualDisplay());
    EXPECT_FALSE(selector->ShouldUseHeadTrackedPointer());
    VRSelector fresh(m_core.get(), m_core.get());
    EXPECT_EQ(fresh.GetVR(), nullptr);
    EXPECT_EQ(fresh.GetCurrentState(), VRSelector::Off);
}

TEST_F(VRSelectorStateTest, OpenVRRuntimeWithHeadsetIsTakenAndItsMenusGoOnTheVirtualDisplay)
{
    EXPECT_TRUE(selector->TrySetState(VRSelector::Vive));
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Vive);
    EXPECT_TRUE(Holds<Qe::VR::ViveVR>(selector));
    EXPECT_TRUE(selector->ShouldUseVirtualDisplay());
    EXPECT_FALSE(selector->ShouldUseHeadTrackedPointer());
    EXPECT_EQ(selector->GetMessage(), "");
    // The watch takes the wrist of the runtime's controllers.
    m_core->GetWristwatch()->SetControllerType(-1);
    ASSERT_TRUE(selector->TrySetState(VRSelector::Vive));
    EXPECT_EQ(m_core->GetWristwatch()->GetControllerType(), selector->GetVR()->GetDeviceType());

    // Choosing again from a headset gives the desktop back end back.
    EXPECT_TRUE(selector->TrySetState(VRSelector::Selecting));
    EXPECT_TRUE(Holds<Qe::VR::NullVR>(selector));
    EXPECT_EQ(selector->GetMessage(), "Select VR device:");
    EXPECT_EQ(selector->GetMessageColor(), glm::ivec4(255));
}

TEST_F(VRSelectorStateTest, FailingRuntimesLeaveTheDesktopWithARedPrompt)
{
    m_runtime->initError = Platform::kOpenVRInitInstallationNotFound;
    char reason[64] = "unchanged";
    EXPECT_FALSE(selector->TrySetState(VRSelector::Vive, reason, sizeof reason));
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Selecting);
    EXPECT_EQ(selector->GetMessage(), "No HMD detected");
    EXPECT_EQ(selector->GetMessageColor(), kRedPrompt);
    EXPECT_TRUE(Holds<Qe::VR::NullVR>(selector));
    EXPECT_STRNE(reason, "unchanged");
    EXPECT_LT(std::strlen(reason), sizeof reason);

    // No Oculus runtime ships for this platform.
    EXPECT_FALSE(selector->TrySetState(VRSelector::Oculus));
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Selecting);
    EXPECT_EQ(selector->GetMessage(), "No oculus detected");
    EXPECT_EQ(selector->GetMessageColor(), kRedPrompt);
    EXPECT_TRUE(Holds<Qe::VR::NullVR>(selector));

    // Values that are no state change nothing; Off always succeeds.
    EXPECT_FALSE(selector->TrySetState(7));
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Selecting);
    EXPECT_TRUE(selector->TrySetState(VRSelector::Off));
    EXPECT_EQ(selector->GetMessage(), "");
}

TEST_F(VRSelectorStateTest, AnaglyphStaysWhileChoosingAndGoesWithOff)
{
    EXPECT_TRUE(selector->TrySetState(VRSelector::Anaglyph));
    const auto anaglyph = selector->GetVR();
    EXPECT_TRUE(Holds<Qe::VR::AnaglyphVR>(selector));
    EXPECT_TRUE(selector->TrySetState(VRSelector::Selecting));
    EXPECT_EQ(selector->GetVR(), anaglyph);
    EXPECT_TRUE(selector->TrySetState(VRSelector::Off));
    EXPECT_TRUE(Holds<Qe::VR::NullVR>(selector));
}

TEST_F(VRSelectorStateTest, HeadsetSwitchClosesTheMenuAndKeepsTheBaseState)
{
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    menus->PushState<DefaultMenuState>();
    menus->SetIsMenuOpen(true, false);
    ASSERT_EQ(menus->GetStateCount(), 1);
    VeTest::LogCapture log;
    EXPECT_TRUE(selector->TrySetState(VRSelector::Vive));
    EXPECT_FALSE(menus->IsMenuOpen());
    EXPECT_EQ(menus->GetStateCount(), 1);
    EXPECT_FALSE(log.Contains("last state"));
}

TEST_F(VRSelectorStateTest, VrOffTimerSwitchesOffWhenItRunsOut)
{
    ASSERT_TRUE(selector->TrySetState(VRSelector::Vive));
    selector->SetVrOffTimer(0.0f);
    Update(10.0f);
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Vive);

    selector->SetVrOffTimer(5.0f);
    for (int i = 0; i < 4; ++i)
        Update(1.0f);
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Vive);
    Update(1.0f);
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Off);
    EXPECT_TRUE(Holds<Qe::VR::NullVR>(selector));
}

TEST_F(VRSelectorStateTest, FailedAutomaticAttemptsKeepTheDesktopUntilAHeadsetComes)
{
    ASSERT_TRUE(selector->TrySetState(VRSelector::Anaglyph));
    const auto desktop = selector->GetVR();
    m_runtime->initError = Platform::kOpenVRInitInstallationNotFound;
    selector->SetAutoBindSteamVR(true);
    selector->SetAutoBindSteamVRLocal(true);
    // Both set: attempts every 3 s; a failure changes neither state nor back end.
    for (int i = 0; i < 7; ++i)
        Update(1.0f);
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Anaglyph);
    EXPECT_EQ(selector->GetVR(), desktop);
    EXPECT_EQ(selector->GetMessage(), "");
    EXPECT_EQ(m_runtime->initCount, 0);

    m_runtime->initError = Platform::kOpenVRInitNone;
    Update(1.0f); // 2 s since the last attempt
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Anaglyph);
    Update(1.0f);
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Vive);
    EXPECT_TRUE(Holds<Qe::VR::ViveVR>(selector));
    const int initialisations = m_runtime->initCount;
    // In Vive no further attempts.
    for (int i = 0; i < 7; ++i)
        Update(1.0f);
    EXPECT_EQ(m_runtime->initCount, initialisations);
    TaskManager::GetInstance().RunMainThreadTasks();
}

TEST_F(VRSelectorStateTest, TheServerRunsNoProcessToStopTheRuntimesMonitorItOnlyLogsIt)
{
    m_runtime->initError = Platform::kOpenVRInitInstallationNotFound;
    selector->SetAutoBindSteamVR(true);
    VeTest::LogCapture log;
    for (int i = 0; i < 34; ++i)
        Update(1.0f);
    EXPECT_FALSE(log.Contains("task kill vrmonitor.exe"));
    for (int i = 0; i < 3 * 35; ++i)
        Update(1.0f);
    // The selector's own line, and the concierge's record of it as the error message.
    int kills = 0, errorMessages = 0;
    for (const std::string& call : log.Calls())
    {
        const bool kill = call.find("task kill vrmonitor.exe") != std::string::npos;
        const bool recorded = call.find("setting error message - ") != std::string::npos;
        kills += kill && !recorded;
        errorMessages += kill && recorded;
    }
    EXPECT_EQ(kills, 1) << log.Text();
    EXPECT_EQ(errorMessages, 1) << log.Text();
    // The attempts every 20 s failed and left the desktop.
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Off);
    EXPECT_EQ(m_runtime->initCount, 0);
}
