#pragma once
// Header-only: a GUI action written as text, one field a line (action name, argument text,
// checked flag "1", value, second value, ongoing flag "0" for a finished one); the lines left
// out keep the action's defaults. The tool-menu fuzz target reads its inputs' actions so, and
// the session test that replays its corpus reads them the same way.
#include "qeframework/qeevents/BasicEvents.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace VeTest
{
inline Qe::BasicEvents::GUIAction ParseGuiAction(std::string_view text)
{
    std::istringstream in{std::string(text)};
    Qe::BasicEvents::GUIAction action;
    std::string line;
    std::getline(in, action.action);
    std::getline(in, action.argument);
    if (std::getline(in, line))
        action.checked = line == "1";
    if (std::getline(in, line))
        action.valueA = std::strtof(line.c_str(), nullptr);
    if (std::getline(in, line))
        action.valueB = std::strtof(line.c_str(), nullptr);
    if (std::getline(in, line))
        action.ongoing = line != "0";
    return action;
}
} // namespace VeTest
