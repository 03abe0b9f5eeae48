#pragma once
#include <cstdint>
#include <glm/glm.hpp>

namespace Qe
{
// Places the tracked room in the world: a rotation about the vertical axis (+Z)
// followed by a translation. Also holds the base matrix that orients the tracked space,
// the room-space anchor and tracked points, and the short timed moves of the teleport
// and snap-turn tools. Used on the thread that owns the window.
class VRWorldTransform
{
public:
    // Every timed move takes this long.
    static constexpr int32_t kMoveMilliseconds = 100;

    VRWorldTransform() = default;

    void SetBaseMatrix(const glm::mat4& base) { m_base = base; }
    glm::mat4 GetBaseMatrix() const { return m_base; }
    void SetAnchorPoint(const glm::vec3& anchor) { m_anchor = anchor; }
    glm::vec3 GetAnchorPoint() const { return m_anchor; }
    void SetTrackedPoint(const glm::vec3& tracked) { m_tracked = tracked; }
    glm::vec3 GetTrackedPoint() const { return m_tracked; }
    void SetTranslation(const glm::vec3& translation) { m_translation = translation; }
    glm::vec3 GetTranslation() const { return m_translation; }

    // The angle about +Z in radians.
    void SetRotation(float angle);
    float GetRotation() const { return m_angle; }
    glm::mat4 GetRotationMatrix() const { return m_rotation; }
    glm::mat4 GetInverseRotationMatrix() const { return m_inverseRotation; }

    // Rotation x base matrix.
    glm::mat4 GetMatrix() const;

    // Room to world: R p + T, and back: R^-1 (p - T). Neither uses the base matrix.
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 GetAnchorWorldPosition() const { return TransformPoint(m_anchor); }
    glm::vec3 GetTrackedWorldPosition() const { return TransformPoint(m_tracked); }
    // A room-space orientation m held at room position p, placed in the world:
    // translate(R p + T) x R x m.
    glm::mat4 TransformPose(const glm::mat4& m, const glm::vec3& p) const;
    // R^-1 x m.
    glm::mat4 ApplyInverseRotation(const glm::mat4& m) const;

    // Timed moves from the current translation or angle to the target. The rotation
    // takes the shorter way round.
    void AnimateTo(const glm::vec3& targetTranslation);
    void AnimateRotationTo(float targetAngle);
    // Ends both moves where they are.
    void StopAnimation();
    // Advances the moves by dt seconds; called once per update.
    void UpdateAnimation(float dtSeconds);

    bool IsAnimatingTranslation() const { return m_translationMoving; }
    bool IsAnimatingRotation() const { return m_rotationMoving; }

private:
    void RebuildRotation();

    glm::mat4 m_rotation{1.0f};
    glm::mat4 m_inverseRotation{1.0f};
    float m_angle = 0.0f;
    glm::vec3 m_translation{0.0f};
    glm::mat4 m_base{1.0f};
    glm::vec3 m_anchor{0.0f};
    glm::vec3 m_tracked{0.0f};
    bool m_translationMoving = false;
    glm::vec3 m_moveTarget{0.0f};
    glm::vec3 m_moveStart{0.0f};
    bool m_rotationMoving = false;
    float m_rotationTarget = 0.0f;
    float m_rotationStart = 0.0f;
    int32_t m_elapsed = 0; // milliseconds, shared by both moves
};
} // namespace Qe
