#pragma once
#include "menustates/IState.h"

// Stand-in: the configuration menu, a state without a document of its own yet.
class ConfigMenuState : public IState
{
public:
    ConfigMenuState(MenuStateMachine* machine, bool mostDerived) : IState(machine, false)
    {
        if (mostDerived)
            m_blocked = false;
    }
    void Load() override {}
    MenuID GetMenuID() const override { return Config; }
    // Shows the settings' current values again (counted only).
    void ReloadTabContent() { ++m_reloads; }
    int GetReloadCount() const { return m_reloads; }

private:
    int m_reloads = 0;
};
