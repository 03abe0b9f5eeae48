#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/ScreenBufferSizes.h"

#include <glm/glm.hpp>

class ViewManipulatorServices;

// Lets a desktop user point into the VR scene mirrored on the monitor: every mouse
// move becomes a ray from the position of the eye whose image is under the cursor
// through the cursor's point on that eye's image plane. The application hands the
// ray to the virtual display as if it came from a hand controller; while a button
// is held and a headset mode with the virtual display is on, the ray is drawn as a
// thin laser. Core owns the one instance. Window thread.
class VE_API MonitorLaser
{
public:
    explicit MonitorLaser(ViewManipulatorServices* core) : m_core(core) {}

    const glm::vec3& GetOrigin() const { return m_origin; }
    const glm::vec3& GetDirection() const { return m_direction; }
    // Set while a mouse button is held.
    void SetActive(bool active) { m_active = active; }
    bool GetActive() const { return m_active; }

    // Each eye's camera, stored before that eye is drawn.
    void SetLeftEyePosition(const glm::vec3& position) { m_leftEyePosition = position; }
    void SetRightEyePosition(const glm::vec3& position) { m_rightEyePosition = position; }
    void SetLeftEyeProjection(const glm::mat4& projection) { m_leftProjection = projection; }
    void SetRightEyeProjection(const glm::mat4& projection) { m_rightProjection = projection; }
    void SetLeftEyeView(const glm::mat4& view) { m_leftView = view; }
    void SetRightEyeView(const glm::mat4& view) { m_rightView = view; }

    // The cursor in aspect units: ((2x - W) / H, 1 - 2y / H) for window pixels x, y.
    void OnMouseMove(const glm::vec2& cursor, const Qe::ScreenBufferSizes& sizes);
    // Draws the laser (once per application update) when it should show.
    void Update();

    // The eye whose image holds the normalised point (u, v), with the point moved
    // into that eye's image: side-by-side mirrors split the window, the virtual
    // display halves v, and the lens-warped mirror (selector state 2) is unwarped.
    void MapToEye(float& u, float& v, bool& rightEye) const;

private:
    glm::vec3 m_origin{0.0f};
    glm::vec3 m_direction{0.0f};
    glm::ivec3 m_color{0, 225, 255};
    glm::vec3 m_leftEyePosition{0.0f};
    glm::vec3 m_rightEyePosition{0.0f};
    glm::mat4 m_leftProjection{1.0f};
    glm::mat4 m_rightProjection{1.0f};
    glm::mat4 m_leftView{1.0f};
    glm::mat4 m_rightView{1.0f};
    float m_size = 0.002f;
    bool m_active = false;
    ViewManipulatorServices* m_core;
};
