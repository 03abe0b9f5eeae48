#pragma once
// Header-only: the GUI action a panel's press or drag hands the menu handlers, for the tests
// that send them without pointing at the panel.
#include "qeframework/qeevents/BasicEvents.h"

#include <string>

namespace VeTest
{
// Finished (not ongoing) unless said; -999.9 is the value of the panels' buttons, which carry
// none.
inline Qe::BasicEvents::GUIAction Action(const std::string& name, const std::string& argument = "",
                                         bool checked = false, float valueA = -999.9f,
                                         float valueB = 0.0f, bool ongoing = false)
{
    Qe::BasicEvents::GUIAction action;
    action.action = name;
    action.argument = argument;
    action.checked = checked;
    action.valueA = valueA;
    action.valueB = valueB;
    action.ongoing = ongoing;
    return action;
}
} // namespace VeTest
