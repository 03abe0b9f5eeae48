#include "toolchain/tools/meshreviewtool/MeshReviewToolLogic.h"

#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshreviewpointmanager/MeshReviewPointManager.h"
#include "foundation/meshset/MeshSet.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "menustates/MenuStateMachine.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/LinePointerComponent.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/meshreviewtool/MeshReviewToolScene.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/AxisCross.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Held as a string: the label cache is looked up with it every frame outside review mode.
const std::string kEnableText = "Please enable Mesh Review to use this tool";
constexpr float kPaintPulse = 1.0f;

bool Finite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p)
{
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

bool TriggerPressed(const Qe::VR::IControllerPtr& controller)
{
    const std::vector<int32_t>& states = controller->GetButtonStates();
    const size_t trigger = size_t(Qe::VR::IController::Trigger);
    return trigger < states.size() && (states[trigger] & Qe::VR::IController::kPressed) != 0;
}
} // namespace

MeshReviewToolLogic::~MeshReviewToolLogic() = default;

VoxelProject* MeshReviewToolLogic::ReviewProject() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    const std::shared_ptr<MeshSet> set = project ? project->GetMeshSetPtr() : nullptr;
    return set && set->GetMeshReviewMode() && project->GetMeshReviewPointManager() ? project
                                                                                   : nullptr;
}

MeshReviewToolScene* MeshReviewToolLogic::Scene() const
{
    return dynamic_cast<MeshReviewToolScene*>(GetScene());
}

int MeshReviewToolLogic::ColorIndex() const
{
    const MeshReviewToolScene* scene = Scene();
    return scene ? scene->GetColorIndex() : 0;
}

glm::vec3 MeshReviewToolLogic::TipInSet(const MeshSet& set) const
{
    return Apply(glm::inverse(set.GetSetMatrix()), GetTip(m_tool->GetController()));
}

void MeshReviewToolLogic::ReadParameters(const pugi::xml_node&)
{
    m_isLaserMode = false;
    LoadIcons({{&m_checkMarkIcon, "checkMark.pvr"},
               {&m_badIcon, "x.pvr"},
               {&m_skipIcon, "skip.pvr"},
               {&m_undoIcon, "Transformation_ResetMesh.pvr"}});
    auto* radial = m_tool->Find<RadialMenuComponent>();
    if (!radial)
        return;
    SetSelectButton(*radial, RadialRight, "Good", m_checkMarkIcon, [this] { Grade(1); });
    SetSelectButton(*radial, RadialLeft, "Bad", m_badIcon, [this] { Grade(2); });
    SetSelectButton(*radial, RadialUp, "Skip", m_skipIcon, [this] { Skip(); });
    SetSelectButton(*radial, RadialDown, "Undo", m_undoIcon, [this] { Undo(); });
}

bool MeshReviewToolLogic::IsDisabled()
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    if (!project)
        return false;
    const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
    const MeshManager* manager = project->GetMeshManager();
    const bool none = !set || (!set->HasMeshes() && set->GetPendingMeshNames().empty());
    return none && !(manager && manager->HasPendingTasks());
}

void MeshReviewToolLogic::Grade(int grade)
{
    VoxelProject* project = ReviewProject();
    if (!project)
        return;
    MeshSet& set = *project->GetMeshSetPtr();
    if (grade != 0)
        set.SetReviewedTagGrade(grade);
    set.NextReviewedTag();
    SendReviewUpdate();
    project->GetMeshReviewPointManager()->SetIsDirty(true);
}

void MeshReviewToolLogic::Skip()
{
    Grade(0);
}

void MeshReviewToolLogic::Undo()
{
    VoxelProject* project = ReviewProject();
    if (!project)
        return;
    if (const std::shared_ptr<MeshTag> tag = project->GetMeshSetPtr()->GetReviewedTag())
        project->GetMeshReviewPointManager()->Undo(tag);
}

void MeshReviewToolLogic::SendReviewUpdate() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    Qe::EventManager* events = menus ? menus->GetEventManager() : nullptr;
    if (!events)
        return;
    Qe::BasicEvents::GUIAction action;
    action.action = "meshReview_update";
    action.valueA = -999.9f;
    action.ongoing = false;
    events->Dispatch(action, 1);
}

bool MeshReviewToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                        int32_t button)
{
    VoxelProject* project = ReviewProject();
    if (!project || button != Qe::VR::IController::Trigger)
        return false;
    // The press point is taken in the mesh set's space, where the painted points are compared.
    m_lastPoint = TipInSet(*project->GetMeshSetPtr());
    m_isTriggerHeld = true;
    return true;
}

bool MeshReviewToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                          int32_t button)
{
    VoxelProject* project = ReviewProject();
    if (!project || button != Qe::VR::IController::Trigger)
        return false;
    Release(*project);
    return true;
}

void MeshReviewToolLogic::Release(VoxelProject& project)
{
    MeshSet& set = *project.GetMeshSetPtr();
    MeshReviewPointManager& points = *project.GetMeshReviewPointManager();
    const glm::mat4 m = set.GetSetMatrix();
    const glm::vec3 target = m_isLaserMode ? m_laserHit : TipInSet(set);
    const glm::vec3 world = m_isLaserMode ? Apply(m, m_laserHit) : GetTip(m_tool->GetController());
    m_isTriggerHeld = false;
    const std::shared_ptr<MeshTag> tag = set.GetReviewedTag();
    if (!tag)
        return;
    points.EndStroke(tag);
    if (ColorIndex() != MeshReviewToolScene::kEraser ||
        (m_isLaserMode && m_laserHit == glm::vec3(0.0f)))
        return;
    const MeshReviewPoint nearest = points.GetClosestPoint(target);
    if (nearest.id >= 0 && glm::distance(Apply(m, nearest.position), world) <= kEraseRadius)
    {
        points.DeletePoint(nearest);
        points.RemovePoint(nearest, tag);
    }
}

void MeshReviewToolLogic::ShowEnableText() const
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!renderer || !controller)
        return;
    const glm::ivec2 size(250, 20);
    const Qe::TexturePtr texture =
        host->GetLabelTexture(kEnableText, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f),
                              TextEngine::Instance().GetFontStyle("ScaleBar"), size);
    if (!texture)
        return;
    renderer->AddVertex(GetTip(controller), 0.0012f, glm::ivec4(255));
    renderer->SetBillboardTexture(texture, size, size / 2);
    renderer->EmitBillboards();
}

void MeshReviewToolLogic::CastLaser(VoxelProject& project, MeshSet& set, bool gate, int color)
{
    m_laserHit = glm::vec3(0.0f);
    ToolchainHost* host = m_tool->GetHost();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (gate || !controller)
        return;
    // A hit on the menus is a distance above 0; a miss never counts as pointing at them.
    if (host->IsMenuOpen() && host->GetDisplayIntersection(controller, true).distance > 0.0f)
        return;
    const Qe::VRWorldTransform& world = host->GetVRWorldTransform();
    const glm::vec3 origin = world.TransformPoint(controller->GetTipPosition());
    const glm::mat4 r = world.GetRotationMatrix() * controller->GetPointerMatrix();
    const glm::vec3 direction = -glm::vec3(r[2]);
    if (!Finite(origin) || !Finite(direction))
        return;
    const auto [distance, mesh] = set.FindNearestMesh(origin, direction);
    MeshReviewPointManager& points = *project.GetMeshReviewPointManager();
    if (LinePointerComponent* pointer = GetLinePointer())
        pointer->DrawRay(controller, std::min(distance, kRayCap), 0.002f,
                         points.GetColorByID(color), true);
    if (mesh)
    {
        const glm::vec3 hit =
            Apply(glm::inverse(set.GetSetMatrix()), origin + distance * direction);
        if (Finite(hit))
            m_laserHit = hit;
    }
}

void MeshReviewToolLogic::DrawCursor(VoxelProject& project, MeshSet& set, bool gate, int color)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    // While a movie captures, no cursor shows.
    if (!renderer || !controller || gate)
        return;
    const glm::mat4 m = set.GetSetMatrix();
    MeshReviewPointManager& points = *project.GetMeshReviewPointManager();
    const glm::vec3 reference = m_isLaserMode ? Apply(m, m_laserHit) : GetTip(controller);
    if (m_isLaserMode && m_laserHit == glm::vec3(0.0f))
        return;
    if (color == MeshReviewToolScene::kEraser)
    {
        const glm::ivec4 red(255, 0, 0, 255);
        DrawAxisCross(renderer, host->GetUserGeometrySync(), reference, 0.01f, 0.001f, red);
        const MeshReviewPoint nearest = points.GetClosestPoint(Apply(glm::inverse(m), reference));
        if (nearest.id >= 0)
        {
            const glm::vec3 at = Apply(m, nearest.position);
            if (glm::distance(at, reference) <= kEraseRadius)
                DrawAxisCross(renderer, host->GetUserGeometrySync(), at, 0.01f, 0.001f, red);
        }
        return;
    }
    renderer->AddVertex(reference, points.GetPointRadius(),
                        glm::ivec4(points.GetColorByID(color), 255));
    if (UserGeometrySync* sync = host->GetUserGeometrySync())
        sync->SyncPoints();
    renderer->EmitPoints();
}

void MeshReviewToolLogic::Update(float)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (!services || !services->GetCurrentProject())
        return;
    VoxelProject* project = ReviewProject();
    if (!project)
    {
        ShowEnableText();
        return;
    }
    MeshSet& set = *project->GetMeshSetPtr();
    const std::shared_ptr<MeshTag> tag = set.GetReviewedTag();
    if (!tag)
        return;
    ToolchainHost* host = m_tool->GetHost();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    const int color = ColorIndex();
    const bool gate = (host->IsCapturingKeyFrames() || host->IsCapturingPreview()) &&
                      host->GetNarrationState() != 2;
    if (m_isLaserMode)
        CastLaser(*project, set, gate, color);
    const MeshReviewToolScene* scene = Scene();
    if (m_isTriggerHeld && controller && (!scene || scene->GetAction() == 0))
    {
        const glm::vec3 p = m_isLaserMode ? m_laserHit : TipInSet(set);
        const ITransformation* t = project->GetTransformation();
        const float scale = t ? t->GetScale() : 1.0f;
        const bool hit = !m_isLaserMode || m_laserHit != glm::vec3(0.0f);
        if (color != MeshReviewToolScene::kEraser && hit && Finite(p) && scale > 0.0f &&
            glm::distance(p, m_lastPoint) > kMarkerStep / scale)
        {
            // The direction is the ray's in the set's space; markers at the tip have none.
            glm::vec3 direction(0.0f);
            if (m_isLaserMode)
            {
                const Qe::VRWorldTransform& world = host->GetVRWorldTransform();
                const glm::mat4 r = world.GetRotationMatrix() * controller->GetPointerMatrix();
                const glm::vec3 d = glm::mat3(glm::inverse(set.GetSetMatrix())) * -glm::vec3(r[2]);
                if (glm::length(d) > 0.0f && Finite(d))
                    direction = glm::normalize(d);
            }
            project->GetMeshReviewPointManager()->AddPoint(p, direction, color, tag);
            m_lastPoint = p;
            controller->TriggerHaptic(kPaintPulse, 0);
        }
    }
    DrawCursor(*project, set, gate, color);
    if (host->ShouldUseVirtualDisplay() && controller && !TriggerPressed(controller) &&
        m_isTriggerHeld)
        Release(*project);
}
