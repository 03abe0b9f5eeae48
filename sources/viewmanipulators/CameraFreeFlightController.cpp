#include "viewmanipulators/CameraFreeFlightController.h"

#include "inputmanager/InputCode.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/VRWorldTransform.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <optional>

namespace Qe
{
namespace
{
// The heading of a direction about the vertical axis; none when it points straight
// up or down.
std::optional<float> Heading(const glm::vec3& direction)
{
    if (direction.x == 0.0f && direction.y == 0.0f)
        return std::nullopt;
    return std::atan2(direction.y, direction.x);
}

glm::vec3 RotateAbout(const glm::vec3& v, float angle, const glm::vec3& axis)
{
    return glm::vec3(glm::rotate(glm::mat4(1.0f), angle, axis) * glm::vec4(v, 0.0f));
}
} // namespace

void CameraFreeFlightController::SetBlocked(bool blocked)
{
    m_blocked = blocked;
    if (blocked)
    {
        for (bool& held : m_movement)
            held = false;
        m_mouseLook = false;
        m_middleHeld = false;
    }
}

void CameraFreeFlightController::OnEvent(const BasicEvents::OnMouseButtonEvent& event)
{
    if (m_blocked)
    {
        m_mouseLook = false;
        return;
    }
    const bool press = event.action == InputAction_Press;
    const bool release = event.action == InputAction_Release;
    if (event.button == InputCode_MouseRight && press)
        m_mouseLook = !m_middleHeld;
    else if (event.button == InputCode_MouseMiddle && press)
    {
        m_mouseLook = false;
        m_middleHeld = true;
    }
    else if (event.button == InputCode_MouseRight && release)
        m_mouseLook = false;
    else if (event.button == InputCode_MouseMiddle && release)
        m_middleHeld = false;
}

void CameraFreeFlightController::OnEvent(const BasicEvents::OnMouseMoveEvent& event)
{
    if (m_mouseLook && m_camera && !m_blocked)
        Rotate((event.x - m_lastCursor.x) * m_mouseSensitivity,
               (event.y - m_lastCursor.y) * m_mouseSensitivity);
    m_lastCursor = glm::vec2(event.x, event.y);
}

void CameraFreeFlightController::OnEvent(const BasicEvents::OnKeyEvent& event)
{
    if (m_blocked)
        return;
    if (event.action != InputAction_Press && event.action != InputAction_Release)
        return;
    const bool held = event.action == InputAction_Press;
    switch (event.code)
    {
    case InputCode_W:
    case InputCode_Up:
        m_movement[Forward] = held;
        break;
    case InputCode_S:
    case InputCode_Down:
        m_movement[Backward] = held;
        break;
    case InputCode_A:
    case InputCode_Left:
        m_movement[Left] = held;
        break;
    case InputCode_D:
    case InputCode_Right:
        m_movement[Right] = held;
        break;
    case InputCode_Q:
    case 69: // sent only by the host
        m_movement[Up] = held;
        break;
    case InputCode_E:
    case 70: // sent only by the host
        m_movement[Down] = held;
        break;
    default:
        break;
    }
}

void CameraFreeFlightController::OnEvent(const BasicEvents::OnJoystickMoveEvent& event)
{
    auto deadZone = [](float value) { return std::fabs(value) <= 0.1f ? 0.0f : value; };
    m_joystick = glm::vec4(-deadZone(event.leftX), deadZone(event.leftY), deadZone(event.rightX),
                           -deadZone(event.rightY));
    // A dead-zone -0 reads as 0.
    m_joystick += glm::vec4(0.0f);
}

void CameraFreeFlightController::Rotate(float yaw, float pitch)
{
    if (!m_camera)
        return;
    const glm::vec3 up = m_camera->GetUp();
    const glm::vec3 forward = m_camera->GetForward();
    const std::optional<float> before = Heading(forward);
    const glm::vec3 f1 = RotateAbout(forward, -yaw, up);
    const glm::vec3 side = glm::cross(up, f1);
    glm::vec3 kept = f1;
    if (glm::length(side) > 0.0f)
    {
        const glm::vec3 f2 = RotateAbout(f1, pitch, side);
        if (glm::dot(glm::cross(up, f2), glm::cross(up, f1)) > 0.0f)
            kept = f2;
    }
    m_camera->SetDirection(kept);
    const std::optional<float> after = Heading(kept);
    if (before && after && m_worldTransform)
        m_worldTransform->SetRotation(m_worldTransform->GetRotation() + (*after - *before));
}

void CameraFreeFlightController::Update(float dt, bool endMouseLook)
{
    if (endMouseLook)
        m_mouseLook = false;
    if (!m_camera || !m_worldTransform)
        return;
    AdoptMovesBetweenFrames();
    const std::optional<float> before = Heading(m_camera->GetForward());
    if (!m_noFlight)
    {
        const glm::vec3 f = m_camera->GetForward();
        const glm::vec3 u = m_camera->GetUp();
        glm::vec3 sideways = glm::cross(u, f);
        if (glm::length(sideways) > 0.0f)
            sideways = glm::normalize(sideways);
        const float s = dt * m_speed;
        const float a = float(m_movement[Forward]) - float(m_movement[Backward]) + m_joystick.y;
        const float b = float(m_movement[Left]) - float(m_movement[Right]) + m_joystick.x;
        const float c = float(m_movement[Up]) - float(m_movement[Down]);
        m_worldTransform->SetTranslation(m_worldTransform->GetTranslation() + s * a * f +
                                         s * b * sideways + s * c * u);
        const float yaw = m_turnRate * m_joystick.z * dt;
        const float pitch = m_turnRate * m_joystick.w * dt;
        if (yaw != 0.0f || pitch != 0.0f)
            Rotate(yaw, pitch);
    }
    m_camera->SetPosition(m_worldTransform->GetAnchorWorldPosition());
    const std::optional<float> after = Heading(m_camera->GetForward());
    if (before && after)
        m_worldTransform->SetRotation(m_worldTransform->GetRotation() + (*after - *before));
}

void CameraFreeFlightController::NoteFrameEnd()
{
    if (!m_camera || !m_worldTransform)
        return;
    m_hasFrameEnd = true;
    m_frameEndPosition = m_camera->GetPosition();
    m_frameEndForward = m_camera->GetForward();
    m_frameEndTurn.reset();
    if (const std::optional<float> heading = Heading(m_frameEndForward))
        m_frameEndTurn = m_worldTransform->GetRotation() - *heading;
}

void CameraFreeFlightController::AdoptMovesBetweenFrames()
{
    if (!m_hasFrameEnd)
        return;
    m_hasFrameEnd = false;
    const glm::vec3 position = m_camera->GetPosition();
    const glm::vec3 forward = m_camera->GetForward();
    if (position == m_frameEndPosition && forward == m_frameEndForward)
        return;
    // Set from the heading rather than turned by its change: whoever turned the camera
    // and the world together (a key frame's view) is not turned twice.
    bool turned = false;
    if (const std::optional<float> heading = Heading(forward); heading && m_frameEndTurn)
    {
        const float wanted = *heading + *m_frameEndTurn;
        const float off = std::remainder(wanted - m_worldTransform->GetRotation(), 6.2831853f);
        if (std::fabs(off) > 1e-4f)
        {
            m_worldTransform->SetRotation(wanted);
            turned = true;
        }
    }
    // Whoever placed the world instead of the camera (a key frame's view) keeps its place.
    if (position == m_frameEndPosition && !turned)
        return;
    const glm::vec3 anchorOffset =
        m_worldTransform->GetAnchorWorldPosition() - m_worldTransform->GetTranslation();
    m_worldTransform->SetTranslation(position - anchorOffset);
}

void CameraFreeFlightController::SyncCameraToWorld()
{
    if (!m_camera || !m_worldTransform)
        return;
    const glm::mat4 m = m_worldTransform->GetMatrix();
    m_camera->SetPosition(m_worldTransform->GetAnchorWorldPosition());
    m_camera->SetUp(glm::vec3(m[1]));
    m_camera->SetDirection(-glm::vec3(m[2]));
    m_camera->UpdateViewMatrix();
}
} // namespace Qe
