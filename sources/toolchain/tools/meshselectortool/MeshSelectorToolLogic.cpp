#include "toolchain/tools/meshselectortool/MeshSelectorToolLogic.h"

#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/LinePointerComponent.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/meshselectortool/MeshMover.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
const glm::ivec3 kRayColor(232, 156, 56);
constexpr float kPressPulse = 1.0f;
constexpr float kLabelVertexSize = 0.0003f;

bool TriggerHeld(const Qe::VR::IControllerPtr& controller)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    const size_t trigger = size_t(Qe::VR::IController::Trigger);
    return trigger < states.size() && (states[trigger] & Qe::VR::IController::kPressed) != 0;
}

bool Finite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

MeshSelectorToolLogic::MeshSelectorToolLogic(Tool* tool) : ToolchainComponent(tool)
{
    if (OpenGL::Get().IsLoaded())
        m_labelBackground = TextureManager::Instance().GetTexture("citationBackground.pvr", false);
}

MeshSelectorToolLogic::~MeshSelectorToolLogic() = default;

int MeshSelectorToolLogic::HandIndex() const
{
    return m_tool->IsPrimary() ? 0 : 1;
}

VoxelProject* MeshSelectorToolLogic::CurrentProject() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

VoxelProject* MeshSelectorToolLogic::PairProject(bool attached) const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (!services)
        return nullptr;
    VoxelProject* main = BaseProject::ToVoxelProject(services->GetProject());
    if (!attached)
        return main;
    VoxelProject* other = services->GetAttachedProject();
    // One project is never acted on twice.
    return other != main ? other : nullptr;
}

MeshMover* MeshSelectorToolLogic::Mover() const
{
    return m_tool->Find<MeshMover>();
}

std::string MeshSelectorToolLogic::LabelText(const std::string& name,
                                             const std::vector<std::string>& tags)
{
    std::string text = "<b>" + name + "</b>";
    for (const std::string& tag : tags)
        if (!tag.empty())
            text += "<n>" + tag;
    return text;
}

void MeshSelectorToolLogic::ReadParameters(const pugi::xml_node&)
{
    LoadIcons({{&m_resetIcon, "Transformation_ResetMesh.pvr"},
               {&m_hideIcon, "hide.pvr"},
               {&m_clearIcon, "Decorator_ArrowX.pvr"},
               {&m_maskIcon, "mask.pvr"}});
    auto* radial = m_tool->Find<RadialMenuComponent>();
    if (!radial)
        return;
    SetSelectButton(*radial, RadialLeft, "Reset Meshes", m_resetIcon, [this] { ResetMeshes(); });
    SetSelectButton(*radial, RadialUp, "Hide Selection", m_hideIcon, [this] { HideSelection(); });
    SetSelectButton(*radial, RadialRight, "Clear Selection", m_clearIcon,
                    [this] { ClearSelection(); });
    SetSelectButton(*radial, RadialDown, "Create Mask", m_maskIcon, [this] { CreateMask(); });
}

bool MeshSelectorToolLogic::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                          int32_t button)
{
    if (!CurrentProject())
        return false;
    if (device)
        device->TriggerHaptic(kPressPulse, 0);
    if (button != Qe::VR::IController::Trigger)
        return false;
    UpdateSelection(false, false);
    if (PairProject(true))
        UpdateSelection(true, false);
    return true;
}

bool MeshSelectorToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                            int32_t)
{
    if (MeshMover* mover = Mover())
        mover->EndGrab(device);
    m_holdTime = 0.0f;
    return false;
}

bool MeshSelectorToolLogic::IsDisabled()
{
    VoxelProject* project = CurrentProject();
    if (!project)
        return false;
    const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
    const MeshManager* manager = project->GetMeshManager();
    const bool none = !set || (!set->HasMeshes() && set->GetPendingMeshNames().empty());
    return none && !(manager && manager->HasPendingTasks());
}

bool MeshSelectorToolLogic::PointerRay(glm::vec3& origin, glm::vec3& direction) const
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller)
        return false;
    const Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    origin = world.TransformPoint(controller->GetTipPosition());
    const glm::mat4 r = world.GetRotationMatrix() * controller->GetPointerMatrix();
    direction = -glm::vec3(r[2]);
    return Finite(origin) && Finite(direction) && glm::length(direction) > 0.0f;
}

void MeshSelectorToolLogic::Pick(VoxelProject& project, int slot, const glm::vec3& origin,
                                 const glm::vec3& direction, bool gateCapture)
{
    const std::shared_ptr<MeshSet> set = project.GetMeshSetPtr();
    MeshManager* manager = project.GetMeshManager();
    if (!set || !manager)
        return;
    const auto [distance, mesh] = set->FindNearestMesh(origin, direction);
    ToolchainHost* host = m_tool->GetHost();
    const bool capturing = host->IsCapturingKeyFrames() || host->IsCapturingPreview();
    if (!gateCapture || !capturing || host->GetNarrationState() == 2)
        if (LinePointerComponent* pointer = GetLinePointer())
            pointer->DrawRay(m_tool->GetController(), std::min(distance, kRayCap), kRayWidth,
                             kRayColor, true);
    manager->SetHoveredMesh(mesh, HandIndex());
    m_picked[slot] = mesh;
}

void MeshSelectorToolLogic::Update(float seconds)
{
    ToolchainHost* host = m_tool->GetHost();
    VoxelProject* current = CurrentProject();
    // The controller lights up while mask jobs run; only a change is passed on, so that the
    // grab highlight of the other components is left alone.
    ROIManager* roi = current ? current->GetROIManager() : nullptr;
    const bool masking = roi && roi->GetHasRunningTasks();
    if (masking != m_maskHighlight)
        if (DefaultToolScene* scene = GetScene())
        {
            scene->SetHighlighted(masking);
            m_maskHighlight = masking;
        }
    if (!current)
        return;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    VoxelProject* main = PairProject(false);
    VoxelProject* attached = PairProject(true);
    glm::vec3 origin(0.0f), direction(0.0f);
    // A hit on the menus is a distance above 0; a miss never counts as pointing at them.
    const bool onMenu = controller && host->IsMenuOpen() &&
                        host->GetDisplayIntersection(controller, true).distance > 0.0f;
    if (!onMenu && PointerRay(origin, direction))
    {
        if (main)
            Pick(*main, 0, origin, direction, true);
        if (attached)
            Pick(*attached, 1, origin, direction, false);
    }
    const auto selected = [](VoxelProject* project)
    {
        MeshManager* manager = project ? project->GetMeshManager() : nullptr;
        return manager && manager->GetSelectedMesh();
    };
    if (selected(main))
        DrawSelectionLabel(false);
    if (selected(attached))
        DrawSelectionLabel(true);
    if ((selected(main) || selected(attached)) && TriggerHeld(controller))
    {
        const float next = m_holdTime + seconds;
        if (m_holdTime < kHoldToMove)
        {
            if (next >= kHoldToMove)
                if (MeshMover* mover = Mover())
                    mover->BeginGrab(controller);
            m_holdTime = next;
        }
    }
}

void MeshSelectorToolLogic::DrawRemote(const RemoteHand&)
{
    for (bool attached : {false, true})
    {
        VoxelProject* project = PairProject(attached);
        MeshManager* manager = project ? project->GetMeshManager() : nullptr;
        if (manager && manager->GetSelectedMesh())
        {
            UpdateSelection(attached, true);
            DrawSelectionLabel(attached);
        }
    }
}

void MeshSelectorToolLogic::UpdateSelection(bool attached, bool keep)
{
    VoxelProject* project = PairProject(attached);
    MeshManager* manager = project ? project->GetMeshManager() : nullptr;
    if (!manager)
        return;
    const std::shared_ptr<SurfaceMesh> selected = manager->GetSelectedMesh();
    if (keep && !selected)
        return;
    std::shared_ptr<SurfaceMesh> hovered = manager->GetHoveredMesh(HandIndex());
    if (!hovered)
        hovered = m_picked[attached ? 1 : 0].lock();
    // A mesh that left the set since the pick is not selected.
    if (hovered && project->GetMeshSetPtr() &&
        project->GetMeshSetPtr()->GetMesh(hovered->GetName()) != hovered)
        hovered.reset();
    if (!keep && (!hovered || hovered == selected))
    {
        manager->SetSelectedMesh(nullptr);
        return;
    }
    const std::shared_ptr<SurfaceMesh> target = keep ? selected : hovered;
    manager->SetSelectedMesh(target);
    const std::string text = LabelText(target->GetName(), manager->GetMeshSpecificTags(target));
    TextEngine& engine = TextEngine::Instance();
    // Measured at 72 DPI (a text point is a label pixel); the engine's setting is put back.
    const glm::ivec2 dpi = engine.GetDPI();
    engine.SetDPI(72, 72);
    const int32_t style = engine.GetFontStyle("Large");
    const glm::ivec2 size = engine.MeasureText(text, style) + glm::ivec2(kLabelMargin);
    engine.SetDPI(dpi.x, dpi.y);
    manager->SetSelectedMeshLabelSize(size);
    manager->SetSelectedMeshLabel(m_tool->GetHost()->GetLabelTexture(
        text, glm::vec4(255.0f), glm::vec4(0.005f), style, size));
}

void MeshSelectorToolLogic::DrawSelectionLabel(bool attached)
{
    VoxelProject* project = PairProject(attached);
    MeshManager* manager = project ? project->GetMeshManager() : nullptr;
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!manager || !renderer || !controller)
        return;
    const Qe::TexturePtr label = manager->GetSelectedMeshLabel();
    const glm::ivec2 size = manager->GetSelectedMeshLabelSize();
    if (!label || size.x <= 0 || size.y <= 0)
        return;
    const Qe::VRWorldTransform& world = host->GetVRWorldTransform();
    const glm::vec3 p0 = world.TransformPoint(controller->GetPosition());
    const glm::mat4 axes =
        world.GetRotationMatrix() * glm::mat4(glm::mat3(controller->GetOrientation()));
    const glm::vec3 x(axes[0]), y(axes[1]), z(axes[2]);
    const float w = float(size.x), h = float(size.y);
    const glm::ivec4 white(255);
    const glm::vec3 cb = p0 + (0.075f + kLabelScale * w) * x + 0.05f * z;
    float u = kLabelScale * (w + kBackgroundMargin), v = kLabelScale * (h + kBackgroundMargin);
    if (m_labelBackground)
    {
        renderer->AddVertex(cb + u * x - v * z, kLabelVertexSize, white);
        renderer->AddVertex(cb + u * x + v * z, kLabelVertexSize, white);
        renderer->AddVertex(cb - u * x - v * z, kLabelVertexSize, white);
        renderer->SetBillboardTexture(m_labelBackground, size + glm::ivec2(kBackgroundMargin),
                                      size / 2);
        renderer->EmitPlaneBillboards();
    }
    const glm::vec3 ct = cb + 0.001f * y;
    u = kLabelScale * w;
    v = kLabelScale * h;
    renderer->AddVertex(ct - u * x + v * z, kLabelVertexSize, white);
    renderer->AddVertex(ct + u * x + v * z, kLabelVertexSize, white);
    renderer->AddVertex(ct - u * x - v * z, kLabelVertexSize, white);
    renderer->SetBillboardTexture(label, size, size / 2);
    renderer->EmitPlaneBillboards();
}

void MeshSelectorToolLogic::ResetMeshes()
{
    VoxelProject* project = CurrentProject();
    if (project && project->GetMeshSetPtr())
        project->GetMeshSetPtr()->RequestShowAll();
}

void MeshSelectorToolLogic::HideOrClear(bool hide)
{
    if (!CurrentProject())
        return;
    for (bool attached : {false, true})
    {
        VoxelProject* project = PairProject(attached);
        MeshManager* manager = project ? project->GetMeshManager() : nullptr;
        if (!manager)
            continue;
        if (const std::shared_ptr<SurfaceMesh> mesh = manager->GetSelectedMesh())
        {
            if (hide)
                mesh->SetVisible(false);
            manager->SetSelectedMesh(nullptr);
        }
    }
}

void MeshSelectorToolLogic::HideSelection()
{
    HideOrClear(true);
}

void MeshSelectorToolLogic::ClearSelection()
{
    HideOrClear(false);
}

void MeshSelectorToolLogic::CreateMask()
{
    VoxelProject* project = CurrentProject();
    MeshManager* manager = project ? project->GetMeshManager() : nullptr;
    const std::shared_ptr<SurfaceMesh> mesh = manager ? manager->GetSelectedMesh() : nullptr;
    const std::shared_ptr<MeshSet> set = project ? project->GetMeshSetPtr() : nullptr;
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    const std::shared_ptr<DenseVoxelRenderer> dvr =
        project ? project->GetDVR().lock() : std::shared_ptr<DenseVoxelRenderer>();
    if (!mesh || !set || !roi || !transformation)
        return;
    if (!dvr || !mesh->GetCollider())
    {
        VE_LOG_WARNING("No mask is made from the mesh \"%s\": %s", mesh->GetName().c_str(),
                       dvr ? "it has no geometry" : "the project has no renderer");
        return;
    }
    const std::map<std::string, MeshBounds> boxes = set->GetStoredBounds();
    const auto found = boxes.find(mesh->GetName());
    MeshBounds local;
    if (found != boxes.end())
        local = found->second;
    glm::vec3 bMin(0.0f), bMax(0.0f);
    transformation->GetBoundingBox(bMin, bMax);
    const glm::mat4 t = set->GetTransform() * set->GetBaseTransform();
    glm::vec3 eMin(1e12f), eMax(-1e24f);
    for (int corner = 0; corner < 8; ++corner)
    {
        const glm::vec3 c((corner & 1) ? local.max.x : local.min.x,
                          (corner & 2) ? local.max.y : local.min.y,
                          (corner & 4) ? local.max.z : local.min.z);
        const glm::vec3 p(t * glm::vec4(c, 1.0f));
        eMin = glm::min(eMin, p);
        eMax = glm::max(eMax, p);
    }
    const glm::vec3 lo = glm::min(glm::max(eMin, bMin), bMax);
    const glm::vec3 hi = glm::min(glm::max(eMax, bMin), bMax);
    const glm::ivec3 n = dvr->GetMaskVolumeSize();
    if (!Finite(lo) || !Finite(hi) || n.x <= 0 || n.y <= 0 || n.z <= 0)
    {
        VE_LOG_WARNING("No mask is made from the mesh \"%s\": its box or the mask volume is "
                       "empty",
                       mesh->GetName().c_str());
        return;
    }
    const glm::vec3 s = (hi - lo) / glm::vec3(n);
    const glm::mat4 v = glm::scale(glm::translate(glm::mat4(1.0f), lo), s);
    roi->MeshToMask({lo, hi}, {bMin, bMax}, glm::inverse(t) * v, dvr, mesh->GetCollider());
}
