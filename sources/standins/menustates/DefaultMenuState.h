#pragma once
#include "menustates/MenuState.h"

// Stand-in: the menu state at the bottom of the stack.
class DefaultMenuState : public MenuState
{
};
