#pragma once
#include "common/VeApi.h"
#include "menustates/IState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <functional>
#include <map>
#include <string>

class GuiElement;

// The tool grid of the main panel: one button per tool of the tool chain, eight to a row in
// the tools' order, each with the tool's icon and name, marks for the tools the hands hold
// and grey for the hidden ones (still clickable). A click gives the tool to the hand that
// clicked (hand 0 the primary). It hears the actions of its own document only (mask 1):
// the machine's documents have their own receivers.
class VE_API ToolSelectionMenuState : public IState
#ifndef SWIG
    ,
                                      public EventReceiver<Qe::BasicEvents::GUIAction>
#endif
{
public:
    ToolSelectionMenuState(MenuStateMachine* machine, bool mostDerived);
    ~ToolSelectionMenuState() override;

    void Load() override;
    void Tick(float dt) override;
    bool HasMenuPanel() const override { return true; }
    MenuID GetMenuID() const override { return ToolSelection; }
    void RefreshHiddenTools() override;
#ifndef SWIG
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
#endif

    // The element whose children are the tool buttons; null before Load.
    GuiElement* GetToolList() const
    {
        return m_toolList;
    }
    void RefreshButton(GuiElement* button);

private:
    void BuildToolList();

    std::map<std::string, std::function<void(const Qe::BasicEvents::GUIAction&)>> m_handlers;
    GuiElement* m_toolList = nullptr;
    std::function<void(GuiElement*)> m_refreshButton;
};
