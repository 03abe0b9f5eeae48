#pragma once
#include "menustates/IState.h"

// Stand-in: the volume action menu of an open project, a state without a document of its own yet.
class DenseVoxelActionMenuState : public IState
{
public:
    DenseVoxelActionMenuState(MenuStateMachine* machine, bool mostDerived) : IState(machine, false)
    {
        if (mostDerived)
            m_blocked = false;
    }
    void Load() override {}
    MenuID GetMenuID() const override { return DenseVoxelAction; }
    // The menu rebuilds its sliders and switches from the render scheme at its next tick.
    void SetRefresh(bool refresh) { m_refresh = refresh; }
    bool GetRefresh() const { return m_refresh; }

private:
    bool m_refresh = false;
};
