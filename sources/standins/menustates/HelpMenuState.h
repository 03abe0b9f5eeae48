#pragma once
#include "menustates/IState.h"

// Stand-in: the help menu, a state without a document of its own yet.
class HelpMenuState : public IState
{
public:
    HelpMenuState(MenuStateMachine* machine, bool mostDerived) : IState(machine, false)
    {
        if (mostDerived)
            m_blocked = false;
    }
    void Load() override {}
    MenuID GetMenuID() const override { return Help; }
};
