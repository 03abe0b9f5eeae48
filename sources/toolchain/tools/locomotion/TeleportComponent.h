#pragma once
#include "common/VeApi.h"
#include "toolchain/TeleportArc.h"
#include "toolchain/ToolchainComponent.h"

#include <cstdint>
#include <glm/glm.hpp>

class LocomotionServices;

// Aiming at the room floor and jumping there. The swipe control's movers start and end the
// aim (Press, Unpress, Cancel); while aiming, the update draws the path from the controller to
// the floor, snaps the landing point to a chair of the seating within 0.4, checks it against
// the walking area (height plays no part), colours path and cross (the walking area's
// outline and grid are drawn too), and more than 100 ms after a release of an aim held longer
// than 100 ms moves the world so that the head stands above the landing point (1.2 above a
// chair). In demo mode nothing aims; in mirror mode the aim lands on chairs only, and landing
// there places the open projects before that chair. Main thread.
class VE_API TeleportComponent : public ToolchainComponent
{
public:
    static constexpr int32_t kMinimumHoldMs = 100;
    static constexpr float kChairSnap = 0.4f;
    static constexpr float kHapticStep = 0.3f;
    static constexpr float kSeatedEyeHeight = 1.2f;
    static constexpr int kInvalid[3] = {100, 10, 10};

    explicit TeleportComponent(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<TeleportComponent>(); }

    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }

    void Press();
    void Unpress();
    void Cancel();
    bool IsAiming() const { return m_isAiming && !m_isPending; }

    const glm::vec3& GetTarget() const { return m_target; }
    bool IsTargetValid() const { return m_isTargetValid; }
    bool IsOnChair() const { return m_isOnChair; }
    bool IsPending() const { return m_isPending; }
    const TeleportArc& GetArc() const { return m_arc; }

private:
    LocomotionServices* Services() const;
    bool MirrorMode() const;
    void Teleport();
    void Aim(float seconds);

    glm::vec3 m_target{0.0f};
    glm::mat4 m_chairTransform{1.0f};
    TeleportArc m_arc;
    bool m_isAiming = false;
    bool m_isTargetValid = false;
    bool m_isPending = false;
    bool m_isOnChair = false;
    int32_t m_heldMs = 0;
    glm::vec3 m_lastHapticTarget{0.0f};
};
