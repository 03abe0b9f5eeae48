#pragma once
#include "common/VeApi.h"
#include "toolchain/components/RadialMenuBase.h"

// The four-way radial menu: Up, Down, Left and Right around the centre ("RadialMenu.xml").
// The VR tools configure it with their actions, icons and labels.
class VE_API RadialMenuComponent : public RadialMenuBase
{
public:
    explicit RadialMenuComponent(Tool* tool);
    ~RadialMenuComponent() override;
    static int GetTypeIndex() { return TypeIndexOf<RadialMenuComponent>(); }

    void Update(float seconds) override;
    const char* GetMenuFileName() const override { return "RadialMenu.xml"; }

    // Centre within 0.33 of the middle (or not a number); otherwise the nearest axis
    // direction, the horizontal one on an exact diagonal. Never a diagonal slot.
    static RadialSlot TouchpadToSlot(const glm::vec2& position);
};
