#include "toolchain/components/HexaRadialMenuComponent.h"

#include "toolchain/Tool.h"
#include "toolchain/components/detail/RadialScores.h"

HexaRadialMenuComponent::HexaRadialMenuComponent(Tool* tool) : RadialMenuBase(tool)
{
    for (RadialSlot slot :
         {RadialUpRight, RadialDownRight, RadialUpLeft, RadialDownLeft, RadialLeft, RadialRight})
        AddSphere(slot);
}

HexaRadialMenuComponent::~HexaRadialMenuComponent() = default;

RadialSlot HexaRadialMenuComponent::TouchpadToSlot(const glm::vec2& p)
{
    return RadialScores::Best(p, {{p.y - 0.55f * p.x, RadialUpLeft},
                                  {-0.55f * p.x - p.y, RadialDownLeft},
                                  {0.55f * p.x + p.y, RadialUpRight},
                                  {0.55f * p.x - p.y, RadialDownRight},
                                  {p.x, RadialRight},
                                  {-p.x, RadialLeft}});
}

void HexaRadialMenuComponent::Update(float /*seconds*/)
{
    const Qe::VR::IControllerPtr& controller = GetTool()->GetController();
    UpdateMenu(controller ? controller->GetIsRight() : GetTool()->IsPrimary(), &TouchpadToSlot);
}
