#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolLogic.h"

#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/components/LinePointerComponent.h"
#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolScene.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <algorithm>
#include <bit>
#include <cfloat>

namespace
{
constexpr int32_t kCorrectorGrip = 2;
constexpr int32_t kCorrectorTrigger = 4;
constexpr float kCorrectorPulseMilliseconds = 1.0f;

MeshArrays CorrectorArraysOf(const SurfaceMesh& mesh, bool firstFourWords)
{
    MeshArrays out;
    const int32_t f = mesh.GetFloatsPerVertex();
    const std::vector<uint32_t>& words = mesh.GetVertexWordArray();
    if (firstFourWords && f > 4)
    {
        for (size_t v = 0; v + size_t(f) <= words.size(); v += size_t(f))
            out.words.insert(out.words.end(), words.begin() + ptrdiff_t(v),
                             words.begin() + ptrdiff_t(v + 4));
        out.floatsPerVertex = 4;
    }
    else
    {
        out.words = words;
        out.floatsPerVertex = f;
    }
    if (mesh.HasIndices16())
    {
        out.indices.assign(mesh.GetIndices16().begin(), mesh.GetIndices16().end());
        out.shortIndices = true;
    }
    else
    {
        out.indices = mesh.GetIndices32();
        out.shortIndices = false;
    }
    const MeshBounds box = mesh.GetBoundingBox();
    out.boxMin = box.min;
    out.boxMax = box.max;
    return out;
}

std::shared_ptr<SurfaceMesh> CorrectorMeshOf(const std::string& name, const MeshArrays& arrays,
                                             const glm::mat4& transform)
{
    auto mesh = std::make_shared<SurfaceMesh>(name);
    std::vector<float> floats(arrays.words.size());
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = std::bit_cast<float>(arrays.words[i]);
    mesh->SetVertices(floats, arrays.floatsPerVertex);
    if (arrays.shortIndices)
        mesh->SetIndices(std::vector<uint16_t>(arrays.indices.begin(), arrays.indices.end()));
    else
        mesh->SetIndices(arrays.indices);
    mesh->SetBoundingBox(arrays.boxMin, arrays.boxMax);
    mesh->SetTransform(transform);
    mesh->BuildCollider(false);
    return mesh;
}
} // namespace

MeshCorrectorToolLogic::MeshCorrectorToolLogic(Tool* tool)
    : ToolchainComponent(tool), m_alive(std::make_shared<MeshCorrectorToolLogic*>(this))
{
    ResetTool();
}

MeshCorrectorToolLogic::~MeshCorrectorToolLogic()
{
    *m_alive = nullptr;
}

MeshCorrectorToolLogic::Context MeshCorrectorToolLogic::Current() const
{
    Context context;
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    context.project = services ? services->GetCurrentProject() : nullptr;
    if (context.project)
    {
        context.manager = context.project->GetMeshManager();
        context.set = context.project->GetMeshSetPtr();
    }
    return context;
}

bool MeshCorrectorToolLogic::Pending(const Context& context) const
{
    return context.manager && context.manager->HasPendingTasks();
}

void MeshCorrectorToolLogic::Pulse(const Qe::VR::IControllerPtr& controller) const
{
    if (controller)
        controller->TriggerHaptic(kCorrectorPulseMilliseconds, 0);
}

void MeshCorrectorToolLogic::SetButton(int button, const char* label,
                                       const std::shared_ptr<Qe::Texture>& icon,
                                       void (MeshCorrectorToolLogic::*action)())
{
    auto* radial = m_tool->Find<HexaRadialMenuComponent>();
    if (!radial)
        return;
    std::weak_ptr<MeshCorrectorToolLogic*> alive = m_alive;
    SetSelectButton(*radial, HexaButtonSlot(button), label, icon,
                    [alive, action]
                    {
                        if (auto self = alive.lock(); self && *self)
                            ((*self)->*action)();
                    });
}

void MeshCorrectorToolLogic::ReadParameters(const pugi::xml_node&)
{
    LoadIcons({{&m_splitIcon, "splitMesh.pvr"},
               {&m_mergeIcon, "mergeMesh.pvr"},
               {&m_deleteIcon, "erase.pvr"},
               {&m_eraseIcon, "eraseVertices.pvr"},
               {&m_resetIcon, "Transformation_ResetMesh.pvr"},
               {&m_checkMarkIcon, "checkMark.pvr"}});
    ShowButtons({{2, DeleteModeButton}, {3, MergeModeButton}, {1, EraseModeButton}});
}

bool MeshCorrectorToolLogic::IsDisabled()
{
    const Context context = Current();
    if (!context)
        return false;
    return !context.set->HasMeshes() && context.set->GetMeshList().empty() && !Pending(context);
}

void MeshCorrectorToolLogic::ClearSelection(const Context& context)
{
    const MeshCorrectorState state = GetState();
    for (const std::shared_ptr<SurfaceMesh>& mesh : m_selectedMeshes)
    {
        mesh->SetHighlighted(false);
        mesh->SetVisible(true);
        if ((state == BrushIdle || state == BrushMeshChosen) && context.set)
            context.set->ResetPaint(mesh);
    }
    m_selectedMeshes.clear();
}

void MeshCorrectorToolLogic::DropNew(const Context& context)
{
    if (context.set)
        context.set->RemoveLastMeshes();
}

// ---- Modes ----

namespace
{
// The idle state of the mode a state belongs to; TaskRunning belongs to none.
MeshCorrectorState IdleOf(MeshCorrectorState state)
{
    switch (state)
    {
    case SplitIdle:
    case SplitMeshChosen:
    case SplitDone:
        return SplitIdle;
    case MergeIdle:
    case MergeFirstChosen:
    case MergeDone:
        return MergeIdle;
    case DeleteIdle:
    case DeleteChosen:
        return DeleteIdle;
    case BrushIdle:
    case BrushMeshChosen:
        return BrushIdle;
    default:
        return TaskRunning;
    }
}
} // namespace

void MeshCorrectorToolLogic::DropResult(const Context& context, MeshCorrectorState idle)
{
    SetState(idle);
    DropNew(context);
    ClearSelection(context);
}

void MeshCorrectorToolLogic::LetGo(const Context& context, MeshCorrectorState idle)
{
    ClearSelection(context);
    SetState(idle);
}

bool MeshCorrectorToolLogic::EnterMode(MeshCorrectorState idle, bool waitsForTask)
{
    const Context context = Current();
    if (!context)
        return false;
    const MeshCorrectorState state = GetState();
    if (state == TaskRunning)
        return !waitsForTask;
    if (IdleOf(state) == idle)
        return true;
    if (state == SplitDone || state == MergeDone)
    {
        if (Pending(context))
            return false;
        DropResult(context, idle);
    }
    else if (state == IdleOf(state))
        SetState(idle);
    else
        LetGo(context, idle);
    return true;
}

void MeshCorrectorToolLogic::ShowButtons(
    std::initializer_list<std::pair<int, CorrectorButton>> buttons)
{
    struct Shown
    {
        const char* label;
        std::shared_ptr<Qe::Texture> MeshCorrectorToolLogic::*icon;
        void (MeshCorrectorToolLogic::*action)();
    };
    static const Shown shown[] = {
        {"Split Mode", &MeshCorrectorToolLogic::m_splitIcon,
         &MeshCorrectorToolLogic::EnterSplitMode},
        {"Merge Mode", &MeshCorrectorToolLogic::m_mergeIcon,
         &MeshCorrectorToolLogic::EnterMergeMode},
        {"Delete Mode", &MeshCorrectorToolLogic::m_deleteIcon,
         &MeshCorrectorToolLogic::EnterDeleteMode},
        {"Brush Mode", &MeshCorrectorToolLogic::m_eraseIcon,
         &MeshCorrectorToolLogic::EnterBrushMode},
        {"Erase Mode", &MeshCorrectorToolLogic::m_eraseIcon,
         &MeshCorrectorToolLogic::EnterBrushMode},
        {"Reset", &MeshCorrectorToolLogic::m_resetIcon, &MeshCorrectorToolLogic::Reset},
        {"Save Changes", &MeshCorrectorToolLogic::m_checkMarkIcon,
         &MeshCorrectorToolLogic::SaveChanges},
    };
    for (const auto& [button, which] : buttons)
        SetButton(button, shown[which].label, this->*shown[which].icon, shown[which].action);
}

void MeshCorrectorToolLogic::EnterSplitMode()
{
    if (EnterMode(SplitIdle, true))
        ShowButtons(
            {{2, DeleteModeButton}, {3, MergeModeButton}, {1, BrushModeButton}, {0, ResetButton}});
}

void MeshCorrectorToolLogic::EnterMergeMode()
{
    if (EnterMode(MergeIdle, true))
        ShowButtons(
            {{2, SplitModeButton}, {3, DeleteModeButton}, {1, BrushModeButton}, {0, ResetButton}});
}

void MeshCorrectorToolLogic::EnterDeleteMode()
{
    if (EnterMode(DeleteIdle, false))
        ShowButtons({{2, MergeModeButton}, {3, SplitModeButton}, {1, BrushModeButton}});
}

void MeshCorrectorToolLogic::EnterBrushMode()
{
    if (EnterMode(BrushIdle, false))
        ShowButtons(
            {{2, MergeModeButton}, {3, SplitModeButton}, {0, ResetButton}, {1, SaveChangesButton}});
}

void MeshCorrectorToolLogic::Reset()
{
    const Context context = Current();
    if (!context)
        return;
    const MeshCorrectorState state = GetState();
    switch (state)
    {
    case SplitMeshChosen:
    case MergeFirstChosen:
        LetGo(context, IdleOf(state));
        break;
    case SplitDone:
        if (Pending(context))
            return;
        m_positiveHalf.reset();
        m_negativeHalf.reset();
        DropResult(context, SplitIdle);
        EnterSplitMode();
        break;
    case MergeDone:
        if (Pending(context))
            return;
        DropResult(context, MergeIdle);
        EnterMergeMode();
        break;
    case DeleteChosen:
        LetGo(context, DeleteIdle);
        EnterDeleteMode();
        break;
    case BrushMeshChosen:
        LetGo(context, BrushIdle);
        EnterBrushMode();
        break;
    default:
        break;
    }
}

void MeshCorrectorToolLogic::ResetTool()
{
    SetState(SplitIdle);
    ++m_generation;
    EnterSplitMode();
    m_tool->SetButtonLabelState(0);
    m_newMeshCount = 0;
    m_cutPlanes.clear();
    m_selectedMeshes.clear();
}

void MeshCorrectorToolLogic::Cancel()
{
    if (GetState() == TaskRunning)
    {
        Print(LogLevel::Info, "wait for the task");
        return;
    }
    Pulse(m_tool->GetController());
    const Context context = Current();
    if (!context)
        return;
    const MeshCorrectorState state = GetState();
    switch (state)
    {
    case SplitDone:
    case MergeDone:
        if (Pending(context))
            return;
        DropResult(context, IdleOf(state));
        break;
    case SplitMeshChosen:
    case MergeFirstChosen:
    case BrushMeshChosen:
        LetGo(context, IdleOf(state));
        break;
    default:
        break;
    }
}

void MeshCorrectorToolLogic::ShowAcceptPrompt()
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    if (!menus || !Current())
        return;
    std::weak_ptr<MeshCorrectorToolLogic*> alive = m_alive;
    auto run = [alive](void (MeshCorrectorToolLogic::*action)())
    {
        return [alive, action]
        {
            if (auto self = alive.lock(); self && *self)
                ((*self)->*action)();
        };
    };
    menus->ShowPrompt(k_promptText, k_promptTitle, "No", "Yes", "",
                      run(&MeshCorrectorToolLogic::Reset),
                      run(&MeshCorrectorToolLogic::SaveChanges), nullptr);
}

// ---- Buttons ----

bool MeshCorrectorToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                           int32_t button)
{
    if (!Current() || GetState() != BrushMeshChosen)
        return false;
    if (button == kCorrectorGrip)
    {
        m_eraseMode = false;
        return true;
    }
    if (button == kCorrectorTrigger)
    {
        m_isPainting = true;
        return true;
    }
    return false;
}

bool MeshCorrectorToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                             int32_t button)
{
    const Context context = Current();
    if (!context)
        return false;
    Pulse(device);
    if (button == kCorrectorTrigger)
    {
        HandleTriggerRelease(context);
        return true;
    }
    if (button == kCorrectorGrip && GetState() == BrushMeshChosen)
    {
        m_eraseMode = true;
        Pulse(device);
        HandleTriggerRelease(context);
        return true;
    }
    return false;
}

void MeshCorrectorToolLogic::HandleTriggerRelease(const Context& context)
{
    const std::shared_ptr<SurfaceMesh> hovered =
        context.manager->GetHoveredMesh(m_tool->IsPrimary());
    switch (GetState())
    {
    case SplitIdle:
        if (hovered)
        {
            m_selectedMeshes.push_back(hovered);
            SetState(SplitMeshChosen);
        }
        break;
    case SplitMeshChosen:
        if (!Pending(context))
            StartSplit(context);
        break;
    case MergeIdle:
        if (hovered)
        {
            m_selectedMeshes.push_back(hovered);
            SetState(MergeFirstChosen);
        }
        break;
    case MergeFirstChosen:
        if (!Pending(context) && hovered && !m_selectedMeshes.empty() &&
            hovered->GetName() != m_selectedMeshes.front()->GetName())
        {
            m_selectedMeshes.push_back(hovered);
            StartMerge(context);
        }
        break;
    case DeleteIdle:
        if (hovered)
        {
            m_selectedMeshes.push_back(hovered);
            SetState(DeleteChosen);
            ShowAcceptPrompt();
        }
        break;
    case BrushIdle:
        if (hovered)
        {
            m_selectedMeshes.push_back(hovered);
            SetState(BrushMeshChosen);
        }
        break;
    case BrushMeshChosen:
        m_isPainting = false;
        break;
    default:
        break;
    }
}

// ---- Frame ----

void MeshCorrectorToolLogic::Update(float)
{
    const Context context = Current();
    const MeshCorrectorState state = GetState();
    if (!context)
    {
        // A running split's completion still takes its halves up.
        if (state != TaskRunning)
        {
            m_positiveHalf.reset();
            m_negativeHalf.reset();
        }
        return;
    }
    ToolchainHost* host = m_tool->GetHost();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (state == SplitIdle || state == MergeIdle || state == MergeFirstChosen ||
        state == DeleteIdle || state == BrushIdle)
        UpdateHover(context);
    else if (state == BrushMeshChosen && host->IsMenuOpen() && controller &&
             host->GetDisplayIntersection(controller, true).IsHit())
    {
        m_eraseMode = true;
        m_isPainting = false;
    }
    if (state == MergeDone && m_selectedMeshes.size() > 1)
        m_selectedMeshes[1]->SetHighlighted(true);
    if ((state == SplitMeshChosen || state == SplitDone || state == MergeFirstChosen ||
         state == MergeDone || state == DeleteChosen || state == BrushMeshChosen) &&
        !m_selectedMeshes.empty())
        m_selectedMeshes.front()->SetHighlighted(true);
    if (state == SplitMeshChosen || state == BrushMeshChosen)
        DrawPreview(context);
    if (DefaultToolScene* scene = GetScene())
        scene->SetHighlighted(Pending(context));
}

void MeshCorrectorToolLogic::UpdateHover(const Context& context)
{
    ToolchainHost* host = m_tool->GetHost();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller)
        return;
    // Only a hit (a distance above 0) means the controller points at the display; a miss,
    // the lowest float, leaves the hover to the meshes.
    if (host->GetDisplayIntersection(controller, host->IsMenuOpen()).IsHit())
        return;
    Qe::VRWorldTransform& world = host->GetVRWorldTransform();
    const glm::vec3 origin = world.TransformPoint(controller->GetPosition());
    const glm::mat4 pose = world.GetMatrix() * controller->GetOrientation();
    const glm::vec3 direction = -glm::vec3(pose[2]);
    const auto [distance, mesh] = context.set->FindNearestMesh(origin, direction);
    glm::ivec3 color(10, 120, 10);
    switch (GetState())
    {
    case SplitIdle:
        color = glm::ivec3(120, 10, 10);
        break;
    case MergeIdle:
    case MergeFirstChosen:
        color = glm::ivec3(10, 10, 120);
        break;
    case DeleteIdle:
        color = glm::ivec3(120, 120, 10);
        break;
    default:
        break;
    }
    if (LinePointerComponent* pointer = GetLinePointer())
        pointer->DrawRay(controller, std::min(distance, 100.0f), 0.002f, color, false);
    context.manager->SetHoveredMesh(mesh, m_tool->IsPrimary());
}

void MeshCorrectorToolLogic::DrawPreview(const Context& context)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    ITransformation* placement = context.project->GetTransformation();
    if (!controller || !placement)
        return;
    const glm::vec3 tip = GetTip(controller);
    auto* scene = dynamic_cast<MeshCorrectorToolScene*>(GetScene());
    const float r = scene ? scene->GetBrushRadius() : MeshCorrectorToolScene::k_radiusStep;
    if (GetState() == SplitMeshChosen)
    {
        if (!renderer)
            return;
        const glm::mat4 pose =
            host->GetVRWorldTransform().GetMatrix() * controller->GetOrientation();
        const glm::vec3 normal = glm::vec3(pose * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
        renderer->AddVertex(tip, r, glm::ivec4(50, 0, 0, 255));
        renderer->AddVertex(tip + 0.001f * normal, 0.001f, glm::ivec4(50, 0, 0, 255));
        renderer->EmitCylinders();
        return;
    }
    if (m_isPainting && !m_selectedMeshes.empty())
    {
        m_selectedMeshes.front()->SetPaintRequested(true);
        context.set->SetBrush(glm::vec4(tip, m_eraseMode ? r : -r));
    }
    if (!renderer)
        return;
    const int divisor = m_eraseMode ? 1 : 3;
    renderer->AddVertex(tip, r, glm::ivec3(10 / divisor, 120 / divisor, 10 / divisor));
    renderer->EmitSWCSpheres();
}

// ---- Tasks ----

void MeshCorrectorToolLogic::AddNewMesh(const Context& context,
                                        const std::shared_ptr<SurfaceMesh>& mesh)
{
    // Uploaded for drawing; the CPU copy stays for the save.
    mesh->PushToVideoMemory(false);
    context.set->AddMesh(mesh);
    context.set->MarkMeshLoaded(mesh->GetName(), true);
    ++m_newMeshCount;
}

MeshCorrectorToolLogic::TaskMeshes
MeshCorrectorToolLogic::RunSplitTask(const MeshArrays& source, const MeshCutPlane& plane,
                                     const std::string& sourceName, const glm::mat4& transform)
{
    TaskMeshes made;
    MeshHalves halves;
    if (Ve::Status cut = SplitMeshByPlane(plane, source, halves); !cut)
        made.refused = cut.Reason();
    else if (halves.positive.indices.size() >= 3 && halves.negative.indices.size() >= 3)
    {
        const auto [positiveName, negativeName] = SplitMeshNames(sourceName);
        made.first = CorrectorMeshOf(positiveName, halves.positive, transform);
        made.second = CorrectorMeshOf(negativeName, halves.negative, transform);
    }
    return made;
}

MeshCorrectorToolLogic::TaskMeshes MeshCorrectorToolLogic::RunMergeTask(const MeshArrays& first,
                                                                        const MeshArrays& second,
                                                                        const std::string& name)
{
    TaskMeshes made;
    MeshArrays merged;
    if (Ve::Status joined = MergeMeshes(merged, first, second); !joined)
        made.refused = joined.Reason();
    else
        made.first = CorrectorMeshOf(name, merged, glm::mat4(1.0f));
    return made;
}

void MeshCorrectorToolLogic::RunSplitSaveTask(MeshManager& manager,
                                              const std::shared_ptr<MeshSet>& set,
                                              const std::string& sourceName, bool materials)
{
    if (materials)
    {
        const auto [positiveName, negativeName] = SplitMeshNames(sourceName);
        manager.CopyMeshMaterials(sourceName, {positiveName, negativeName});
        Print(LogLevel::Info, "New materials saved.");
    }
    manager.SaveNewMeshes(set);
    manager.DeleteMeshRecords(sourceName);
}

void MeshCorrectorToolLogic::StartSplit(const Context& context)
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller || m_selectedMeshes.empty())
        return;
    SetState(TaskRunning);
    const std::shared_ptr<SurfaceMesh> source = m_selectedMeshes.back();
    Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    const glm::vec3 p = world.TransformPoint(controller->GetPosition());
    const glm::vec4 n = world.GetMatrix() * controller->GetOrientation() * glm::vec4(0, 1, 0, 0);
    const glm::mat4 m = glm::inverse(context.set->GetMeshModelMatrix(source));
    m_cutPlanes.push_back({glm::vec3(m * glm::vec4(p, 1.0f)), glm::vec3(m * n)});
    const bool stored = !source->IsUnsaved();
    if (stored)
        source->PullFromVideoMemory(false);
    const MeshCutPlane plane = m_cutPlanes.back();
    const MeshArrays arrays = CorrectorArraysOf(*source, false);
    const glm::mat4 transform = source->GetTransform();
    if (stored)
        source->FreeCpuCopy();
    Print(LogLevel::Info, "2 mesh splitting tasks have been pushed to queue.");
    std::shared_ptr<MeshSet> set = context.set;
    const std::string sourceName = source->GetName();
    RunMeshTask(
        context.manager, [=] { return RunSplitTask(arrays, plane, sourceName, transform); },
        [source, set](MeshCorrectorToolLogic& logic, const TaskMeshes& made)
        {
            logic.m_cutPlanes.clear();
            const Context now = logic.Current();
            if (!made.refused.empty())
                VE_LOG_WARNING("The mesh %s was not split: %s", source->GetName().c_str(),
                               made.refused.c_str());
            if (!made.first || !now || now.set != set)
            {
                logic.SetState(SplitMeshChosen);
                Print(LogLevel::Info, "mesh splitting tasks done.");
                return;
            }
            logic.m_positiveHalf = made.first;
            logic.m_negativeHalf = made.second;
            source->SetVisible(false);
            logic.AddNewMesh(now, made.first);
            logic.AddNewMesh(now, made.second);
            logic.SetState(SplitDone);
            logic.ShowAcceptPrompt();
            Print(LogLevel::Info, "mesh splitting tasks done.");
        });
}

void MeshCorrectorToolLogic::RunMeshTask(MeshManager* manager, std::function<TaskMeshes()> work,
                                         MeshTaskDone done)
{
    manager->ChangePendingTaskCount(+1);
    std::weak_ptr<MeshCorrectorToolLogic*> alive = m_alive;
    const uint64_t generation = m_generation;
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [manager, alive, generation, work = std::move(work),
         done = std::move(done)](TaskManager::Task::Completion& completion)
        {
            // The work on the worker; the component and the set change on the main thread.
            const TaskMeshes made = work();
            completion = [manager, alive, generation, done, made]
            {
                manager->ChangePendingTaskCount(-1);
                auto self = alive.lock();
                MeshCorrectorToolLogic* logic = self ? *self : nullptr;
                if (logic && logic->m_generation == generation)
                    done(*logic, made);
            };
        }));
}

void MeshCorrectorToolLogic::StartMerge(const Context& context)
{
    SetState(TaskRunning);
    const std::shared_ptr<SurfaceMesh> a = m_selectedMeshes[0];
    const std::shared_ptr<SurfaceMesh> b = m_selectedMeshes[1];
    const std::string name = MergedMeshName(a->GetName());
    MeshArrays arrays[2];
    for (int i = 0; i < 2; ++i)
    {
        const std::shared_ptr<SurfaceMesh>& mesh = i == 0 ? a : b;
        const bool stored = !mesh->IsUnsaved();
        if (stored)
            mesh->PullFromVideoMemory(true);
        arrays[i] = CorrectorArraysOf(*mesh, true);
        if (stored)
            mesh->FreeCpuCopy();
    }
    // A 16-bit first choice goes second, so that 32-bit indices never follow 16-bit ones.
    const bool swap = arrays[0].shortIndices;
    const MeshArrays& first = swap ? arrays[1] : arrays[0];
    const MeshArrays& second = swap ? arrays[0] : arrays[1];
    Print(LogLevel::Info, "1 mesh merging task has been pushed to queue.");
    std::shared_ptr<MeshSet> set = context.set;
    RunMeshTask(
        context.manager,
        [=, first = first, second = second] { return RunMergeTask(first, second, name); },
        [set](MeshCorrectorToolLogic& logic, const TaskMeshes& made)
        {
            const Context now = logic.Current();
            if (!made.first || !now || now.set != set)
            {
                if (!made.refused.empty())
                    VE_LOG_WARNING("The meshes were not merged: %s", made.refused.c_str());
                // Back to the first choice: nothing was joined.
                if (logic.m_selectedMeshes.size() > 1)
                {
                    logic.m_selectedMeshes[1]->SetHighlighted(false);
                    logic.m_selectedMeshes.pop_back();
                }
                logic.SetState(MergeFirstChosen);
                return;
            }
            logic.AddNewMesh(now, made.first);
            logic.SetState(MergeDone);
            logic.ShowAcceptPrompt();
        });
}

void MeshCorrectorToolLogic::RemoveSelected(MeshManager& manager, MeshSet& set)
{
    for (const std::shared_ptr<SurfaceMesh>& mesh : m_selectedMeshes)
    {
        if (mesh->IsUnsaved())
        {
            mesh->SetUnsaved(false);
            set.DecrementNewMeshCount();
        }
        set.RemoveMesh(mesh->GetName());
        manager.DeleteMeshRecords(mesh->GetName());
    }
}

void MeshCorrectorToolLogic::SaveChanges()
{
    const Context context = Current();
    if (!context || Pending(context))
        return;
    MeshManager* manager = context.manager;
    const std::shared_ptr<MeshSet> set = context.set;
    switch (GetState())
    {
    case SplitDone:
    {
        SetState(TaskRunning);
        const std::shared_ptr<SurfaceMesh> source = m_selectedMeshes.front();
        RunSplitSaveTask(*manager, set, source->GetName(), source->GetMaterialCount() > 0);
        set->RemoveMesh(source->GetName());
        set->DecrementNewMeshCount();
        set->DecrementNewMeshCount();
        m_positiveHalf.reset();
        m_negativeHalf.reset();
        m_selectedMeshes.clear();
        SetState(SplitIdle);
        EnterSplitMode();
        break;
    }
    case MergeDone:
    {
        SetState(TaskRunning);
        RemoveSelected(*manager, *set);
        manager->SaveNewMeshes(set);
        set->DecrementNewMeshCount();
        m_selectedMeshes.clear();
        SetState(MergeIdle);
        EnterMergeMode();
        break;
    }
    case DeleteChosen:
    {
        SetState(TaskRunning);
        RemoveSelected(*manager, *set);
        m_selectedMeshes.clear();
        SetState(DeleteIdle);
        EnterDeleteMode();
        break;
    }
    case BrushMeshChosen:
    {
        if (m_selectedMeshes.empty())
            return;
        const std::shared_ptr<SurfaceMesh> mesh = m_selectedMeshes.front();
        const int32_t painted = mesh->GetPaintedVertexCount();
        if (painted == mesh->GetVertexCount())
        {
            // Erasing every vertex would leave no mesh: the paint is undone instead.
            ClearSelection(context);
            SetState(BrushIdle);
            return;
        }
        SetState(TaskRunning);
        ClearSelection(context); // the paint stays: the state is TaskRunning
        if (painted > 0)
        {
            mesh->PullFromVideoMemory(false);
            manager->SaveEditedMesh(mesh);
            mesh->RebuildCollider();
            mesh->PushToVideoMemory(true);
        }
        m_isPainting = false;
        SetState(BrushIdle);
        EnterBrushMode();
        break;
    }
    default:
        break;
    }
}
