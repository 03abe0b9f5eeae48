#include "projects/voxelproject/VoxelProject.h"

#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureManager.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/voxels/autoannotation/autocounting/AutoCounter.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
#include "foundation/voxels/conversion/LiveProjectBuilder.h"
#include "foundation/voxels/crosshair/Crosshair.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/octreedriver/DataSliceRenderer.h"
#include "foundation/voxels/octreedriver/MenuStackServices.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "inputmanager/InputManager.h"
#include "interactiveobject/ObjectScene.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projectfileio/DBAccessor.h"
#include "projects/ProjectServices.h"
#include "projects/detail/PngEncoding.h"
#include "projects/detail/ProjectVisualizationServices.h"
#include "projects/detail/VoxelBlockSelectorHost.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qeutils/Base64.h"
#include "qeframework/qeutils/Utilities.h"
#include "statesync/WorldState.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/Tablet.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// The largest 32-bit integer: a preset key that holds it counts as absent.
constexpr int32_t k_absentPreset = 2147483647;
// The root block of a project whose conversion never wrote it is not waited for beyond this.
constexpr auto k_rootBlockWait = std::chrono::seconds(10);
} // namespace

VoxelProject::VoxelProject(ProjectServices* core, bool attached)
    : BaseProject(core, attached), m_octree(std::make_shared<OctreeDriver>())
{
    m_frameHz = {0.5f, 1.0f, 3.0f, 5.0f, 10.0f, 15.0f, 20.0f, 30.0f, 60.0f};
    for (int source = 0; source < 4; ++source)
        m_multivariateData[MVD::DataSource(source)] = std::make_shared<MVD::Visualization>(
            MakeProjectVisualizationServices(core), MVD::DataTable());
    // The project's own workers run its loads and extractions; its main-thread tasks run
    // one per Update.
    m_tasks = std::make_shared<TaskManager>();
    m_tasks->Start(TaskManager::GetDefaultWorkerCount());
}

void VoxelProject::Release()
{
    if (m_blockSelectorHost)
        m_blockSelectorHost->Detach();
    m_geometryMutex->lock();
    m_geometryLocked = true;
    m_roiManager.reset();
    if (m_meshManager)
        m_meshManager->SetAreMenusDirty(true, true);
    m_meshManager.reset();

    ProjectServices* core = GetCore();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    ObjectScene* scene = core ? core->GetObjectScene() : nullptr;
    if (m_isCurrent && ConfigManager::GetBoolVariable("scaleBar") && client &&
        client->GetState() != 2 && scene && GetMeasuringToolManager())
        scene->RemoveObject(GetMeasuringToolManager()->GetScaleBar(), "Default");

    if (core && core->GetInputManager())
        core->GetInputManager()->RemoveBindings(this);

    NarrationPlayer* narration = core ? core->GetNarrationPlayer() : nullptr;
    if (client && !(narration && narration->GetIsRestoringState()))
    {
        if (GetIsAttached())
            client->UpdateAttachedProjectTransform(glm::mat4(0.0f));
        else
            client->UpdateProjectTransform(glm::mat4(0.0f));
        std::vector<glm::vec4> planes(10, glm::vec4(0.0f));
        client->UpdateCutplanes(planes);
        if (m_meshSet)
            for (const auto& mesh : m_meshSet->GetMeshList())
                client->UpdateMeshTransforms(mesh->GetName(), glm::mat4(1.0f));
        client->UpdateCountingPoints({});
        client->UpdateCountingPointColorMap({});
        client->UpdateMultiTrackingSeries({});
        client->UpdateMultiTrackingHash(std::string());
        client->UpdateArrowDecorations({});
        client->UpdateBoxDecorations({});
        client->UpdateAngleMeasurements({});
        client->UpdateLengthMeasurements({});
        client->UpdateLabels({});
        client->UpdateSurfaceTagOpacities({});
        client->UpdateRayCasterTransform(glm::mat4(1.0f));
        client->UpdateIsRayCasterSaved(false);
        client->UpdateMVDSource(0);
        for (auto& [source, view] : m_multivariateData)
        {
            if (!view)
                continue;
            view->ClearScene();
            if (scene)
                scene->RemoveObject(view->GetInteractiveObject(), "Default");
        }
    }

    delete m_transformation;
    m_transformation = nullptr;

    if (MenuStackServices* menus = core ? core->GetMenuStateMachine() : nullptr)
        menus->SetAreHiddenToolsDirty(true);
    if (Qe::EventManager* events = core ? core->GetEventManager() : nullptr)
    {
        Qe::BasicEvents::GUIAction tab;
        tab.action = "histogramTab";
        events->Dispatch(tab, Qe::AllChannels);
    }

    // A count still running ends here, its queued tasks with the pool.
    ResetAutoCounter();
    // The workers go first: their tasks may still reach the members below.
    m_tasks.reset();
    m_multivariateData.clear();
    m_octree.reset();
    m_project = ProjectIO::Project();
    ReplaceMeshSet(nullptr);
    m_renderSchemes.reset();
}

MVD::DataSource VoxelProject::GetCurrentMultivariateDataSource() const
{
    ProjectServices* core = GetCore();
    StateSync::WorldState* world = core ? core->GetWorldState() : nullptr;
    return MVD::DataSource(world ? world->Get<uint8_t>(StateSync::WorldStateBlock::MVDSource) : 0);
}

int VoxelProject::GetChannelCount() const
{
    return int(m_project.GetChannelCount());
}

int VoxelProject::GetFrameCount() const
{
    return m_project.GetFrameCount();
}

glm::vec3 VoxelProject::GetStackSize() const
{
    return m_project.GetProjectDimensions();
}

bool VoxelProject::GetIsFoveatedEnabled() const
{
    return m_dvr && m_dvr->GetIsFoveated();
}

uint32_t VoxelProject::GetMaskColorByID(uint16_t id) const
{
    return m_roiManager ? m_roiManager->GetMaskColorByID(id) : 0u;
}

int VoxelProject::GetPlaneCount() const
{
    return m_octree->GetCutPlaneCount();
}

std::vector<glm::vec4> VoxelProject::GetPlaneList() const
{
    return m_octree->GetCutPlaneList();
}

std::vector<glm::vec4> VoxelProject::CutPlanesInUse() const
{
    if (!m_octree)
        return {};
    std::vector<glm::vec4> planes = GetPlaneList();
    planes.resize(std::min(planes.size(), size_t(std::max(GetPlaneCount(), 0))));
    return planes;
}

bool VoxelProject::HasShaderPreset(int preset) const
{
    std::string key = "activeRenderer";
    if (preset > 0)
        key += std::to_string(preset);
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    return store.GetNamedValue<int32_t>(key, k_absentPreset) != k_absentPreset;
}

bool VoxelProject::AreClimbersDone() const
{
    return !m_autoCounter ||
           (GetCountingPointManager() && GetCountingPointManager()->GetDrawTempPoints());
}

void VoxelProject::AutoThreshold()
{
    m_octree->SetCreateHistogram(true, 2, false);
}

void VoxelProject::AutoWindow()
{
    m_octree->SetCreateHistogram(true, 1, false);
    m_octree->SetAutoWindowSaturatedPercentage(glm::vec2(0.3f, 0.0f));
}

void VoxelProject::RequestHistogram()
{
    ProjectServices* core = GetCore();
    MenuStackServices* menus = core ? core->GetMenuStateMachine() : nullptr;
    Tablet* tablet = core ? core->GetTablet() : nullptr;
    const bool histogramMenu = menus && menus->IsGivenState(5);
    const bool histogramPage = tablet && tablet->IsOpen() && tablet->GetMode() == 0;
    if (histogramMenu || histogramPage)
        m_octree->SetCreateHistogram(true, 0, false);
}

void VoxelProject::RequestColoc()
{
    ProjectServices* core = GetCore();
    Tablet* tablet = core ? core->GetTablet() : nullptr;
    if (tablet && tablet->IsOpen() && tablet->GetMode() == 1 && GetChannelCount() > 1)
        m_octree->SetCalculateColoc(true);
}

void VoxelProject::CastRays()
{
    m_octree->SetGetIntenVsDis(true);
}

void VoxelProject::BindFrame()
{
    if (m_frameTexture)
        m_frameTexture->Bind(0);
    if (m_altFrameTexture)
        m_altFrameTexture->Bind(1);
}

void VoxelProject::UnBindFrame()
{
    if (m_frameTexture)
        m_frameTexture->Unbind();
    if (m_altFrameTexture)
        m_altFrameTexture->Unbind();
}

void VoxelProject::DrawCitationPanel()
{
    GeometryRenderer* front = GetGrFront();
    if (!front || !m_transformation)
        return;
    const float w = float(m_citationSize.x);
    const float h = float(m_citationSize.y);
    const float u = m_transformation->RoomLengthToLocal(1.0f);
    glm::vec3 minCorner, maxCorner;
    m_transformation->GetBoundingBox(minCorner, maxCorner);
    const float x0 = minCorner.x, y0 = minCorner.y, z0 = minCorner.z;
    const glm::ivec4 white(255, 255, 255, 255);

    const float cx = x0 + 0.00015f * w * u;
    const float cz = z0 + 0.00015f * h * u;
    const float cy = y0 - 0.009f * u;
    const float hx = (0.00015f * w + 0.0015f) * u;
    const float hz = (0.00015f * h + 0.0015f) * u;
    front->AddVertex(glm::vec3(cx - hx, cy, cz - hz), 0.0f, white);
    front->AddVertex(glm::vec3(cx + hx, cy, cz - hz), 0.0f, white);
    front->AddVertex(glm::vec3(cx - hx, cy, cz + hz), 0.0f, white);
    front->SetBillboardTexture(m_citationBackground,
                               glm::ivec2(m_citationSize.x + 10, m_citationSize.y + 10),
                               m_citationSize / 2);
    front->EmitPlaneBillboards();

    const float x1 = x0 + 0.0003f * w * u;
    const float z1 = z0 + 0.0003f * h * u;
    float y = y0 - 0.01f * u;
    front->AddVertex(glm::vec3(x0, y, z0), 0.0f, white);
    front->AddVertex(glm::vec3(x1, y, z0), 0.0f, white);
    front->AddVertex(glm::vec3(x0, y, z1), 0.0f, white);
    front->SetBillboardTexture(m_citationTexture, m_citationSize, m_citationSize / 2);
    front->EmitPlaneBillboards();

    y = y0 - 0.008f * u;
    front->AddVertex(glm::vec3(x1, y, z0), 0.0f, white);
    front->AddVertex(glm::vec3(x0, y, z0), 0.0f, white);
    front->AddVertex(glm::vec3(x1, y, z1), 0.0f, white);
    front->SetBillboardTexture(m_citationTexture, m_citationSize, m_citationSize / 2);
    front->EmitPlaneBillboards();
}

void VoxelProject::SetAutoThumbnail()
{
    ProjectServices* core = GetCore();
    CaptureManager* capture = core ? core->GetCaptureManager() : nullptr;
    if (!capture)
        return;
    const std::string projectName = m_project.GetProjectName();
    VolumeLibrary* library = core->GetVolumeLibrary();
    // One shot: the receiver switches the capture off at its first frame.
    auto receiver = std::make_shared<CallbackCaptureReciever>(
        glm::ivec2(135, 135), false,
        [capture, library, projectName](const Raster& frame)
        {
            if (!capture->GetIsThumbnailCapture())
                return;
            capture->SetIsThumbnailCapture(false);
            // Encoded on a worker; the library is changed on the frame thread, which the
            // library's entries belong to.
            TaskManager::GetInstance().AddPriorityTask(TaskManager::Task(
                [frame, library, projectName](TaskManager::Task::Completion& completion)
                {
                    Raster small = frame.Resize(glm::ivec3(135, 135, 1));
                    std::string png = VoxelProjectDetail::EncodePng(small);
                    if (png.empty() || !library)
                        return;
                    completion = [library, projectName, png]
                    {
                        VolumeLibrary::LibraryEntry entry = library->GetEntry(projectName);
                        if (entry.path.empty())
                            return;
                        entry.thumbnail = Base64Encode(png.data(), int(png.size()));
                        library->PutEntry(entry, "", true);
                    };
                }));
        });
    capture->SetReciever(receiver);
    capture->SetIsThumbnailCapture(true);
}

void VoxelProject::EstimateTotalGrayValue()
{
    if (m_project.GetStatus() == ProjectIO::PS_CLOSED || m_project.GetBlockSize() == glm::ivec3(0))
        return;
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    if (store.GetNamedValue<uint64_t>("estimatedGrayLevelCh1", 0) != 0)
        return;

    std::function<bool()> wanted = [] { return true; };
    Raster root;
    if (m_project.DoesBlockExist(0, 0))
    {
        root = m_project.GetBlock(0, 0, true, wanted);
        const auto deadline = std::chrono::steady_clock::now() + k_rootBlockWait;
        while (!root.Valid() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            root = m_project.GetBlock(0, 0, false, wanted);
        }
    }
    if (!root.Valid())
    {
        // A project whose conversion stopped before the root was written: no estimate.
        VE_LOG_WARNING("The gray-value estimate of %s was not made: its root block cannot "
                       "be read.",
                       m_project.GetProjectName().c_str());
        return;
    }

    uint64_t sums[4] = {0, 0, 0, 0};
    const int channels = std::max(1, std::min(4, int(m_project.GetChannelCount())));
    const glm::ivec3 size = root.GetSize();
    const ProjectIO::DataType type = m_project.GetDataType();
    // Logged once, not per voxel; the keys are still written (with sums of 0).
    if (type == ProjectIO::HALF_FLOAT)
        VE_LOG_ERROR("Cannot compute average gray values for half float data.");
    else if (type != ProjectIO::UINT8 && type != ProjectIO::UINT16 && type != ProjectIO::UINT32 &&
             type != ProjectIO::FLOAT)
        VE_LOG_ERROR("Cannot compute average gray values for unknown data type.");
    else
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
            {
                const uint8_t* row = root.GetScanLinePtr(y, z, true);
                for (int i = 0; i < size.x * channels; ++i)
                {
                    uint64_t value = 0;
                    if (type == ProjectIO::UINT8)
                    {
                        value = row[i];
                    }
                    else if (type == ProjectIO::UINT16)
                    {
                        uint16_t v;
                        std::memcpy(&v, row + i * 2, 2);
                        value = v;
                    }
                    else if (type == ProjectIO::UINT32)
                    {
                        uint32_t v;
                        std::memcpy(&v, row + i * 4, 4);
                        value = v;
                    }
                    else
                    {
                        float v;
                        std::memcpy(&v, row + i * 4, 4);
                        value = v > 0.0f ? uint64_t(v) : 0;
                    }
                    sums[i % channels] += value;
                }
            }
    const uint64_t scale = uint64_t(ipow(8, m_project.GetPyramidHeight()));
    for (int channel = 1; channel <= 4; ++channel)
        store.SetNamedValue<uint64_t>("estimatedGrayLevelCh" + std::to_string(channel),
                                      sums[channel - 1] * scale);
}
