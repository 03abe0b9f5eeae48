#pragma once
#include "menustates/IState.h"

// Stand-in: the main menu with its project and presentation browser, a state without a document of
// its own yet.
class MainMenuState : public IState
{
public:
    MainMenuState(MenuStateMachine* machine, bool mostDerived) : IState(machine, false)
    {
        if (mostDerived)
            m_blocked = false;
    }
    void Load() override {}
    MenuID GetMenuID() const override { return MainMenu; }
};
