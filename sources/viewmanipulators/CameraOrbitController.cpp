#include "viewmanipulators/CameraOrbitController.h"

#include "foundation/meshset/MeshSet.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "inputmanager/InputCode.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qescene/Camera.h"
#include "viewmanipulators/ViewManipulatorServices.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace Qe
{
void CameraOrbitController::SetDisabled(bool disabled)
{
    m_disabled = disabled;
    if (disabled)
        m_cutPlaneMode = false;
}

void CameraOrbitController::OnEvent(const BasicEvents::OnKeyEvent& event)
{
    VoxelProject* project = m_core ? m_core->GetCurrentProject() : nullptr;
    if (!project)
    {
        m_cutPlaneMode = false;
        return;
    }
    if (m_disabled)
        return;
    if (event.action != InputAction_Press && event.action != InputAction_Release)
        return;
    if (event.code == InputCode_LeftShift)
        m_cutPlaneMode = event.action == InputAction_Press;
    if (event.code == InputCode_Space && event.action == InputAction_Press && m_cutPlaneMode)
    {
        m_cutPlaneNormal = -m_cutPlaneNormal;
        m_cutPlaneOffset = -m_cutPlaneOffset;
    }
}

void CameraOrbitController::OnEvent(const BasicEvents::OnScrollEvent& event)
{
    if (m_disabled || (m_menuOpen && !m_dragging))
        return;
    m_scrollAccumulator += event.delta;
    if (std::fabs(m_scrollAccumulator) < 1.0f)
        return;
    m_scrollAccumulator = 0.0f;
    if (m_cutPlaneMode)
    {
        m_cutPlaneOffset += event.delta > 0.0f ? 0.02f : -0.02f;
        m_cutPlaneOffset = std::clamp(m_cutPlaneOffset, -1.0f, 1.0f);
    }
    else
    {
        m_zoomRequested = true;
        m_zoomIn = event.delta > 0.0f;
    }
}

void CameraOrbitController::OnEvent(const BasicEvents::OnMouseButtonEvent& event)
{
    if (m_disabled || !m_core || !m_core->GetCurrentProject())
    {
        m_dragging = false;
        return;
    }
    if (event.button != InputCode_MouseMiddle)
        return;
    if (event.action == InputAction_Press)
    {
        m_dragging = true;
    }
    else if (event.action == InputAction_Release)
    {
        m_dragging = false;
        m_hasPrevious = false;
        if (m_camera)
            m_camera->SetKeepTarget(false);
    }
}

glm::vec4 CameraOrbitController::TrackballPoint(float x, float y, int width, int height)
{
    const float w = float(std::max(width, 1));
    const float h = float(std::max(height, 1));
    float px = 2.0f * x / w - 1.0f;
    float py = 2.0f * (h - y) / h - 1.0f;
    if (w < h)
        py *= h / w;
    else
        px *= w / h;
    px = std::clamp(px, -1.0f, 1.0f);
    py = std::clamp(py, -1.0f, 1.0f);
    const float r = px * px + py * py;
    float pz = 0.0f;
    if (r > 1.0f)
    {
        const float length = std::sqrt(r);
        px /= length;
        py /= length;
    }
    else
    {
        pz = -std::sqrt(1.0f - r);
    }
    return glm::vec4(px, py, pz, 1.0f);
}

void CameraOrbitController::OnEvent(const BasicEvents::OnMouseMoveEvent& event)
{
    if (!m_dragging || m_disabled || !m_core)
        return;
    VoxelProject* project = m_core->GetCurrentProject();
    if (!project)
        return;
    const glm::vec4 point = TrackballPoint(event.x, event.y, event.width, event.height);
    if (!m_hasPrevious)
    {
        m_hasPrevious = true;
        m_previousPoint = point;
        return;
    }
    ITransformation* frame = project->GetTransformation();
    if (!frame) // a project that was never initialised has no placement
        return;
    const glm::mat4 rotation =
        ComputeArcballRotation(m_previousPoint, point, frame->GetCorrectedTransform());
    if (m_cutPlaneMode)
    {
        m_cutPlaneNormal = glm::vec3(rotation * glm::vec4(m_cutPlaneNormal, 1.0f));
    }
    else
    {
        frame->Rotate(rotation);
        project->SetIsTransformationDirty(true);
    }
    m_previousPoint = point;
}

glm::mat4 CameraOrbitController::ComputeArcballRotation(const glm::vec4& previous,
                                                        const glm::vec4& current,
                                                        const glm::mat4& model) const
{
    if (!m_camera)
        return glm::mat4(1.0f);
    const glm::mat4 inverseProjection = glm::inverse(m_camera->GetProjectionMatrix());
    glm::vec4 p0 = inverseProjection * previous;
    glm::vec4 p1 = inverseProjection * current;
    p0 /= p0.w;
    p1 /= p1.w;
    const glm::mat4 toModel = glm::inverse(m_camera->GetViewProjectionMatrix() * model);
    const glm::vec3 a = glm::normalize(glm::vec3(toModel * glm::vec4(glm::vec3(p0), 0.0f)));
    const glm::vec3 b = glm::normalize(glm::vec3(toModel * glm::vec4(glm::vec3(p1), 0.0f)));
    if (a == b)
        return glm::mat4(1.0f);
    const glm::vec3 axis = glm::cross(b, a);
    if (glm::length(axis) == 0.0f)
        return glm::mat4(1.0f);
    return glm::rotate(glm::mat4(1.0f), std::acos(std::min(1.0f, glm::dot(a, b))), axis);
}

void CameraOrbitController::Update()
{
    VoxelProject* project = m_core ? m_core->GetCurrentProject() : nullptr;
    if (!project || !project->GetTransformation())
        return;
    if (m_cutPlaneMode)
        UpdateCutPlane();
    if (m_zoomRequested)
    {
        ITransformation* frame = project->GetTransformation();
        frame->SetScale(frame->GetScale() * (m_zoomIn ? 1.02f : 0.98f));
        m_zoomRequested = false;
        project->SetIsTransformationDirty(true);
    }
}

void CameraOrbitController::UpdateCutPlane()
{
    VoxelProject* project = m_core->GetCurrentProject();
    ITransformation* frame = project->GetTransformation();
    if (!project->HasOnScreenCutPlaneConfig())
    {
        glm::vec3 minCorner, maxCorner;
        frame->GetBoundingBox(minCorner, maxCorner);
        glm::vec3 extent = maxCorner;
        if (extent == glm::vec3(0.0f))
        {
            glm::vec3 meshMin(0.0f), meshMax(0.0f);
            if (auto meshes = project->GetMeshSetPtr())
            {
                meshMin = meshes->GetBoundingBox().min;
                meshMax = meshes->GetBoundingBox().max;
            }
            extent = glm::length(meshMin) > glm::length(meshMax) ? meshMin : meshMax;
        }
        m_cutPlaneScale = std::max(extent.x, std::max(extent.y, extent.z)) * 1.733f;
        m_cutPlaneNormal = glm::vec3(-1.0f, 0.0f, 0.0f);
        m_cutPlaneOffset = 0.6f;
        project->SetHasOnScreenCutPlaneConfig(true);
    }
    const float d = -m_cutPlaneOffset * m_cutPlaneScale;
    const glm::vec3 centre =
        glm::vec3(frame->GetCorrectedTransform() * glm::vec4(m_cutPlaneNormal * d, 1.0f));
    const glm::vec3 tip =
        centre - 0.15f * glm::vec3(frame->GetParentMatrix() * frame->GetRotation() *
                                   glm::vec4(m_cutPlaneNormal, 1.0f));

    if (GeometryRenderer* renderer = m_core->GetGeometryRenderer())
    {
        const glm::ivec4 stick(38, 77, 94, 255);
        renderer->AddVertex(centre, 0.001f, stick);
        renderer->AddVertex(tip, 0.05f, stick);
        renderer->EmitCylinders();
        renderer->AddVertex(tip, 0.05f, glm::ivec4(76, 157, 189, 255));
        renderer->EmitSWCSpheres();
    }
    project->SetCutPlaneObject(glm::vec4(m_cutPlaneNormal, m_cutPlaneOffset * m_cutPlaneScale),
                               true);
    if (OctreeDriver* octree = project->GetOctree())
    {
        std::vector<glm::vec4> planes = octree->GetCutPlaneList();
        if (MultiplayerClient* client = m_core->GetMultiplayerClient())
            client->UpdateCutplanes(planes);
    }
}
} // namespace Qe
