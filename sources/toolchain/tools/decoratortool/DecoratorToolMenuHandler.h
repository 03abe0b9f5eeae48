#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

class DecoratorToolLogic;
class DecoratorToolScene;

// The decorator tool's menu on the tablet ("DecoratorToolMenu.xml"): arrow or box mode, the
// decoration colour, and the deletion of all arrows or all boxes of the current project after
// a prompt whose "Cancel" keeps everything. Argument texts are read checked: a malformed or
// out-of-range one is ignored with a warning.
class VE_API DecoratorToolMenuHandler : public ToolMenuHandler
{
public:
    explicit DecoratorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
    ~DecoratorToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    bool HasRaisedListenerPriority() const { return true; }

    // The radios after a change of the logic's state (0 to 3).
    void ShowState(int state);
    int GetShownColorIndex() const { return m_shownColorIndex; }

private:
    DecoratorToolLogic* Logic() const;
    DecoratorToolScene* Scene() const;
    void AskToClear(bool arrows);
    void HandleAction(const Qe::BasicEvents::GUIAction& action);

    int m_shownColorIndex = 0;
    bool m_inEvent = false;
};
