#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

// The onion tracker's tablet menu ("OnionTrackerToolMenu.xml"): the colour of new series, the
// frame skip, the colour-series mode and four switches of the configuration store, each change
// of a switch marking the other hand's menu, which refreshes its boxes at its next update.
class VE_API OnionTrackerToolMenuHandler : public ToolMenuHandler
{
public:
    explicit OnionTrackerToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
    ~OnionTrackerToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;
    void RefreshCheckboxes();
};
