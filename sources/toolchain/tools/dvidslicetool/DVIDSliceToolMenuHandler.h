#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <optional>
#include <string>

// The DVID slice tool's tablet menu ("DvidSliceToolMenu.xml"): the hand's slice size
// ("sliceSizeR"/"sliceSizeL", pixels) and the cut plane's distance from the slice
// ("sliceDistR"/"sliceDistL", hundredths of a world unit), each a slider with its value.
class VE_API DVIDSliceToolMenuHandler : public ToolMenuHandler
{
public:
    explicit DVIDSliceToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;

    // A slider's value as the whole number stored: truncated; nothing when it is not a
    // finite number within the int range.
    static std::optional<int> SliderInt(float value);
    // " <n> ", as the value labels show it.
    static std::string ValueText(int value);
};
