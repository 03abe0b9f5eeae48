#pragma once
#include "common/VeApi.h"
#include <glm/glm.hpp>

namespace Qe
{
// The engine's view camera: a pose (position, backward and up vectors, the target last
// aimed at), an off-axis perspective frustum given by four tangents and two clip
// distances, and the matrices built from them.
//
// Setters only store; the matrices change when UpdateProjectionMatrix or
// UpdateViewMatrix runs. The owner sets the frustum, the clip planes and a usable up
// vector (not parallel to the viewing direction) before the first update.
class VE_API Camera
{
public:
    Camera() = default;

    glm::vec3 GetPosition() const { return m_position; }
    glm::vec3 GetUp() const { return m_up; }
    // The viewing direction: the negated backward vector.
    glm::vec3 GetForward() const { return -m_backward; }
    glm::vec3 GetTarget() const { return m_target; }

    const glm::mat4& GetProjectionMatrix() const { return m_projection; }
    // The camera-to-world matrix (camera axes as columns, position as translation).
    const glm::mat4& GetViewMatrix() const { return m_cameraToWorld; }
    // World to camera, without projection: what renderers multiply by the projection.
    const glm::mat4& GetViewProjectionMatrix() const { return m_view; }
    // The two factors of the world-to-camera matrix: translation by minus the position,
    // then the transposed camera rotation.
    const glm::mat4& GetViewTranslation() const { return m_viewTranslation; }
    const glm::mat4& GetViewRotation() const { return m_viewRotation; }

    float GetAspect() const { return m_aspect; }
    void GetFrustumTangents(float& left, float& right, float& top, float& bottom) const;
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    float GetPixelsPerRadian() const { return m_pixelsPerRadian; }
    bool IsKeepTarget() const { return m_keepTarget; }
    bool IsPanoramicCapture() const { return m_panoramicCapture; }

    // Symmetric frustum from a vertical field of view in degrees; returns the horizontal
    // tangent (tan(fov/2) x aspect).
    float SetPerspective(float fovDegrees, float aspect);
    // Positive extents at distance 1; the aspect follows from them.
    void SetFrustumTangents(float left, float right, float top, float bottom);
    void SetClipPlanes(float nearDistance, float farDistance);
    // A projection made elsewhere (a headset's eye); the next UpdateProjectionMatrix
    // replaces it.
    void SetProjectionMatrix(const glm::mat4& projection);
    // A world-to-camera matrix made elsewhere (a slice's frame, which may scale); the
    // position follows from it. The next UpdateViewMatrix replaces it.
    void SetViewMatrix(const glm::mat4& worldToCamera);
    void SetUp(const glm::vec3& up);
    void LookAt(const glm::vec3& target);
    // Aims along direction; the target is position + direction at its own length.
    void SetDirection(const glm::vec3& direction);
    // With keep-target set, the camera turns to keep facing the stored target.
    void SetPosition(const glm::vec3& position);
    void SetKeepTarget(bool keepTarget) { m_keepTarget = keepTarget; }
    void SetPixelsPerRadian(float pixelsPerRadian) { m_pixelsPerRadian = pixelsPerRadian; }
    void SetPanoramaRender(bool panorama) { m_panoramicCapture = panorama; }

    // Builds the projection from the tangents and clip distances, then the view matrices.
    void UpdateProjectionMatrix();
    // Builds the view matrices from position, backward and up.
    void UpdateViewMatrix();

private:
    float m_aspect = 0.0f;
    float m_left = 0.0f;
    float m_right = 0.0f;
    float m_top = 0.0f;
    float m_bottom = 0.0f;
    float m_near = 0.0f;
    float m_far = 0.0f;
    glm::vec3 m_up{0.0f, 0.0f, 0.0f};
    glm::vec3 m_backward{0.0f, -1.0f, 0.0f};
    glm::vec3 m_position{0.0f, 0.0f, 0.0f};
    glm::vec3 m_target{0.0f, 1.0f, 0.0f};
    glm::mat4 m_projection{1.0f};
    glm::mat4 m_cameraToWorld{1.0f};
    glm::mat4 m_view{1.0f};
    glm::mat4 m_viewTranslation{1.0f};
    glm::mat4 m_viewRotation{1.0f};
    bool m_keepTarget = false;
    float m_pixelsPerRadian = 0.0f;
    bool m_panoramicCapture = false;
};
} // namespace Qe
