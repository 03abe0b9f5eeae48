#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

class MeshCorrectorToolLogic;

// The mesh corrector's tablet menu ("MeshCorrectorToolMenu.xml"): the wrist menu's selection
// cancels the logic's pending choice, and a reload of the project's menus resets the tool.
class VE_API MeshCorrectorToolMenuHandler : public ToolMenuHandler
{
public:
    explicit MeshCorrectorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void ReloadProjectDependentMenu() override;
    bool HandlesWristMenuActions() override { return true; }

private:
    MeshCorrectorToolLogic* GetLogic() const;
};
