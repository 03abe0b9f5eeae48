#pragma once

class ProjectServices;

// Stand-in: one state of the menu stack. The machine loads a state when it is pushed
// and exits it when it is popped.
class MenuState
{
public:
    virtual ~MenuState() = default;
    virtual int GetTypeId() const { return 0; }
    virtual void Load(ProjectServices* /*core*/) {}
    virtual void Exit(ProjectServices* /*core*/) {}
    // The volume action menu rebuilds its controls from the current render.
    virtual void RefreshControls() {}
};
