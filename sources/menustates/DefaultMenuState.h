#pragma once
#include "common/VeApi.h"
#include "menustates/IState.h"

// The state at the bottom of the stack, in front whenever no menu is shown: with it in front
// the menu button opens the main menu. It has no document of its own.
class VE_API DefaultMenuState : public IState
{
public:
    DefaultMenuState(MenuStateMachine* machine, bool mostDerived);
    void Load() override {}
    // Brings the panel back before the user, except in demo mode.
    void OnBack() override;
};
