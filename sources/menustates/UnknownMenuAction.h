#pragma once
#include "logging/Print.h"

#include <string_view>

namespace MenuStates
{
// The refreshes that the engine sends the settings menu ("button_octreeTab") and the
// tablet ("histogramTab") on every channel: every open menu hears them, and only the
// one they are for has a handler. The others pass them by without a word.
inline bool IsRefreshOfAnotherMenu(std::string_view action)
{
    return action == "button_octreeTab" || action == "histogramTab";
}
} // namespace MenuStates

// A menu's action without a handler: the warning with the caller's location.
#define VE_WARN_UNKNOWN_MENU_ACTION(event)                                                         \
    do                                                                                             \
    {                                                                                              \
        if (!MenuStates::IsRefreshOfAnotherMenu((event).action))                                   \
            VE_LOG_WARNING("Unknown event: %s", (event).action.c_str());                           \
    } while (0)
