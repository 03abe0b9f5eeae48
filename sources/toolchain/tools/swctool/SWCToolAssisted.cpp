// The assisted half of the skeleton tool: the helper graph over the counting points, the
// path previews and the trace's radial actions.
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "hud/HUD.h"
#include "logging/Print.h"
#include "projects/voxelproject/VoxelProject.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/swctool/SWCToolLogic.h"
#include "toolchain/tools/swctool/SWCToolMenuHandler.h"
#include "toolchain/tools/swctool/SWCToolServices.h"

#include <algorithm>
#include <chrono>
#include <cmath>

void SWCToolLogic::StartHelperGraph()
{
    VoxelProject* project = CurrentProject();
    if (m_helperGraphStarted || !project || !project->GetSWCManagerHandle())
        return;
    std::shared_ptr<SWCManager> skeleton = project->GetSWCManagerHandle();
    // The nodes are read here, on the thread that owns the counting points; the skeleton
    // keeps helper nodes in its own frame.
    SWCManager::pointVec nodes;
    if (CountingPointManager* counting = project->GetCountingPointManager())
    {
        const glm::mat4 toSkeleton = glm::inverse(skeleton->GetTransform());
        for (const CountingPointManager::ColorPoint& point : counting->GetCountPointList())
        {
            const glm::vec3 p = glm::vec3(toSkeleton * glm::vec4(point.position, 1.0f));
            nodes.push_back({double(p.x), double(p.y), double(p.z)});
        }
    }
    std::shared_ptr<HelperGraphBuild> build = m_build;
    build->computing = true;
    build->connections = 0;
    if (SWCToolMenuHandler* menu = Menu())
        menu->SetAssistedControlsEnabled(false);
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, build, skeleton,
         nodes = std::move(nodes)](TaskManager::Task::Completion& done) mutable
        {
            {
                // Mode changes are dropped while the graph is built.
                std::lock_guard<std::mutex> lock(build->mutex);
                if (!build->cancelled)
                {
                    skeleton->SetHelperNodes(nodes);
                    const int64_t connections = skeleton->RecalculateHelperGraph();
                    build->connections = uint64_t(std::max<int64_t>(connections, 0));
                }
                build->computing = false;
            }
            // The component may be gone by the time the main thread runs this.
            done = [this, build]
            {
                if (build->cancelled)
                    return;
                if (SWCToolMenuHandler* menu = Menu())
                    menu->SetAssistedControlsEnabled(true);
            };
        }));
    skeleton->SetVisualizeHelperGraph(true);
    skeleton->SetVisualizeAllHelperGraphEdges(true);
    m_helperGraphStarted = true;
}

void SWCToolLogic::ResetAssisted()
{
    m_helperGraphStarted = false;
    SetMode(SWCPlace);
    if (SWCManager* skeleton = Skeleton())
    {
        skeleton->ClearHelperGraph();
        skeleton->SetVisualizeAllHelperGraphEdges(false);
    }
}

void SWCToolLogic::HelperGraphMessages()
{
    auto* services = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
    HUD* hud = services ? services->GetHUD() : nullptr;
    SWCManager* skeleton = Skeleton();
    if (!hud || !skeleton)
        return;
    if (m_build->computing)
    {
        hud->ShowProgressBar();
        const int64_t count = skeleton->GetHelperNodeCount();
        hud->SetProgress(count > 0 ? float(skeleton->GetNumberOfNodesCalculated()) / float(count)
                                   : 0.0f);
        return;
    }
    const uint64_t connections = m_build->connections.exchange(0);
    if (connections == 0)
        return;
    hud->HideProgressBar();
    hud->ShowText("Calculation complete. Found " + std::to_string(connections) +
                      " connections between " + std::to_string(skeleton->GetHelperNodeCount()) +
                      " nodes.",
                  5000);
    if (Controller())
        Controller()->TriggerHaptic(1.0f, 0);
}

void SWCToolLogic::TracePreview()
{
    VoxelProject* project = CurrentProject();
    std::shared_ptr<SWCManager> skeleton = project ? project->GetSWCManagerHandle() : nullptr;
    if (!skeleton || m_hoveredNode == m_lastHoveredNode || !std::isfinite(m_nodeRadius))
        return;
    skeleton->ClearOnTheFlyTrace();
    m_pathNotFound->store(false);
    if (m_hoveredNode == -1)
        return;
    m_currentNode = m_hoveredNode;
    if (m_path.empty() || std::find(m_path.begin(), m_path.end(), m_hoveredNode) != m_path.end())
        return;
    m_pathTasks.remove_if(
        [](std::future<void>& task) {
            return !task.valid() ||
                   task.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    std::vector<int64_t> path = m_path;
    path.push_back(m_hoveredNode);
    std::shared_ptr<std::atomic<bool>> notFound = m_pathNotFound;
    m_pathTasks.push_back(
        std::async(std::launch::async,
                   [skeleton, notFound, path = std::move(path)]
                   {
                       const bool found = skeleton->ComputeShortestPath(path, true);
                       notFound->store(!(found || skeleton->GetIsDirectLinkingEnabled()));
                   }));
}

void SWCToolLogic::TraceRelease()
{
    SWCManager* skeleton = Skeleton();
    if (!skeleton)
        return;
    if (m_hoveredNode == -1)
    {
        skeleton->TempTracingToSWC(GetNodeType());
        SetMode(SWCLink);
        return;
    }
    if (Controller())
        Controller()->TriggerHaptic(1.0f, 0);
    m_currentNode = m_hoveredNode;
    if (std::find(m_path.begin(), m_path.end(), m_hoveredNode) == m_path.end())
    {
        m_path.push_back(m_hoveredNode);
        if (m_path.size() >= 2)
            skeleton->ComputeShortestPath(m_path, false);
    }
    else if (m_path.size() > 1)
    {
        skeleton->TempTracingToSWC(GetNodeType());
        SetMode(SWCLink);
    }
}

void SWCToolLogic::ToggleGraph()
{
    SWCManager* skeleton = Skeleton();
    const bool all = !(skeleton && skeleton->GetVisualizeAllHelperGraphEdges());
    if (skeleton)
        skeleton->SetVisualizeAllHelperGraphEdges(all);
    if (RadialMenuComponent* radial = Radial())
    {
        radial->SetButtonIcon(RadialUp, all ? m_hideIcon : m_showIcon);
        radial->SetButtonLabel(RadialUp, all ? "Hide Graph" : "Show Graph");
    }
}

void SWCToolLogic::ToggleDirectLinking()
{
    SWCManager* skeleton = Skeleton();
    if (!skeleton)
        return;
    const bool direct = !skeleton->GetIsDirectLinkingEnabled();
    skeleton->SetIsDirectLinkingEnabled(direct);
    if (RadialMenuComponent* radial = Radial())
    {
        radial->SetButtonIcon(RadialUp, direct ? m_arrowXIcon : m_arrowIcon);
        radial->SetButtonLabel(RadialUp,
                               direct ? "Disable Direct Linking" : "Enable Direct Linking");
    }
}

void SWCToolLogic::DeleteCurrentTrace()
{
    if (SWCManager* skeleton = Skeleton())
        skeleton->ClearTempTrace();
    SetMode(SWCLink);
}

void SWCToolLogic::AcceptCurrentTrace()
{
    if (SWCManager* skeleton = Skeleton())
        skeleton->TempTracingToSWC(GetNodeType());
    m_mode = SWCLink;
}

void SWCToolLogic::UndoTraceStep()
{
    SWCManager* skeleton = Skeleton();
    if (!skeleton)
        return;
    skeleton->UndoTempTrace();
    if (!m_path.empty())
        m_path.pop_back();
    if (skeleton->IsTempTraceEmpty())
        SetMode(SWCLink);
}
