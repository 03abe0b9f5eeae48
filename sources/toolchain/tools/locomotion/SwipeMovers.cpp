#include "toolchain/tools/locomotion/SwipeMovers.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/locomotion/TeleportComponent.h"

#include <cmath>
#include <string>

namespace
{
constexpr int32_t kGrip = Qe::VR::IController::Grip;
constexpr int32_t kTouchpad = Qe::VR::IController::Touchpad;
constexpr float kDegrees = 57.29578f;
constexpr float kDash = 0.03f;
constexpr float kGap = 0.03f;
constexpr int kMaxDashes = 50;

float s_dashPhase = 0.0f;

bool FiniteVector(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

float SwipeMover::GetDashPhase()
{
    return s_dashPhase;
}

void SwipeMover::SetDashPhase(float phase)
{
    s_dashPhase = phase;
}

glm::mat4 SwipeMover::PointingMatrix() const
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    const glm::mat4 orientation = controller ? controller->GetOrientation() : glm::mat4(1.0f);
    return m_tool->GetHost()->GetVRWorldTransform().GetRotationMatrix() *
           glm::mat4(glm::mat3(orientation));
}

bool SwipeMover::PointsUp() const
{
    const glm::vec3 column(PointingMatrix()[2]);
    const float length = glm::length(column);
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    const glm::vec3 z = column / length;
    return std::acos(glm::clamp(-z.z, -1.0f, 1.0f)) * kDegrees < kPointingUpDegrees;
}

bool SwipeMover::HandSetting(const char* suffix) const
{
    const std::string key = std::string(m_tool->IsPrimary() ? "primary" : "secondary") + suffix;
    return ConfigManager::GetBoolVariable(key.c_str());
}

TeleportComponent* SwipeMover::Teleport() const
{
    return m_tool->Find<TeleportComponent>();
}

bool SwipeMover::Pressed(int32_t button) const
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(button) < states.size() &&
           (states[size_t(button)] & Qe::VR::IController::kPressed) != 0;
}

glm::vec2 SwipeMover::Stick() const
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller)
        return glm::vec2(0.0f);
    const std::vector<Qe::VR::IController::Axis>& axes = controller->GetAxes();
    if (axes.empty() || !std::isfinite(axes[0].first) || !std::isfinite(axes[0].second))
        return glm::vec2(0.0f);
    return glm::vec2(axes[0].first, axes[0].second);
}

void SwipeMover::SnapRotate(bool right)
{
    ToolchainHost* host = m_tool->GetHost();
    if (!HandSetting("SwipeToRotate") || ConfigManager::GetBoolVariable("demoMode") ||
        host->IsMirrorModeEnabled())
        return;
    Qe::VRWorldTransform& world = host->GetVRWorldTransform();
    const float a = world.GetRotation();
    const float turned = right ? a - kSnapTurn : a + kSnapTurn;
    const glm::vec3 p0 = world.GetTrackedWorldPosition();
    world.SetRotation(turned);
    const glm::vec3 p1 = world.GetTrackedWorldPosition();
    world.SetRotation(a);
    if (!FiniteVector(p0) || !FiniteVector(p1))
        return;
    // The turn pivots about the vertical through the head.
    world.AnimateRotationTo(turned);
    world.AnimateTo(world.GetTranslation() + (p0 - p1));
}

void SwipeMover::FlyForward(float seconds)
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller || !std::isfinite(seconds))
        return;
    m_flightRamp = m_flightRamp < kFlightRamp ? m_flightRamp + seconds : kFlightRamp;
    if (m_flightRamp >= kFlightRamp)
        m_flightRamp = kFlightRamp;
    const float factor = m_flightRamp * 0.5f;
    Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    const glm::vec3 column(PointingMatrix()[2]);
    const float length = glm::length(column);
    if (!(length > 0.0f))
        return;
    const glm::vec3 n = column / length;
    const float distance =
        std::max(0.0f, glm::distance(world.GetTrackedWorldPosition(),
                                     world.TransformPoint(controller->GetPosition())));
    const glm::vec3 next = world.GetTranslation() - n * (seconds * distance * factor);
    if (FiniteVector(next))
        world.SetTranslation(next);
}

void SwipeMover::DrawFlightLine(float seconds)
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    GeometryRenderer* renderer = m_tool->GetHost()->GetGeometryRenderer();
    if (!controller || !renderer)
        return;
    const glm::vec3 start =
        m_tool->GetHost()->GetVRWorldTransform().TransformPoint(controller->GetPosition());
    const glm::vec3 column(PointingMatrix()[2]);
    const float length = glm::length(column);
    if (!(length > 0.0f) || !FiniteVector(start))
        return;
    const glm::vec3 end = start - kFlightLine * column / length;
    DrawMarchingDashes(*renderer, start, end, 0.005f, glm::ivec4(0, 255, 0, 255), seconds * 10.0f,
                       true);
}

void SwipeMover::DrawMarchingDashes(GeometryRenderer& renderer, const glm::vec3& start,
                                    const glm::vec3& end, float width, const glm::ivec4& colour,
                                    float speed, bool fade)
{
    const float length = glm::distance(start, end);
    if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(speed))
        return;
    const glm::vec3 n = (end - start) / length;
    s_dashPhase += speed * 0.01f;
    if (s_dashPhase > kDash + kGap)
        s_dashPhase = 0.0f;
    // The alpha falls to 0 at the end; divided by the length it stays within 0-255.
    const auto vertex = [&](const glm::vec3& p)
    {
        const int alpha = fade ? int(255.0f * glm::distance(p, end) / length) : colour.a;
        renderer.AddVertex(p, width, glm::ivec4(colour.r, colour.g, colour.b, alpha));
    };
    if (s_dashPhase > kGap)
    {
        vertex(start);
        vertex(start + std::min(s_dashPhase - kGap, length) * n);
        renderer.EmitLines();
    }
    float along = s_dashPhase;
    for (int dash = 0; dash < kMaxDashes && along <= length; ++dash)
    {
        const float to = std::min(along + kDash, length);
        vertex(start + along * n);
        vertex(start + to * n);
        renderer.EmitLines();
        along += kDash + kGap;
    }
}

// Thumbstick.

bool ThumbstickMover::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t)
{
    TeleportComponent* teleport = Teleport();
    const bool aiming = teleport && teleport->IsAiming();
    if (Pressed(kGrip) || !(aiming || m_isFlying))
        return false;
    if (teleport)
        teleport->Cancel();
    m_isFlying = false;
    m_flightRamp = 0.0f;
    return true;
}

void ThumbstickMover::CancelMovement()
{
    if (TeleportComponent* teleport = Teleport())
        teleport->Cancel();
    m_waitForCentre = true;
    m_turnLeftPending = false;
    m_turnRightPending = false;
}

void ThumbstickMover::Update(float seconds)
{
    if (!m_tool->GetHost()->ShouldUseVirtualDisplay())
        return;
    TeleportComponent* teleport = Teleport();
    if (!m_tool->GetController())
    {
        if (teleport)
            teleport->Cancel();
        return;
    }
    const glm::vec2 stick = Stick();
    if (m_turnLeftPending || m_turnRightPending)
    {
        if (glm::length(stick) < kTurnTrigger)
        {
            SnapRotate(m_turnRightPending);
            m_turnLeftPending = false;
            m_turnRightPending = false;
        }
        return;
    }
    const bool up = PointsUp();
    const bool grip = Pressed(kGrip);
    const bool teleportOn = HandSetting("Teleport");
    const bool freeFly = HandSetting("FreeFly");
    const bool aiming = teleport && teleport->IsAiming();

    if ((grip || aiming) && freeFly && stick.y > kPush && up && !m_waitForCentre)
    {
        if (teleport)
            teleport->Cancel();
        m_isFlying = true;
    }
    else if (stick.y < kCentre)
    {
        m_isFlying = false;
        m_flightRamp = 0.0f;
    }
    if (m_isFlying)
    {
        DrawFlightLine(seconds);
        FlyForward(seconds);
        return;
    }
    if (grip && stick.y > kPush && !up)
    {
        if (teleportOn && !m_waitForCentre && teleport)
            teleport->Press();
        return;
    }
    if (stick.y < kCentre && teleportOn && teleport && teleport->IsAiming())
    {
        teleport->Unpress();
        return;
    }
    if (stick.x > kPush && !m_waitForCentre)
    {
        m_turnRightPending = true;
        if (teleport)
            teleport->Cancel();
    }
    else if (stick.x < -kPush && !m_waitForCentre)
    {
        m_turnLeftPending = true;
        if (teleport)
            teleport->Cancel();
    }
    else if (m_waitForCentre && std::abs(stick.x) < kCentre && std::abs(stick.y) < kCentre)
        m_waitForCentre = false;
}

// Touch pad.

bool TouchpadMover::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    TeleportComponent* teleport = Teleport();
    if (!teleport || !HandSetting("Teleport") || !Pressed(kGrip) || button != kTouchpad)
        return false;
    teleport->Press();
    return true;
}

bool TouchpadMover::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    m_isFlying = false;
    TeleportComponent* teleport = Teleport();
    if (!teleport || !teleport->IsAiming() || button != kTouchpad)
        return false;
    teleport->Unpress();
    return true;
}

bool TouchpadMover::OnButtonTouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t)
{
    m_touchStart = m_touchCurrent = Stick();
    m_swipeCancelled = false;
    return false;
}

bool TouchpadMover::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t)
{
    const int32_t radialView = m_tool->IsPrimary() ? 11 : 10;
    if (!m_tool->GetHost()->IsViewVisible(radialView) && !m_swipeCancelled &&
        m_touchTime > kSwipeMinSeconds && m_touchTime < kSwipeMaxSeconds)
    {
        m_tapHand = m_tool->IsPrimary();
        const glm::vec2 d = m_touchCurrent - m_touchStart;
        const float length = glm::length(d);
        if (length > kSwipeLength && std::abs(d.x / length) > kSwipeStraightness)
            SnapRotate(d.x > 0.0f);
    }
    m_touchTime = 0.0f;
    m_touchStart = glm::vec2(0.0f);
    return false;
}

void TouchpadMover::Update(float seconds)
{
    TeleportComponent* teleport = Teleport();
    const bool padPressed = Pressed(kTouchpad);
    if (teleport && teleport->IsAiming() && !padPressed)
        teleport->Cancel();
    if (!padPressed)
        m_isFlying = false;
    if (!m_tool->GetHost()->ShouldUseVirtualDisplay())
    {
        m_touchTime = 0.0f;
        m_touchStart = glm::vec2(0.0f);
        return;
    }
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller)
        return;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    const int32_t pad = size_t(kTouchpad) < states.size() ? states[size_t(kTouchpad)] : 0;
    if (pad == Qe::VR::IController::kTouched)
    {
        m_touchTime += seconds;
        m_touchCurrent = Stick();
    }
    else if ((pad & Qe::VR::IController::kPressed) != 0)
        m_touchTime = kSwipeMaxSeconds;
    // Either hand may start a flight from its own aim, with its own free-flight setting.
    if (teleport && teleport->IsAiming() && PointsUp() && HandSetting("FreeFly") && !m_isFlying)
    {
        teleport->Cancel();
        m_isFlying = true;
        m_tapHand = m_tool->IsPrimary();
    }
    if (m_isFlying && m_tapHand == m_tool->IsPrimary())
    {
        FlyForward(seconds);
        DrawFlightLine(seconds);
    }
    else
        m_flightRamp = 0.0f;
}
