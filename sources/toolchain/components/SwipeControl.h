#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

// What the menu action and the radial menu ask of a tool's swipe control (the locomotion of
// the hand): whether it moves the user with a thumbstick (then the stick may scroll the
// panels and a grip-and-stick press belongs to the teleport), and to drop the movement a
// scroll or a menu took over. The swipe component derives from it and so takes its place.
class VE_API SwipeControl : public ToolchainComponent
{
public:
    explicit SwipeControl(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<SwipeControl>(); }

    virtual bool UsesThumbstick() const = 0;
    virtual void CancelMovement() = 0;
};
