#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

#include <cstdint>

class BaseProject;

// The proofread tool's logic. The tip hovers the nearest decision node of the room's
// project skeleton when it is ready (its parent node visited) and its surface lies within
// 1 cm of room space; the hovered node is drawn as a violet sphere. A trigger click (held
// under a second) visits the hovered node, saves the visit list and, from a leaf, carries
// the user on to the next node to review; a touch-pad click goes on directly; holding the
// touch pad undoes one visit every 0.75 s, and that release goes nowhere. The proof-reading
// state itself (nodes, visit order, the file) is the skeleton manager's.
class VE_API ProofreadToolLogic : public ToolchainComponent
{
public:
    static constexpr float kClickSeconds = 1.0f;
    static constexpr float kUndoSeconds = 0.75f;
    static constexpr float kHoverDistance = 0.01f;
    static constexpr float kHighlightRadiusFactor = 2.5f;

    explicit ProofreadToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~ProofreadToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<ProofreadToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override { return false; }

    int64_t GetCurrentNode() const { return m_currentNode; }
    int64_t GetHoveredNode() const { return m_hoveredNode; }
    bool IsTriggerHeld() const { return m_isTriggerHeld; }
    bool IsTouchpadHeld() const { return m_isTouchpadHeld; }

private:
    BaseProject* Project() const;
    void Hover(BaseProject& project);
    void DrawHighlight(BaseProject& project);
    void TeleportToNext(BaseProject& project);

    int64_t m_currentNode = -1;
    int64_t m_hoveredNode = -1;
    bool m_isTriggerHeld = false;
    float m_triggerHoldTime = 0.0f;
    bool m_isTouchpadHeld = false;
    float m_touchpadHoldTime = 0.0f;
    bool m_hasUndone = false;
};
