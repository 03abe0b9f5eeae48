#pragma once
#include "common/VeApi.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <glm/glm.hpp>
#include <optional>

namespace Qe
{
class Camera;
class VRWorldTransform;

// Flies the viewer on the desktop: keys and the left stick move the translation of
// the room-to-world transform (never the camera itself), the camera then sits at the
// room anchor's world position; mouse-look (right button) and the right stick turn
// the camera, and the world transform's rotation follows the camera's change of
// heading. The application ticks it every frame. Window thread.
class VE_API CameraFreeFlightController : public EventReceiver<BasicEvents::OnMouseButtonEvent>,
                                          public EventReceiver<BasicEvents::OnMouseMoveEvent>,
                                          public EventReceiver<BasicEvents::OnKeyEvent>,
                                          public EventReceiver<BasicEvents::OnJoystickMoveEvent>
{
public:
    explicit CameraFreeFlightController(VRWorldTransform* worldTransform)
        : m_worldTransform(worldTransform)
    {
    }
    ~CameraFreeFlightController() override = default;

    void SetCamera(Camera* camera) { m_camera = camera; }
    // World units per second.
    void SetSpeed(float speed) { m_speed = speed; }
    float GetSpeed() const { return m_speed; }
    // Set by the application: no movement from keys or sticks.
    void SetNoFlight(bool noFlight) { m_noFlight = noFlight; }
    bool GetNoFlight() const { return m_noFlight; }
    // Input is ignored while the virtual display is in use; blocking drops the
    // movement, mouse-look and middle-button state.
    void SetBlocked(bool blocked);
    bool GetBlocked() const { return m_blocked; }

    // A camera that a host moved or turned between two frames stays where the host put it:
    // the world transform takes the camera's place and heading as its own, so that key
    // frames and the shared head record that view, before the frame's own moves apply.
    void Update(float dt, bool endMouseLook);
    // The end of a frame: what the camera shows now is the frame's own, and any change
    // found at the next Update came from outside the frame.
    void NoteFrameEnd();
    // Turns the camera by yaw about its up vector and pitch about its side, never
    // over the pole; the world rotation follows the change of heading.
    void Rotate(float yaw, float pitch);
    // Puts the camera at the room anchor, oriented by the world transform.
    void SyncCameraToWorld();

    void OnEvent(const BasicEvents::OnMouseButtonEvent& event) override;
    void OnEvent(const BasicEvents::OnMouseMoveEvent& event) override;
    void OnEvent(const BasicEvents::OnKeyEvent& event) override;
    void OnEvent(const BasicEvents::OnJoystickMoveEvent& event) override;

    bool IsMouseLook() const { return m_mouseLook; }
    // Left x (negated), left y, right x, right y (negated); 0 inside the dead zone.
    const glm::vec4& GetJoystickAxes() const { return m_joystick; }

private:
    void AdoptMovesBetweenFrames();

    enum Movement
    {
        Forward,
        Backward,
        Left,
        Right,
        Up,
        Down,
        MovementCount
    };

    float m_speed = 1.0f;
    bool m_movement[MovementCount] = {};
    bool m_mouseLook = false;
    bool m_middleHeld = false;
    glm::vec4 m_joystick{0.0f};
    float m_turnRate = 1.0f;
    float m_mouseSensitivity = 0.002f;
    glm::vec2 m_lastCursor{0.0f};
    Camera* m_camera = nullptr;
    bool m_noFlight = false;
    VRWorldTransform* m_worldTransform;
    bool m_blocked = false;
    bool m_hasFrameEnd = false;
    glm::vec3 m_frameEndPosition{0.0f};
    glm::vec3 m_frameEndForward{0.0f};
    // The world rotation less the camera's heading when the last frame ended.
    std::optional<float> m_frameEndTurn;
};
} // namespace Qe
