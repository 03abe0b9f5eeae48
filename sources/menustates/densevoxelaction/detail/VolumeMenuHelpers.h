#pragma once
#include "qeframework/qegui/GuiElement.h"

#include <cstdio>
#include <string>

// What the parts of the volume action menu share.
namespace VolumeMenu
{
// The float parameter that holds the fourth channel's brightness (two blanks).
inline constexpr const char* k_channel4Brightness = "Brightness  Ch. 4";

// "%.3f " of the value, not cut.
inline std::string Printed(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f ", double(value));
    return text;
}

// The check box of channel n (1 to 4).
inline std::string ChannelBoxName(int channel)
{
    return "Channel" + std::to_string(channel) + "CheckBox";
}

// Sets the element's rule of that kind, or adds one when it has none (GuiElement's own
// setter only changes rules that exist).
inline void PlaceRule(GuiElement* element, int32_t kind, int32_t unit, float value)
{
    if (!element)
        return;
    for (const LayoutRule& rule : element->GetLayoutRules())
        if (rule.kind == kind)
        {
            element->SetLayoutRule(kind, unit, value);
            return;
        }
    element->AddLayoutRule(kind, unit, value);
}

inline void ShowAndEnable(GuiElement* element, bool on)
{
    if (!element)
        return;
    element->SetVisible(on);
    element->SetEnabled(on);
}
} // namespace VolumeMenu
