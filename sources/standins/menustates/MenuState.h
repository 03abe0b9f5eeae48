#pragma once

// Stand-in: one state of the menu stack.
class MenuState
{
public:
    virtual ~MenuState() = default;
    virtual int GetTypeId() const { return 0; }
};
