#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <optional>
#include <string>

class CountingPointManager;

// The counting tool's menu on the tablet ("CountingToolMenu.xml"): the colour the hand counts
// in (a radio of the palette, which shows the colour the eraser returns to while the grip
// holds it) and the three switches of what the volume shows of the points. Both hands' menus
// stay in step through the manager's menus-dirty pair: an action on one hand marks the other,
// whose next Update refreshes its controls. Argument texts are read checked: a malformed or
// out-of-range one is ignored with a warning.
class VE_API CountingToolMenuHandler : public ToolMenuHandler
{
public:
    explicit CountingToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    void Update(float seconds) override;

    // The whole text as a decimal integer in [low, high]; nothing otherwise.
    static std::optional<int> ParseIndex(const std::string& text, int low, int high);

private:
    CountingPointManager* Manager() const;
    // The controls from the scene and the manager.
    void ShowCurrentTab();
    void ShowCurrentTab(GuiElement* root);
    // The menus-dirty pair with only the other hand's flag set.
    std::pair<bool, bool> OtherHand() const;
};
