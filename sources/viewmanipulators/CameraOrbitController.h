#pragma once
#include "common/VeApi.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <glm/glm.hpp>

class ViewManipulatorServices;
namespace Qe
{
class Camera;

// Turns the current project with the mouse on the desktop: dragging with the middle
// button turns it like a trackball, the wheel zooms by scaling it, and while Left
// Shift is held the same gestures place an on-screen cut plane through it. The
// application ticks it every frame after the project's own update. Window thread.
class VE_API CameraOrbitController : public EventReceiver<BasicEvents::OnKeyEvent>,
                                     public EventReceiver<BasicEvents::OnScrollEvent>,
                                     public EventReceiver<BasicEvents::OnMouseButtonEvent>,
                                     public EventReceiver<BasicEvents::OnMouseMoveEvent>
{
public:
    explicit CameraOrbitController(Camera* camera) : m_camera(camera) {}
    ~CameraOrbitController() override = default;

    void SetCore(ViewManipulatorServices* core) { m_core = core; }
    // Disabling also leaves cut-plane mode.
    void SetDisabled(bool disabled);
    void SetMenuOpen(bool menuOpen) { m_menuOpen = menuOpen; }
    // Runs the cut-plane update in cut-plane mode and applies one pending zoom step.
    void Update();

    void OnEvent(const BasicEvents::OnKeyEvent& event) override;
    void OnEvent(const BasicEvents::OnScrollEvent& event) override;
    void OnEvent(const BasicEvents::OnMouseButtonEvent& event) override;
    void OnEvent(const BasicEvents::OnMouseMoveEvent& event) override;

    // The incremental rotation, in the project's model space, that carries the
    // trackball point `previous` to `current` (both in clip space, w = 1).
    glm::mat4 ComputeArcballRotation(const glm::vec4& previous, const glm::vec4& current,
                                     const glm::mat4& model) const;
    // The cursor (window pixels) as a point of the trackball sphere.
    static glm::vec4 TrackballPoint(float x, float y, int width, int height);

    bool IsDragging() const { return m_dragging; }
    bool IsCutPlaneMode() const { return m_cutPlaneMode; }
    bool IsZoomRequested() const { return m_zoomRequested; }
    bool IsZoomIn() const { return m_zoomIn; }
    const glm::vec3& GetCutPlaneNormal() const { return m_cutPlaneNormal; }
    float GetCutPlaneOffset() const { return m_cutPlaneOffset; }
    float GetCutPlaneScale() const { return m_cutPlaneScale; }

private:
    void UpdateCutPlane();

    ViewManipulatorServices* m_core = nullptr;
    Camera* m_camera;
    glm::vec4 m_previousPoint{0.0f, 0.0f, -1.0f, 1.0f};
    glm::vec3 m_cutPlaneNormal{-1.0f, 0.0f, 0.0f};
    bool m_dragging = false;
    bool m_hasPrevious = false;
    bool m_cutPlaneMode = false;
    bool m_zoomRequested = false;
    bool m_zoomIn = false;
    bool m_disabled = false;
    bool m_menuOpen = false;
    float m_scrollAccumulator = 0.0f;
    float m_cutPlaneScale = 1.0f;
    float m_cutPlaneOffset = 0.6f;
};
} // namespace Qe
