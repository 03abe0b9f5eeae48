#pragma once
// Header-only: a tool's panels in a session, for the tests that drive a tool through its menu
// handler or its radial. Action (GuiActions.h) makes the GUI action a finished press or drag
// hands the handler; ChooseOnRadial and PressPadRadial pick a radial button with the thumb;
// ToolMenuSessionTest starts a session for each case (SharedToolMenuSessionTest one for a
// suite) and keeps the panel roots it loads until the session is gone; WithSessionProjects
// runs a fixture's cases with each set of projects of the parameter.
//
//   class NarratorToolSession : public VeTest::ToolMenuSessionTest<NarratorToolMenuHandler> {};
//   class NarratorToolProjects : public VeTest::WithSessionProjects<NarratorToolSession> {};
//   INSTANTIATE_TEST_SUITE_P(Projects, NarratorToolProjects, VeTest::AllSessionProjects(),
//                            VeTest::SessionProjectsName);
#include "support/GuiActions.h"
#include "support/ToolSession.h"

#include "configsettings/ConfigManager.h"
#include "menustates/MenuStateMachine.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qevr/IController.h"
#include "toolchain/ToolchainComponent.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace VeTest
{
// A touch-pad press sets the radial's buttons up (the tool's logic hears it first), then the
// radial opens at the centre and is released over the button the thumb points at; the radial
// is in touch-pad mode meanwhile (restored after). The pad's press also aims the teleport, so
// the radial is driven directly, as the tool chain hands it the events.
inline void ChooseOnRadial(ToolSession& session, int hand, ToolchainComponent& logic,
                           RadialMenuComponent& radial, const glm::vec2& thumb)
{
    constexpr int kTouchpad = Qe::VR::IController::Touchpad;
    const bool touchpadMode = ConfigManager::GetBoolVariable("primaryRadialMenuTouchpadMode");
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
    const Qe::VR::IControllerPtr controller = session.Controller(hand);
    session.Axis(hand, glm::vec2(0.0f));
    session.Frames(1);
    logic.OnButtonPress(controller, nullptr, kTouchpad);
    radial.OnButtonPress(controller, nullptr, kTouchpad);
    radial.Update(0.016f);
    radial.OnButtonUnpress(controller, nullptr, kTouchpad);
    session.Axis(hand, thumb);
    session.Frames(1);
    radial.Update(0.016f);
    radial.OnButtonPress(controller, nullptr, kTouchpad);
    radial.OnButtonUnpress(controller, nullptr, kTouchpad);
    session.Axis(hand, glm::vec2(0.0f));
    session.Frames(1);
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", touchpadMode);
}

// With the radial menu on the pad ("primaryRadialMenuTouchpadMode" for the primary hand): the
// thumb on the pad at `thumb`, a press opens the hand's radial view on the tool's radial and
// the release runs the side under the thumb and closes the view.
inline void PressPadRadial(ToolSession& session, int hand, RadialMenuComponent& radial,
                           const glm::vec2& thumb)
{
    constexpr int pad = Qe::VR::IController::Touchpad;
    MenuStateMachine& menus = *session.GetCore().GetMenuStateMachine();
    VirtualDisplay& display = *session.GetCore().GetVirtualDisplay();
    const int32_t view =
        hand == 1 ? VirtualDisplay::kPrimaryRadial : VirtualDisplay::kSecondaryRadial;
    session.Axis(hand, thumb);
    session.Touch(hand, pad);
    session.Press(hand, pad);
    EXPECT_TRUE(display.IsViewVisible(view));
    EXPECT_EQ(menus.GetRadialMenuRoot(hand == 1), radial.GetRoot());
    session.Frames(1);
    session.Release(hand, pad);
    session.Untouch(hand, pad);
    session.Axis(hand, glm::vec2(0.0f));
    EXPECT_FALSE(display.IsViewVisible(view));
}

// A session of its own for each case, with Options() (none unless a fixture gives some), and
// the roots of the menu handler's panels that Load made.
template <typename MenuHandler> class ToolMenuSessionTest : public testing::Test
{
protected:
    void SetUp() override { m_session = std::make_unique<ToolSession>(Options()); }
    virtual ToolSessionOptions Options() const { return {}; }
    void TearDown() override
    {
        // The session's last frames still update the panels: it goes before their roots.
        m_session.reset();
        m_roots.clear();
    }
    ToolSession& S() { return *m_session; }
    MenuHandler* Menu(int hand) { return S().template Find<MenuHandler>(hand); }
    GuiElement* Load(int hand)
    {
        m_roots.emplace_back(Menu(hand)->LoadMenu());
        return m_roots.back().get();
    }

    std::vector<std::unique_ptr<GuiElement>> m_roots;
    std::unique_ptr<ToolSession> m_session;
};

// One session for all the cases of a suite, with the roots of the menu handler's panels that
// Load made; the cases put back what they change.
template <typename MenuHandler> class SharedToolMenuSessionTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_session = std::make_unique<ToolSession>(); }
    static void TearDownTestSuite()
    {
        // The session's last frames still update the menus: it goes before their roots.
        s_session.reset();
        s_roots.clear();
    }
    static ToolSession& S() { return *s_session; }
    static MenuHandler* Menu(int hand) { return S().template Find<MenuHandler>(hand); }
    static GuiElement* Load(int hand)
    {
        s_roots.emplace_back(Menu(hand)->LoadMenu());
        return s_roots.back().get();
    }

    static inline std::unique_ptr<ToolSession> s_session;
    static inline std::vector<std::unique_ptr<GuiElement>> s_roots;
};

// A ToolMenuSessionTest fixture whose sessions open the parameter's projects.
template <typename Fixture>
class WithSessionProjects : public Fixture, public testing::WithParamInterface<SessionProjects>
{
protected:
    ToolSessionOptions Options() const override { return WithProjects(this->GetParam()); }
};
} // namespace VeTest
