#pragma once

// Stand-in: one state of the menu stack.
class MenuState
{
public:
    virtual ~MenuState() = default;
    virtual int GetTypeId() const { return 0; }
    // The volume action menu rebuilds its controls from the current render.
    virtual void RefreshControls() {}
};
