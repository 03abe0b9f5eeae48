#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

// The camera tool's tablet menu ("CameraToolMenu.xml"): two check boxes, skip the save prompt
// ("cameraToolSkipConfirmation") and capture at high resolution ("highResCameraCapture").
// Both are settings of the whole process, so a change on one hand's menu marks the other's,
// which shows it at its next update (the capture manager's menus-dirty pair).
class VE_API CameraToolMenuHandler : public ToolMenuHandler
{
public:
    explicit CameraToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;
    // Ticks both boxes from the settings and clears this hand's flag.
    void RefreshControls();
};
