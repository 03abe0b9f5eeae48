#include "toolchain/components/RadialMenuComponent.h"

#include "toolchain/Tool.h"
#include "toolchain/components/detail/RadialScores.h"

RadialMenuComponent::RadialMenuComponent(Tool* tool) : RadialMenuBase(tool)
{
    for (RadialSlot slot : {RadialUp, RadialDown, RadialLeft, RadialRight})
        AddSphere(slot);
}

RadialMenuComponent::~RadialMenuComponent() = default;

RadialSlot RadialMenuComponent::TouchpadToSlot(const glm::vec2& p)
{
    return RadialScores::Best(
        p, {{p.y, RadialUp}, {-p.y, RadialDown}, {p.x, RadialRight}, {-p.x, RadialLeft}});
}

void RadialMenuComponent::Update(float /*seconds*/)
{
    // The view of the tool's own hand; the rest of the frame follows its controller.
    UpdateMenu(GetTool()->IsPrimary(), &TouchpadToSlot);
}
