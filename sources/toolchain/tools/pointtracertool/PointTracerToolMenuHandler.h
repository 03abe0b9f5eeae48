#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

// The point tracer's tablet menu ("PointTracerToolMenu.xml"): the colour of the traces the
// hand records, as a radio of the seven colours ("select_tracer_color").
class VE_API PointTracerToolMenuHandler : public ToolMenuHandler
{
public:
    explicit PointTracerToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
    ~PointTracerToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void SetSelectedColor(int index);
};
