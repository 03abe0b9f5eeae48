#pragma once
#include <cstdint>

// The program's own numbering of input sources: mouse buttons, keys and the wheel
// share one space. The window's key callback maps the window library's keys to these
// codes; mouse buttons arrive with their button number.
enum InputCode : int32_t
{
    InputCode_Unknown = -1, // a mouse button other than the first three
    InputCode_MouseLeft = 0,
    InputCode_MouseRight = 1,
    InputCode_MouseMiddle = 2,
    InputCode_W = 3,
    InputCode_A = 4,
    InputCode_S = 5,
    InputCode_D = 6,
    InputCode_Q = 7,
    InputCode_E = 8,
    InputCode_R = 9,
    InputCode_T = 10,
    InputCode_Y = 11,
    InputCode_U = 12,
    InputCode_I = 13,
    InputCode_O = 14,
    InputCode_P = 15,
    InputCode_F = 16,
    InputCode_G = 17,
    InputCode_H = 18,
    InputCode_J = 19,
    InputCode_K = 20,
    InputCode_L = 21,
    InputCode_Z = 22,
    InputCode_X = 23,
    InputCode_C = 24,
    InputCode_V = 25,
    InputCode_B = 26,
    InputCode_N = 27,
    InputCode_M = 28,
    InputCode_Backspace = 29,
    InputCode_LeftShift = 30,
    InputCode_Space = 31,
    InputCode_Left = 32,
    InputCode_Right = 33,
    InputCode_Up = 34,
    InputCode_Down = 35,
    InputCode_LeftCtrl = 36,
    InputCode_RightCtrl = 37,
    InputCode_Escape = 38,
    InputCode_Comma = 39,
    InputCode_Period = 40,
    InputCode_GraveAccent = 41,
    InputCode_PageUp = 42,
    InputCode_PageDown = 43,
    InputCode_F1 = 44, // F1 to F12: 44 to 55
    InputCode_F5 = 48,
    InputCode_F6 = 49,
    InputCode_F7 = 50,
    InputCode_F8 = 51,
    InputCode_F9 = 52,
    InputCode_F12 = 55,
    InputCode_Keypad1 = 56, // keypad 1 to 9: 56 to 64
    InputCode_Keypad9 = 64,
    InputCode_Wheel = 79,
};

// Action bits: key and mouse events carry one of the first three, the wheel rule
// one of the last two.
enum InputAction : int32_t
{
    InputAction_Press = 1,
    InputAction_Release = 2,
    InputAction_Repeat = 4,
    InputAction_WheelUp = 8,
    InputAction_WheelDown = 16,
};
