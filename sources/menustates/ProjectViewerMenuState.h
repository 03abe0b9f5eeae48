#pragma once
#include "common/VeApi.h"
#include "menustates/IState.h"

#include <array>
#include <cstdint>

// The state under the menus of an open project: loading it makes an empty volume project the
// bound project (the code that pushed it opens the files), while it is in front comma and
// period step through the time frames and the keypad turns the project (4 and 6 about X,
// 2 and 8 about Y, 1 and 7 about Z, one radian per second held), and leaving the stack
// closes the projects.
class VE_API ProjectViewerMenuState : public IState
{
public:
    ProjectViewerMenuState(MenuStateMachine* machine, bool mostDerived);
    void Load() override;
    void Exit() override;
    void Tick(float dt) override;
    bool WantsNonUIRender() const override { return true; }
    MenuID GetMenuID() const override { return ProjectViewer; }

    // Bit 0 while the axis's negative key is held, bit 1 while its positive key is.
    const std::array<int32_t, 3>& GetAxisFlags() const { return m_axisFlags; }

private:
    void BindAxisKeys(int32_t negativeKey, int32_t positiveKey, int32_t& word);
    void PreviousFrame();
    void NextFrame();

    std::array<int32_t, 3> m_axisFlags{{0, 0, 0}};
};
