#include "projects/voxelproject/VoxelProject.h"

#include "configsettings/ConfigManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/voxels/autoannotation/autocounting/AutoCounterDisField.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/DataSliceRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "interactiveobject/ObjectScene.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/ProjectServices.h"
#include "projects/roimanager/ROIManager.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRModeServices.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/Tablet.h"
#include "vrroom/RoomManager.h"

#include <algorithm>

void VoxelProject::PlaceCutPlane(const glm::vec4& plane, bool share)
{
    if (m_slab)
    {
        m_octree->ResetCutplane(true);
        m_slab = false;
    }
    m_octree->SetCutPlaneObject(plane, share);
    if (m_meshSet)
        m_meshSet->SetCutPlane(plane, m_octree->GetCutplaneIndex());
}

void VoxelProject::StepCutPlane(bool forward)
{
    if (forward)
        m_octree->NextCutplane();
    else
        m_octree->PreviousCutplane();
}

void VoxelProject::ResetCutPlanes()
{
    m_octree->ResetCutplane(true);
    m_slab = false;
    if (m_meshSet)
        m_meshSet->SetCutPlaneCount(0);
}

void VoxelProject::PlaceSlab(const glm::vec4& first, const glm::vec4& second, bool share)
{
    ResetCutPlaneObject();
    if (m_meshSet)
        m_meshSet->SetCutPlaneCount(2);
    m_octree->SetCutPlaneObject(first, share);
    if (m_meshSet)
        m_meshSet->SetCutPlane(first, m_octree->GetCutplaneIndex());
    NextCutplaneObject();
    m_octree->SetCutPlaneObject(second, share);
    if (m_meshSet)
        m_meshSet->SetCutPlane(second, m_octree->GetCutplaneIndex());
    PreviousCutplaneObject();
    ProjectServices* core = GetCore();
    if (MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr)
    {
        std::vector<glm::vec4> planes = m_octree->GetCutPlaneList();
        client->UpdateCutplanes(planes);
    }
    m_slab = true;
}

void VoxelProject::ChangeCurrent(bool current)
{
    const bool was = m_isCurrent;
    m_isCurrent = current;
    ProjectServices* core = GetCore();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    ObjectScene* scene = core ? core->GetObjectScene() : nullptr;
    MeasuringToolManager* measuring = GetMeasuringToolManager();
    if (was == current || !scene || !measuring || (client && client->GetState() == 2) ||
        !ConfigManager::GetBoolVariable("scaleBar"))
        return;
    if (current)
    {
        measuring->ResetScaleBar();
        scene->AddObject(measuring->GetScaleBar(), "Default");
    }
    else
    {
        scene->RemoveObject(measuring->GetScaleBar(), "Default");
    }
}

void VoxelProject::ToggleIsCurrent()
{
    ProjectServices* core = GetCore();
    VRModeServices* selector = core ? core->GetVRSelector() : nullptr;
    if (selector && selector->ShouldUseVirtualDisplay())
        return;
    // A dilation asked for on this project must not carry over to the other one.
    DilateMasks(false);
    if (!core || !core->HasAttachedProject())
    {
        m_isCurrent = true;
        FadeBoundingBox();
        return;
    }
    m_isCurrent = !m_isCurrent;
    if (m_isCurrent)
    {
        CreateHistogram();
        CalculateColoc();
        FadeBoundingBox();
    }
    else
    {
        StopFadingBoundingBox();
    }
    if (Qe::EventManager* events = core->GetEventManager())
    {
        Qe::BasicEvents::GUIAction selection;
        selection.action = "wrist_selection_action";
        selection.argument = GetIsAttached() ? "1" : "0";
        events->Dispatch(selection, Qe::AllChannels);
    }
}

void VoxelProject::SetMaskID(uint16_t id, bool recount)
{
    if (m_roiManager)
        m_roiManager->SetMaskID(id);
    m_octree->SetMaskID(id);
    if (m_dvr)
        m_dvr->SetMaskID(id);
    if (recount)
    {
        m_octree->SetCountVolume(true);
        CreateHistogram();
    }
    else if (m_octree->GetMaskedVolumeByID(id) != 0.0f)
    {
        CreateHistogram();
    }
    else
    {
        m_octree->ResetHistogram();
        m_octree->SetIsHistogramReady(true);
    }
    CalculateColoc();
}

void VoxelProject::UpdateHistogram()
{
    ProjectServices* core = GetCore();
    Tablet* tablet = core ? core->GetTablet() : nullptr;
    if (tablet && tablet->IsOpen() && tablet->GetCurrentTab() == 0)
        m_octree->SetCreateHistogram(true, 0, false);
}

void VoxelProject::TiledConvolution(bool asynchronous)
{
    // A finished count is replaced by the new one; a running one is not.
    if (m_autoCounter && m_autoCounter->GetProgress() < 1.0f)
    {
        Print(LogLevel::Info, "========== Auto counter running. ==========");
        return;
    }
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    float threshold = 0.0f;
    if (render)
        threshold = render
                        ->GetNativeThreshold(ConfigManager::GetIntVariable("autoCountChn"),
                                             GetChannelCount() > 1)
                        .x;
    threshold = std::clamp(threshold, 0.003921569f, 1.0f);
    AutoCounterSources sources;
    sources.project = m_project;
    sources.octree = m_octree.get();
    sources.countingPoints = GetCountingPointManager();
    if (ROIManager* roi = GetROIManager())
    {
        sources.regionMin = roi->GetMin();
        sources.regionMax = roi->GetMax();
    }
    auto counter =
        std::make_shared<AutoCounterDisField>(sources, m_tasks.get(), threshold, asynchronous);
    m_autoCounter = counter;
    counter->Run();
}

void VoxelProject::ResetAutoCounter()
{
    // Tasks still queued for a dropped counter do nothing; its bar goes with it.
    if (m_autoCounter)
    {
        ProjectServices* core = GetCore();
        RoomManager* room = core ? core->GetRoom() : nullptr;
        if (room && room->HasProgressBar() && m_autoCounter->GetProgress() < 1.0f)
            room->CloseProgressBar();
    }
    m_autoCounter.reset();
}

void VoxelProject::SetFoveated(bool on)
{
    if (m_dvr)
        m_dvr->SetFoveated(on);
}

void VoxelProject::OnFoveatedToggle()
{
    if (m_dvr)
        m_dvr->SetFoveated(!m_dvr->GetIsFoveated());
}

void VoxelProject::ResetDataSliceRenderer()
{
    if (m_dataSliceRenderer)
        m_dataSliceRenderer->Reset();
}
