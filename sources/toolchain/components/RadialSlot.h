#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <string>

// The slots of the radial menus: eight directions around the centre, the centre, and None.
using RadialSlot = int32_t;
enum RadialSlots : RadialSlot
{
    RadialUp = 0,
    RadialDown = 1,
    RadialLeft = 2,
    RadialRight = 3,
    RadialUpLeft = 4,
    RadialUpRight = 5,
    RadialDownLeft = 6,
    RadialDownRight = 7,
    RadialCenter = 8,
    RadialNone = 9,
};

// "Up" ... "Center"; "None" for any other value.
VE_API std::string GetRadialSlotName(RadialSlot slot);
// The slot whose suffix ("_up", "_downRight", ...) the whole text is, byte for byte; None
// for anything else.
VE_API RadialSlot ParseRadialSlotSuffix(const std::string& text);
// The 2-D direction on the touch pad (diagonals not normalised) and the 3-D offset the
// virtual display lays the drawn sections out by; zero for the centre and anything else.
VE_API glm::vec2 GetRadialSlotDirection(RadialSlot slot);
VE_API glm::vec3 GetRadialSlotDirection3D(RadialSlot slot);
