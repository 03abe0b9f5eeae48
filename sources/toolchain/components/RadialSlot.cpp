#include "toolchain/components/RadialSlot.h"

#include <array>

namespace
{
struct SlotInfo
{
    const char* name;
    const char* suffix;
    glm::vec2 direction;
    glm::vec3 offset;
};

const std::array<SlotInfo, 9> kSlots = {{
    {"Up", "_up", {0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}},
    {"Down", "_down", {0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}},
    {"Left", "_left", {-1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    {"Right", "_right", {1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    {"UpLeft", "_upLeft", {-0.55f, 1.0f}, {-0.55f, 0.0f, -1.0f}},
    {"UpRight", "_upRight", {0.55f, 1.0f}, {0.55f, 0.0f, -1.0f}},
    {"DownLeft", "_downLeft", {-0.55f, -1.0f}, {-0.55f, 0.0f, 1.0f}},
    {"DownRight", "_downRight", {0.55f, -1.0f}, {0.55f, 0.0f, 1.0f}},
    {"Center", "_center", {0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
}};

bool IsSlot(RadialSlot slot)
{
    return slot >= 0 && size_t(slot) < kSlots.size();
}
} // namespace

std::string GetRadialSlotName(RadialSlot slot)
{
    return IsSlot(slot) ? kSlots[size_t(slot)].name : "None";
}

RadialSlot ParseRadialSlotSuffix(const std::string& text)
{
    for (size_t i = 0; i < kSlots.size(); ++i)
        if (text == kSlots[i].suffix)
            return RadialSlot(i);
    return RadialNone;
}

glm::vec2 GetRadialSlotDirection(RadialSlot slot)
{
    return IsSlot(slot) ? kSlots[size_t(slot)].direction : glm::vec2(0.0f);
}

glm::vec3 GetRadialSlotDirection3D(RadialSlot slot)
{
    return IsSlot(slot) ? kSlots[size_t(slot)].offset : glm::vec3(0.0f);
}
