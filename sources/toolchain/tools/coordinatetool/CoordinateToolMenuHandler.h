#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

// The coordinate tool's menu: it loads "CoordinateToolMenu.xml" and binds nothing.
class VE_API CoordinateToolMenuHandler : public ToolMenuHandler
{
public:
    explicit CoordinateToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
};
