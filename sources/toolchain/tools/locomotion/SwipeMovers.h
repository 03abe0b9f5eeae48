#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>

class GeometryRenderer;
class TeleportComponent;

// The common part of the two ways the swipe control moves the user: snap turns of 45 degrees
// about the vertical through the head, free flight along the pointing direction at the
// head-to-hand distance per second (reached over 2 s), and the flight line. Movement changes
// only the world transform, never the tracking data.
class VE_API SwipeMover : public ToolchainComponent
{
public:
    static constexpr float kSnapTurn = 0.7853982f;
    static constexpr float kFlightRamp = 2.0f;
    static constexpr float kFlightLine = 0.5f;
    static constexpr float kPointingUpDegrees = 20.0f;

    explicit SwipeMover(Tool* tool) : ToolchainComponent(tool) {}

    virtual void CancelMovement() = 0;
    virtual bool UsesThumbstick() const = 0;

    // A turn to the right (clockwise seen from above) or left; refused while the hand's
    // swipe-to-rotate key is off, in demo mode and in mirror mode.
    void SnapRotate(bool right);
    void FlyForward(float seconds);
    void DrawFlightLine(float seconds);
    float GetFlightRamp() const { return m_flightRamp; }

    // Dashes of 0.03 with gaps of 0.03 from start to end that run along it with a phase
    // shared by every call; with fade the alpha falls from 255 at the start to 0 at the end.
    static void DrawMarchingDashes(GeometryRenderer& renderer, const glm::vec3& start,
                                   const glm::vec3& end, float width, const glm::ivec4& colour,
                                   float speed, bool fade);
    static float GetDashPhase();
    static void SetDashPhase(float phase);

protected:
    // The rotation of the world transform times the controller's orientation.
    glm::mat4 PointingMatrix() const;
    bool PointsUp() const;
    // The setting of the tool's hand: "primary" or "secondary" followed by the suffix.
    bool HandSetting(const char* suffix) const;
    TeleportComponent* Teleport() const;
    bool Pressed(int32_t button) const;
    glm::vec2 Stick() const;

    float m_flightRamp = 0.0f;
};

// Controllers with a thumbstick: sideways and back turns, forward with grip (or while
// aiming) pointing up flies, forward with grip pointing elsewhere aims the teleport.
class VE_API ThumbstickMover : public SwipeMover
{
public:
    static constexpr float kPush = 0.85f;
    static constexpr float kCentre = 0.2f;
    static constexpr float kTurnTrigger = 0.6f;

    explicit ThumbstickMover(Tool* tool) : SwipeMover(tool) {}

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    void Update(float seconds) override;
    void CancelMovement() override;
    bool UsesThumbstick() const override { return true; }
    bool IsFlying() const { return m_isFlying; }

private:
    bool m_waitForCentre = false;
    bool m_isFlying = false;
    bool m_turnLeftPending = false;
    bool m_turnRightPending = false;
};

// Controllers with a touch pad: a quick straight swipe turns, grip and a pad press aim the
// teleport, pointing up while aiming flies as long as the pad stays pressed.
class VE_API TouchpadMover : public SwipeMover
{
public:
    static constexpr float kSwipeMinSeconds = 0.05f;
    static constexpr float kSwipeMaxSeconds = 0.35f;
    static constexpr float kSwipeLength = 0.4f;
    static constexpr float kSwipeStraightness = 0.866f;

    explicit TouchpadMover(Tool* tool) : SwipeMover(tool) {}

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    void Update(float seconds) override;
    void CancelMovement() override { m_swipeCancelled = true; }
    bool UsesThumbstick() const override { return false; }
    bool IsFlying() const { return m_isFlying; }

private:
    glm::vec2 m_touchStart{0.0f};
    glm::vec2 m_touchCurrent{0.0f};
    float m_touchTime = 0.0f;
    bool m_swipeCancelled = false;
    bool m_isFlying = false;
    bool m_tapHand = false;
};
