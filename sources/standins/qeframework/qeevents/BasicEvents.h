#pragma once
#include <cstdint>
#include <string>

// Stand-in: the GUI events of the event system, until the engine shell brings it.
namespace Qe::BasicEvents
{
// A widget was hovered or left.
struct GUIHover
{
    std::string text;
    int32_t pointer = 0;
    bool hovered = false;
    float value = 0.0f;
};

// A widget was pressed.
struct GUIPress
{
    std::string action;
    std::string argument;
    int32_t pointer = 0;
};

// A widget was activated. Sliders send ongoing true while a drag goes on and false with
// the final value.
struct GUIAction
{
    std::string action;
    std::string argument;
    bool checked = false;
    float valueA = 0.0f;
    float valueB = 0.0f;
    bool ongoing = true;
    int32_t pointer = 0;
};
} // namespace Qe::BasicEvents
