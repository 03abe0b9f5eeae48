// The region of interest: the box, its handles, the stored regions and their loading.
#include "projects/roimanager/ROIManager.h"
#include "projects/roimanager/RoiBoxDetail.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/DBHelpers.h"
#include "projects/ProjectServices.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Positive ids first, ascending, then the negative ones, descending (-1 before -2).
bool RoiOrder(const ROIManager::RoiMeta& a, const ROIManager::RoiMeta& b)
{
    if (a.id > 0 && b.id > 0)
        return a.id < b.id;
    if (a.id > 0)
        return true;
    if (b.id > 0)
        return false;
    return a.id > b.id;
}

bool IsAllZero(const glm::vec3& a, const glm::vec3& b)
{
    return a == glm::vec3(0.0f) && b == glm::vec3(0.0f);
}

// The stored record: int32 id, then the two corners as three float32 each.
std::string EncodeRoiMeta(int32_t id, const glm::vec3& min, const glm::vec3& max)
{
    std::string bytes(28, '\0');
    std::memcpy(bytes.data(), &id, 4);
    std::memcpy(bytes.data() + 4, &min[0], 12);
    std::memcpy(bytes.data() + 16, &max[0], 12);
    return bytes;
}
} // namespace

ROIManager::ROIManager(ProjectServices* core, bool attached, BaseProject* owner)
    : m_core(core), m_owner(owner), m_taskManager(std::make_shared<TaskManager>()),
      m_isAttached(attached)
{
    m_taskManager->Start(TaskManager::GetDefaultWorkerCount());
}

void ROIManager::Release()
{
    m_isDestroying = true;
    OctreeDriver* octree = m_isAttached ? nullptr : OwnOctree();
    if (octree && !ConfigManager::GetBoolVariable("demoMode"))
    {
        // The changed blocks first, then the index that names them: a closed project's
        // file ends with a current index and never names a record still being written.
        HoldMaskCommits();
        for (int block = octree->GetNextMaskBlockToSave(); block != -1;
             block = octree->GetNextMaskBlockToSave())
            SaveMaskBlock(block, false);
        ReleaseMaskCommits();
        WaitForMaskWrites();
        octree->CommitMaskIndex(*this);
    }
    WaitForMaskWrites();
    m_taskManager->Stop();
    m_taskManager.reset();
}

// ---- projects ----

VoxelProject* ROIManager::OwnProject() const
{
    if (m_owner)
        return BaseProject::ToVoxelProject(m_owner);
    if (!m_core)
        return nullptr;
    return m_isAttached ? m_core->GetAttachedProject()
                        : BaseProject::ToVoxelProject(m_core->GetProject());
}

VoxelProject* ROIManager::CurrentProject() const
{
    return m_core ? m_core->GetCurrentProject() : OwnProject();
}

OctreeDriver* ROIManager::OwnOctree() const
{
    if (m_octreeOverride)
        return m_octreeOverride;
    VoxelProject* project = OwnProject();
    return project ? project->GetOctree() : nullptr;
}

DenseVoxelRenderer* ROIManager::OwnRenderer() const
{
    if (m_rendererOverride)
        return m_rendererOverride;
    VoxelProject* project = OwnProject();
    return project ? project->GetDVR().lock().get() : nullptr;
}

std::string ROIManager::FormKey(const std::string& name) const
{
    std::string key;
    m_db.FormKey(name, key);
    return key;
}

glm::vec3 ROIManager::CurrentVoxelSize() const
{
    VoxelProject* project = CurrentProject();
    if (!project)
        return glm::vec3(1.0f);
    const glm::vec3 size = project->GetProjectFile().GetVoxelSize();
    return glm::all(glm::greaterThan(size, glm::vec3(0.0f))) ? size : glm::vec3(1.0f);
}

void ROIManager::ClampIntoProjectBox(glm::vec3& point) const
{
    VoxelProject* project = OwnProject();
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    if (!placement)
        return;
    glm::vec3 a, b;
    placement->GetBoundingBox(a, b);
    point = glm::clamp(point, glm::min(a, b), glm::max(a, b));
}

void ROIManager::NotifyCountingManager()
{
    BaseProject* project = m_core ? m_core->GetProject() : nullptr;
    CountingPointManager* counting = project ? project->GetCountingPointManager() : nullptr;
    if (!counting || counting->GetState() != 0)
        return;
    // The points are culled against the box at every update; the live regions of a
    // session not running are stale once the box moves.
    if (CountProofreader* proofreader = project->GetCountProofreader())
        proofreader->Reset();
}

void ROIManager::ApplyBoxToMeshes(VoxelProject* project)
{
    if (std::shared_ptr<MeshSet> meshes = project ? project->GetMeshSetPtr() : nullptr)
        meshes->ApplyRegionOfInterest();
}

// ---- the box ----

void ROIManager::SetBox(glm::vec3 a, glm::vec3 b, bool show)
{
    m_min = glm::min(a, b);
    m_max = glm::max(a, b);
    ClampIntoProjectBox(m_min);
    ClampIntoProjectBox(m_max);
    if (m_is2DSegmentationMode)
        Perform2DSegmentationSlice();
    m_dimensions = glm::abs(m_max - m_min);
    SetShowRoi(show);
    NotifyCountingManager();
}

void ROIManager::ShowBox(bool show)
{
    m_showRoi = show;
    VoxelProject* project = OwnProject();
    OctreeDriver* octree = OwnOctree();
    DenseVoxelRenderer* dvr = OwnRenderer();
    RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    if (show)
    {
        if (render)
            render->EnableOption("ROI", true, true);
        if (octree)
        {
            octree->SetRoi(m_min, m_max);
            octree->ClearCache();
        }
        if (dvr && project && project->GetTransformation())
        {
            glm::vec3 lo, hi;
            project->GetTransformation()->GetBoundingBox(lo, hi);
            const glm::vec3 extent = hi - lo;
            if (glm::all(glm::notEqual(extent, glm::vec3(0.0f))))
                dvr->SetRoiTransform((m_min - lo) / extent, (m_max - lo) / extent, false);
        }
        return;
    }
    if (render)
        render->EnableOption("ROI", dvr && dvr->GetIsMaskEditPending(), true);
    if (dvr)
        dvr->SetRoiTransform(glm::vec3(0.0f), glm::vec3(1.0f), true);
}

void ROIManager::ResetROI()
{
    SetRoiBB(glm::vec3(0.0f), glm::vec3(0.0f), false);
    m_performRoi = true;
    if (DenseVoxelRenderer* dvr = OwnRenderer())
    {
        dvr->UploadMaskVolume(false);
        dvr->SetMaskEditPending(false);
    }
    if (OctreeDriver* octree = OwnOctree())
        octree->ResetMaskedVolume();
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateROI({glm::vec3(0.0f), glm::vec3(0.0f)}, false, false);
}

bool ROIManager::IsRoiValid() const
{
    if (!m_showRoi)
        return true;
    const glm::vec3 voxels = m_dimensions / CurrentVoxelSize();
    return glm::all(glm::greaterThanEqual(voxels, glm::vec3(2.0f)));
}

ROIManager::aabbf ROIManager::GetNormalizedRoiForMarchingCubes() const
{
    if (!m_showRoi)
        return {glm::vec3(0.0f), glm::vec3(1.0f)};
    VoxelProject* project = OwnProject();
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    if (!placement)
        return {glm::vec3(0.0f), glm::vec3(1.0f)};
    glm::vec3 lo, hi;
    placement->GetBoundingBox(lo, hi);
    const glm::vec3 extent = hi - lo;
    if (!glm::all(glm::notEqual(extent, glm::vec3(0.0f))))
        return {glm::vec3(0.0f), glm::vec3(1.0f)};
    return {(glm::min(m_min, m_max) - lo) / extent, (glm::max(m_min, m_max) - lo) / extent};
}

bool ROIManager::GetHasRunningTasks() const
{
    std::lock_guard<std::mutex> lock(m_taskMutex);
    return m_runningTasks != 0;
}

// ---- handles ----

void ROIManager::DragCorner(glm::vec3 point, bool hand)
{
    ClampIntoProjectBox(point);
    int& highlight = m_highlightedCorner[hand ? 0 : 1];
    if (highlight >= 0 && highlight < 8)
    {
        const glm::vec3 corner = RoiBox::Corner(m_min, m_max, highlight);
        const int plane = ConfigManager::GetIntVariable("imagingPlaneFor2DSegmentation");
        int code = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const int weight = 4 >> axis;
            if (m_is2DSegmentationMode && plane == axis)
                continue;
            if (m_min[axis] != corner[axis])
            {
                m_max[axis] = point[axis];
                if (m_min[axis] < point[axis])
                    code += weight;
            }
            else
            {
                m_min[axis] = point[axis];
                if (point[axis] > m_max[axis])
                    code += weight;
            }
        }
        if (code != highlight)
        {
            highlight = code;
            const glm::vec3 lo = glm::min(m_min, m_max), hi = glm::max(m_min, m_max);
            m_min = lo;
            m_max = hi;
        }
        NotifyCountingManager();
    }
    m_dimensions = glm::abs(m_min - m_max);
}

void ROIManager::DragEdge(glm::vec3 point, bool hand)
{
    const int edge = m_highlightedEdge[hand ? 0 : 1];
    if (edge < 0 || edge >= 12)
        return;
    const glm::vec3 e0 = RoiBox::Corner(m_min, m_max, RoiBox::kEdges[edge][0]);
    const glm::vec3 e1 = RoiBox::Corner(m_min, m_max, RoiBox::kEdges[edge][1]);
    VoxelProject* project = OwnProject();
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    glm::vec3 boxA(0.0f), boxB(0.0f);
    if (placement)
        placement->GetBoundingBox(boxA, boxB);
    if (placement)
        for (int axis = 0; axis < 3; ++axis)
        {
            const float lo = std::min(boxA[axis], boxB[axis]);
            const float hi = std::max(boxA[axis], boxB[axis]);
            const float m = std::min(m_min[axis], m_max[axis]);
            const float w = std::abs(m_min[axis] - m_max[axis]);
            float below = 0.0f, above = 0.0f;
            if (e0[axis] == m && e1[axis] == m)
                above = w;
            else if (e0[axis] != m && e1[axis] != m)
                below = -w;
            else
            {
                above = std::abs(e0[axis] - e1[axis]) / 2.0f;
                below = -above;
            }
            if (point[axis] + above > lo && point[axis] + above > hi)
                point[axis] = hi - above;
            if (point[axis] + below < lo && point[axis] + below < hi)
                point[axis] = lo - below;
        }
    glm::vec3 delta = point - (e0 + e1) * 0.5f;
    const int plane = ConfigManager::GetIntVariable("imagingPlaneFor2DSegmentation");
    const bool snapping = m_is2DSegmentationMode && plane >= 0 && plane <= 2;
    const glm::vec3 voxel = CurrentVoxelSize();
    if (snapping)
    {
        delta[plane] = std::round(delta[plane] / voxel[plane]) * voxel[plane];
        m_areMenusDirty = {true, true};
    }
    m_min += delta;
    m_max += delta;
    if (snapping)
    {
        glm::vec3 lo(0.0f), hi(0.0f);
        if (VoxelProject* current = CurrentProject(); current && current->GetTransformation())
            current->GetTransformation()->GetBoundingBox(lo, hi);
        m_2DSegmentationSlice = int((m_min[plane] - lo[plane]) / voxel[plane] + 1.0f);
    }
    NotifyCountingManager();
}

// ---- stored regions ----

void ROIManager::SaveRoiMeta(bool overlap)
{
    if (IsAllZero(m_min, m_max))
        return;
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateROI({m_min, m_max}, true, overlap);
    const int32_t id = overlap ? m_nextNegativeId-- : m_nextPositiveId++;
    const glm::vec3 voxelSize = ReadDBVec3(m_db, "voxelSize", glm::vec3(1.0f));
    m_selectedRoiId = id;
    m_roiList.push_back({id, {m_min, m_max}});
    std::sort(m_roiList.begin(), m_roiList.end(), RoiOrder);
    ++m_roiCount;
    const std::string idText = std::to_string(id);
    if (!ConfigManager::GetBoolVariable("demoMode"))
    {
        const glm::vec3 scale = 1.0f / voxelSize;
        m_db.PutRaw(FormKey("roiMeta::" + idText), EncodeRoiMeta(id, m_min * scale, m_max * scale));
    }
    WriteDBVec3(m_db, FormKey("roiMin::" + idText).c_str(), m_min);
    WriteDBVec3(m_db, FormKey("roiMax::" + idText).c_str(), m_max);
}

void ROIManager::SelectRoi(int id)
{
    m_enableResizingForMaskOctree = false;
    m_selectedRoiId = id;
    VoxelProject* project = OwnProject();
    DenseVoxelRenderer* dvr = OwnRenderer();
    const int count = std::min(m_roiCount, int(m_roiList.size()));
    const auto found = std::find_if(m_roiList.begin(), m_roiList.begin() + count,
                                    [id](const RoiMeta& r) { return r.id == id; });
    if (id != 0 && found != m_roiList.begin() + count)
    {
        if (dvr)
            dvr->SetMaskPreviewEnabled(true);
        SetRoiBB(found->bb.first, found->bb.second, true);
        m_isRoiDrawn = true;
        m_locked = true;
        m_performRoi = true;
        ApplyBoxToMeshes(project);
        m_maskEditMode = 0;
        m_needRunCountShader = true;
        if (dvr)
        {
            dvr->SetMaskEditPending(true);
            dvr->SetMaskID(m_maskID);
            dvr->ResetIdPair();
        }
        m_undoIdPairs.clear();
        if (project)
        {
            project->CreateHistogram();
            project->CalculateColoc();
            auto& views = project->GetMultivariateDataMap();
            if (const auto view = views.find(MVD::DataSource_MaskStatistics);
                view != views.end() && view->second)
                view->second->Refresh();
        }
        return;
    }
    if (OctreeDriver* octree = OwnOctree())
        octree->SetResolutionMode(0);
    if (dvr)
        dvr->SetMaskPreviewEnabled(false);
    m_isRoiDrawn = false;
    m_locked = false;
    ResetROI();
    if (project)
    {
        project->CreateHistogram();
        project->CalculateColoc();
    }
}

void ROIManager::EraseROI(int id, bool keepMeta)
{
    const auto found = std::find_if(m_roiList.begin(), m_roiList.end(),
                                    [id](const RoiMeta& r) { return r.id == id; });
    if (found == m_roiList.end())
        return;
    m_roiList.erase(found);
    --m_roiCount;
    if (ConfigManager::GetBoolVariable("demoMode"))
        return;
    const std::string idText = std::to_string(id);
    if (!keepMeta)
        m_db.Delete("roiMeta::" + idText);
    m_db.Delete("roiMask::" + idText);
}

uint64_t ROIManager::GetROIDataSize(int id, int channels) const
{
    glm::vec3 extent = m_dimensions;
    if (id != 0)
    {
        const auto found = std::find_if(m_roiList.begin(), m_roiList.end(),
                                        [id](const RoiMeta& r) { return r.id == id; });
        extent = found == m_roiList.end() ? glm::vec3(0.0f)
                                          : glm::abs(found->bb.second - found->bb.first);
    }
    VoxelProject* project = CurrentProject();
    if (channels == 0 || !project)
        return 0;
    const ProjectIO::Project file = project->GetProjectFile();
    const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(
        file.GetDataType(), ProjectIO::Channels(channels));
    const uint64_t bpv = Raster::GetBytesPerVoxel(type);
    const uint64_t n = uint64_t(extent.x * extent.y * extent.z);
    const uint64_t frames = uint64_t(std::max(file.GetFrameCount(), 0));
    const glm::vec3 voxel = CurrentVoxelSize();
    return uint64_t(float(bpv * n * frames) / (voxel.x * voxel.y * voxel.z));
}

std::string ROIManager::ConvertROIDataSizeToString(uint64_t bytes)
{
    double x = double(bytes);
    const char* unit = " B";
    if (x > 1e12)
    {
        unit = " TB";
        x *= 1e-12;
    }
    else if (x > 1e9)
    {
        unit = " GB";
        x *= 1e-9;
    }
    else if (x > 1e6)
    {
        unit = " MB";
        x *= 1e-6;
    }
    else if (x > 1000.0)
    {
        unit = " KB";
        x *= 0.001;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %s", x, unit);
    return text;
}

// ---- loading ----

void ROIManager::InjectDB(ProjectIO::DBAccessor db)
{
    m_db = std::move(db);
    m_roiList.clear();
    m_roiCount = 0;
    const glm::vec3 voxelSize = ReadDBVec3(m_db, "voxelSize", glm::vec3(1.0f));
    int32_t largest = 0, smallest = 0;
    std::string prefix;
    if (m_db.FormKey("roiMeta::", prefix))
        for (ProjectIO::DBIterator it = m_db.Seek(prefix); it.Valid(); it.Next())
        {
            if (it.IsValueEmpty())
                continue;
            RoiMeta meta;
            try
            {
                Qe::FileHandle file = it.GetValueAsFile();
                QeSerialisation::ReadInt(file, meta.id);
                for (glm::vec3* corner : {&meta.bb.first, &meta.bb.second})
                    for (int axis = 0; axis < 3; ++axis)
                        QeSerialisation::ReadFloat(file, (*corner)[axis]);
            }
            catch (const std::exception& error)
            {
                // One damaged record must not cost the others.
                VE_LOG_ERROR("The region stored under %s cannot be read: %s", it.GetKey().c_str(),
                             error.what());
                continue;
            }
            meta.bb.first *= voxelSize;
            meta.bb.second *= voxelSize;
            ++m_roiCount;
            m_roiList.push_back(meta);
            largest = std::max(largest, meta.id);
            smallest = std::min(smallest, meta.id);
        }
    std::sort(m_roiList.begin(), m_roiList.end(), RoiOrder);
    m_nextPositiveId = largest + 1;
    m_nextNegativeId = smallest - 1;
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    if (ConfigManager::GetBoolVariable("demoMode") || (client && client->GetState() == 2))
        return;

    // Mask names and colours.
    const std::string experiment = m_db.ReadCurrentExperiment();
    const std::string suffix = experiment == "default" ? "" : "_" + experiment;
    if (VoxelProject* project = OwnProject())
    {
        const ProjectIO::Project file = project->GetProjectFile();
        const std::vector<uint16_t> ids = file.GetAllMaskIDs(suffix);
        const std::vector<std::string> names = file.GetMaskNamesByIDs(experiment, ids);
        for (size_t i = 0; i < ids.size() && i < names.size(); ++i)
            m_maskNames[ids[i]] = names[i];
    }
    const Raster colors = m_db.GetNamedValue<Raster>("maskColorMap::1", Raster());
    if (colors.Valid())
    {
        m_maskColors.assign(65536, 0u);
        const size_t count = std::min<size_t>(65536, colors.GetDataSize() / 4);
        std::memcpy(m_maskColors.data(), colors.GetData(), count * 4);
        m_maskColors[0] = 0;
    }
}
