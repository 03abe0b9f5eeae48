#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

class MeasuringToolManager;

// The measuring tool's menu on the tablet ("MeasuringToolMenu.xml"): the line-segment and
// cut-plane options (settings, each change marks the other hand's menu, which takes it at its
// next Update), the angle mode, and undo and clear of distances and angles, each behind a
// prompt whose "Delete" looks the project up again when it runs.
class VE_API MeasuringToolMenuHandler : public ToolMenuHandler
{
public:
    explicit MeasuringToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
    ~MeasuringToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

    // Checks "angle_tool_checkbox" as the manager's mode, makes the measurements visible and
    // resets the screen's values; nothing without the menu, the box or a project.
    void RefreshAngleCheckbox();

private:
    MeasuringToolManager* Manager() const;
    GuiElement* Root() const;
    void AskToDelete(const std::string& action);
};
