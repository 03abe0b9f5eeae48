#pragma once
#include <cstdint>
#include <string>

// The event records of the window family and of the GUI. Window input carries the
// application's own input codes (InputCode, inputmanager/InputCode.h) and is
// always sent on all channels; GUI events go out on the channel mask of the
// widget that raised them.
namespace Qe::BasicEvents
{
// Key actions: 1 press, 2 release, 4 repeat.
struct OnKeyEvent
{
    int32_t code = 0;   // InputCode
    int32_t key = 0;    // the window library's key number
    int32_t action = 0; // 1 press, 2 release, 4 repeat
    int32_t extra0 = 0;
    int32_t extra1 = 0;
    int32_t extra2 = 0;
};

struct OnCharEvent
{
    uint32_t codePoint = 0;
};

struct OnMouseButtonEvent
{
    int32_t button = 0; // 0 left, 1 right, 2 middle, -1 any other
    int32_t action = 0; // 1 press, 2 release, -1 anything else
};

struct OnMouseMoveEvent
{
    float x = 0.0f; // window pixels from the top-left corner
    float y = 0.0f;
    int32_t width = 0; // the window's size
    int32_t height = 0;
};

struct OnScrollEvent
{
    float delta = 0.0f; // the vertical wheel offset
    bool requireHover = true;
    int32_t pointer = 0;
};

// Sent by the host: the left stick's x and y, then the right stick's.
struct OnJoystickMoveEvent
{
    float leftX = 0.0f;
    float leftY = 0.0f;
    float rightX = 0.0f;
    float rightY = 0.0f;
};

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

// A widget was activated. Sliders send ongoing true while a drag goes on and
// false with the final value.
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
