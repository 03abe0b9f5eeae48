#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

class DrawingManager;

// The drawing tool's menu on the tablet ("DrawingToolMenu.xml"): the brush colour of the hand
// (a radio of the palette) and its shape ("Plane", "Cube"), written into the current project's
// drawing manager and following what the radial menu and the other hand change. A colour
// chosen here also becomes the one the eraser returns to. Argument texts are read checked: a
// malformed or out-of-range one is ignored with a warning.
class VE_API DrawingToolMenuHandler : public ToolMenuHandler
{
public:
    explicit DrawingToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
    ~DrawingToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

private:
    DrawingManager* Manager() const;

    int m_shownBrushType = 0;
};
