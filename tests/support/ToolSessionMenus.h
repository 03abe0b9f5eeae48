#pragma once
// Header-only: a tool's panels in a session, for the tests that drive a tool through its menu
// handler. Action makes the GUI action a finished press or drag hands the handler;
// ToolMenuSessionTest starts a session for each case and keeps the panel roots it loads
// until the session is gone; WithSessionProjects runs a fixture's cases with each set of
// projects of the parameter.
//
//   class NarratorToolSession : public VeTest::ToolMenuSessionTest<NarratorToolMenuHandler> {};
//   class NarratorToolProjects : public VeTest::WithSessionProjects<NarratorToolSession> {};
//   INSTANTIATE_TEST_SUITE_P(Projects, NarratorToolProjects, VeTest::AllSessionProjects(),
//                            VeTest::SessionProjectsName);
#include "support/ToolSession.h"

#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qegui/GuiElement.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace VeTest
{
// A finished (not ongoing) GUI action; -999.9 is the value of the panels' buttons, which
// carry none.
inline Qe::BasicEvents::GUIAction Action(const std::string& name, const std::string& argument = "",
                                         bool checked = false, float valueA = -999.9f,
                                         float valueB = 0.0f)
{
    Qe::BasicEvents::GUIAction action;
    action.action = name;
    action.argument = argument;
    action.checked = checked;
    action.valueA = valueA;
    action.valueB = valueB;
    action.ongoing = false;
    return action;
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

// A ToolMenuSessionTest fixture whose sessions open the parameter's projects.
template <typename Fixture>
class WithSessionProjects : public Fixture, public testing::WithParamInterface<SessionProjects>
{
protected:
    ToolSessionOptions Options() const override { return WithProjects(this->GetParam()); }
};
} // namespace VeTest
