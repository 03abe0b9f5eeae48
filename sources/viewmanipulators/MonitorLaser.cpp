#include "viewmanipulators/MonitorLaser.h"

#include "foundation/voxels/octreedriver/MenuStackServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRModeServices.h"
#include "studio/DroneCamera.h"
#include "viewmanipulators/ViewManipulatorServices.h"

#include <cmath>

void MonitorLaser::OnMouseMove(const glm::vec2& cursor, const Qe::ScreenBufferSizes& sizes)
{
    if (sizes.m_framebufferWidth <= 0 || sizes.m_framebufferHeight <= 0)
        return;
    const float windowHeight = float(sizes.m_windowHeight);
    // The aspect units back to a point on the image, -1 to 1 across the framebuffer.
    float u = windowHeight * cursor.x / float(sizes.m_framebufferWidth);
    float v = (windowHeight * cursor.y - 1.0f) / float(sizes.m_framebufferHeight);
    bool rightEye = false;
    MapToEye(u, v, rightEye);

    const glm::mat4& projection = rightEye ? m_rightProjection : m_leftProjection;
    const glm::mat4& view = rightEye ? m_rightView : m_leftView;
    const glm::mat4 unproject = glm::inverse(projection * view);
    glm::vec4 farPoint = unproject * glm::vec4(u, v, 1.0f, 1.0f);
    glm::vec4 nearPoint = unproject * glm::vec4(u, v, -1.0f, 1.0f);
    farPoint /= farPoint.w;
    nearPoint /= nearPoint.w;
    m_origin = rightEye ? m_rightEyePosition : m_leftEyePosition;
    m_direction = glm::normalize(glm::vec3(farPoint) - glm::vec3(nearPoint));
}

void MonitorLaser::MapToEye(float& u, float& v, bool& rightEye) const
{
    rightEye = false;
    VRModeServices* selector = m_core ? m_core->GetVRSelector() : nullptr;
    if (!selector)
        return;
    const auto vr = selector->GetVR();
    if (vr && vr->GetMirrorBothEyes())
    {
        rightEye = u >= 0.0f;
        u = rightEye ? 2.0f * u - 1.0f : 2.0f * u + 1.0f;
    }
    else if (selector->ShouldUseVirtualDisplay())
    {
        v *= 0.5f;
    }
    else
    {
        rightEye = selector->GetCurrentState() == 4;
    }

    if (selector->GetCurrentState() == 2)
    {
        // Undo the lens warp of the mirrored eye image (not at its exact centre,
        // where the direction is undefined).
        const glm::vec2 centre = rightEye ? glm::vec2(-0.33f, 0.37f) : glm::vec2(0.33f, 0.37f);
        const glm::vec2 d = glm::vec2(u, v) - centre;
        const float r2 = glm::dot(d, d);
        if (r2 > 0.0f)
        {
            const float k = std::sqrt(r2) / (1.0f + 0.55f * r2 - 0.25f * r2 * r2);
            const glm::vec2 warped = centre + k * d / std::sqrt(r2);
            u = warped.x;
            v = warped.y;
        }
    }
}

void MonitorLaser::Update()
{
    const glm::vec3 start = m_origin + glm::vec3(0.0f, 0.0f, -0.1f) + 0.25f * m_direction;
    const glm::vec3 end = start + 100.0f * m_direction;
    if (!m_active || !m_core)
        return;
    VRModeServices* selector = m_core->GetVRSelector();
    MenuStackServices* menus = m_core->GetMenuStateMachine();
    DroneCamera* drone = m_core->GetDroneCamera();
    GeometryRenderer* renderer = m_core->GetGeometryRenderer();
    if (!selector || !renderer)
        return;
    const int state = selector->GetCurrentState();
    if (state != 2 && state != 3)
        return;
    if ((menus && menus->IsMenuOpen()) || (drone && drone->GetIsDroneEnabled()))
        return;
    const glm::ivec4 rgba(m_color, 255);
    renderer->AddVertex(start, 2.0f * m_size, rgba);
    renderer->EmitPoints();
    renderer->AddVertex(start, m_size, rgba);
    renderer->AddVertex(end, m_size, rgba);
    renderer->EmitCylinders();
}
