// What the cut-plane logic draws each frame: the blade, the outlines of the slots and the
// slice's name; and the pose of the raw-data patch.
#include "configsettings/ConfigManager.h"
#include "foundation/cutplanemanager/CutPlaneManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "projectfileio/Project.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/cutplanetool/CutPlane.h"
#include "toolchain/tools/cutplanetool/CutPlaneGeometry.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
constexpr float kBladeDegrees = 0.017453292f;
constexpr float kBladeSide = 0.15f;
constexpr float kDashWorldLength = 0.05f;
constexpr float kOutlineWidth = 0.003f;

glm::vec3 RotatedX(const glm::vec3& v, float degrees)
{
    return glm::vec3(glm::rotate(glm::mat4(1.0f), degrees * kBladeDegrees, glm::vec3(1, 0, 0)) *
                     glm::vec4(v, 0.0f));
}
} // namespace

void CutPlane::DrawBlades(float angleOffset, const glm::mat4& c, const glm::vec3& p, bool right)
{
    ToolchainHost* host = m_tool->GetHost();
    const bool capturing = host->IsCapturingKeyFrames() || host->IsCapturingPreview();
    if (capturing && host->GetNarrationState() != 2)
        return;
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    if (!renderer)
        return;
    const glm::vec3 c0(c[0]);
    const glm::vec3 c2(c[2]);
    const glm::vec3 c3(c[3]);
    const float side = right ? -kBladeSide : kBladeSide;
    const glm::vec3 a = p - kTipOffset * c2 + side * c0 + c3;
    const glm::vec3 b =
        a + glm::vec3(c * glm::vec4(RotatedX({0.0f, 0.0f, -0.15f}, angleOffset), 1));
    const glm::vec3 d =
        a + glm::vec3(c * glm::vec4(RotatedX({-side, 0.0f, -0.15f}, angleOffset), 1));
    const Qe::VRWorldTransform& world = host->GetVRWorldTransform();
    for (const glm::vec3& corner : {b, d, a})
        renderer->AddVertex(world.TransformPoint(corner), 0.0f, glm::ivec4(0));
    renderer->SetBillboardTexture(TextureManager::Instance().GetTexture("CutplaneBlades.pvr", true),
                                  glm::ivec2(1), glm::ivec2(0));
    renderer->EmitAlphaBillboards(false);
}

void CutPlane::DrawCutOutline(int slot)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    GeometryRenderer* renderer = project ? project->GetGrFront() : nullptr;
    if (!transformation || !octree || !renderer || slot < 0 || slot >= kSlots)
        return;
    const std::vector<glm::vec4> planes = octree->GetCutPlaneList();
    if (size_t(slot) >= planes.size())
        return;
    const glm::vec4 plane = planes[size_t(slot)];
    // A plane that came from outside (the store, a peer) and is not one draws nothing.
    if (!IsUsablePlane(plane))
        return;
    glm::vec3 min(0.0f);
    glm::vec3 max(0.0f);
    transformation->GetBoundingBox(min, max);
    CutPlaneManager* colours = project->GetCutPlaneManager();
    const glm::ivec4 colour = colours ? glm::ivec4(colours->GetColor(slot)) : glm::ivec4(255);
    const float dash = transformation->RoomLengthToLocal(kDashWorldLength);
    EmitDashedOutline(*renderer, m_tool->GetHost()->GetUserGeometrySync(), plane, min, max,
                      m_snapToAxis, dash, colour);
}

void CutPlane::EmitDashedOutline(GeometryRenderer& renderer, UserGeometrySync* sync,
                                 const glm::vec4& plane, const glm::vec3& min, const glm::vec3& max,
                                 bool snapped, float dash, const glm::ivec4& colour)
{
    if (!(dash > 0.0f) || !std::isfinite(dash))
        return;
    std::vector<glm::vec3> points = IntersectBoxWithPlane(plane, min, max);
    if (points.empty() && snapped)
        points = NearestBoxCorners(plane, min, max);
    OrderOutline(points, glm::vec3(plane));
    for (size_t i = 0; i < points.size(); ++i)
    {
        const glm::vec3 from = points[i];
        const glm::vec3 to = points[(i + 1) % points.size()];
        const float length = glm::distance(from, to);
        if (length <= 0.0f)
            continue;
        const glm::vec3 u = (to - from) / length;
        for (float v = 0.0f; v < length; v += 2.0f * dash)
        {
            renderer.AddVertex(from + u * v, kOutlineWidth, colour);
            renderer.AddVertex(from + u * std::min(v + dash, length), kOutlineWidth, colour);
            if (sync)
                sync->SyncLines();
            renderer.EmitLines();
        }
    }
}

void CutPlane::DrawSliceLabel()
{
    ToolchainHost* host = m_tool->GetHost();
    auto* services = ToolServicesOf<AnnotationToolServices>(host);
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    glm::vec3 normal(0.0f);
    if (!transformation || !renderer || !controller ||
        !ProjectNormal(*transformation, true, normal))
        return;
    const glm::vec3 tip = transformation->WorldToLocal(m_tip);
    const ProjectIO::Project file = project->GetProjectFile();
    const std::string text = SliceText(
        SliceAt(tip, normal, file.GetProjectDimensionsInUnitVoxels(), file.GetVoxelSize()));
    TextEngine& engine = TextEngine::Instance();
    const int32_t style = engine.GetFontStyle("ScaleBar");
    const glm::ivec2 size = engine.MeasureText(text, style);
    const Qe::TexturePtr texture =
        host->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f), style, size);
    if (!texture)
        return;
    const glm::mat4& m = controller->GetOrientation();
    const glm::vec3 position = GetTip(controller) + 0.0825f * glm::normalize(glm::vec3(m[2])) -
                               0.075f * glm::normalize(glm::vec3(m[0]));
    renderer->AddVertex(position, 0.0015f, glm::ivec4(255));
    renderer->SetBillboardTexture(texture, size, size / 2);
    renderer->EmitBillboards();
}

glm::mat4 CutPlane::ComputePatchPose(const glm::mat4& bladeMatrix) const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    if (!transformation)
        return glm::mat4(1.0f);
    const glm::mat4 inverse = transformation->GetInverseTransform();
    if (!m_snapToAxis)
        return inverse * (m_tool->GetHost()->GetVRWorldTransform().GetMatrix() * bladeMatrix);
    glm::vec3 normal(0.0f);
    glm::vec3 axis(0.0f, 1.0f, 0.0f);
    if (ProjectNormal(*transformation, false, normal))
        axis = NearestAxis(normal);
    glm::mat4 r(1.0f);
    if (std::fabs(axis.z) == 1.0f)
    {
        r[1] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
        r[2] = glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
    }
    else if (std::fabs(axis.x) == 1.0f)
    {
        r[0] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
        r[1] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);
    }
    return r * inverse * transformation->GetRotation();
}
