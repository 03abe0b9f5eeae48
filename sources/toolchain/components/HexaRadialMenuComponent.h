#pragma once
#include "common/VeApi.h"
#include "toolchain/components/RadialMenuBase.h"

// The six-way radial menu: a hexagon of UpLeft, UpRight, Left, Right, DownLeft and
// DownRight around the centre ("HexaRadialMenu.xml"). The region-of-interest tool, the menus
// and the button labels look it up.
class VE_API HexaRadialMenuComponent : public RadialMenuBase
{
public:
    explicit HexaRadialMenuComponent(Tool* tool);
    ~HexaRadialMenuComponent() override;
    static int GetTypeIndex() { return TypeIndexOf<HexaRadialMenuComponent>(); }

    void Update(float seconds) override;
    const char* GetMenuFileName() const override { return "HexaRadialMenu.xml"; }

    // Centre within 0.33 of the middle (or not a number); otherwise the best of six scores,
    // of which Left and Right span 24.2 degrees to either side of the horizontal. Never Up
    // or Down.
    static RadialSlot TouchpadToSlot(const glm::vec2& position);
};
