#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

// What the menu action asks of a tool's swipe control (the thumbstick movement of the
// transformation tools): whether the stick may scroll the panels now, and to drop the
// movement a scroll took over. The swipe component derives from it and so takes its place.
class VE_API SwipeControl : public ToolchainComponent
{
public:
    explicit SwipeControl(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<SwipeControl>(); }

    virtual bool IsScrollEnabled() const = 0;
    virtual void CancelMovement() = 0;
};
