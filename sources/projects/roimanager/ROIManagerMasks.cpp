// Mask editing: ids, names and colours, shared settings, undo pairs, 2-D segmentation,
// thresholds and meshes to masks.
#include "projects/roimanager/ROIManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qescene/collision/MeshCollider.h"
#include "taskmanager/TaskManager.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace
{
int SegmentationAxis()
{
    const int plane = ConfigManager::GetIntVariable("imagingPlaneFor2DSegmentation");
    return plane >= 0 && plane <= 2 ? plane : -1;
}

template <typename T> void ClearOutside(Raster& mask, const Raster& image, float lo, float hi)
{
    const glm::ivec3 size = mask.GetSize();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
        {
            T* row = reinterpret_cast<T*>(mask.GetScanLinePtr(y, z, true));
            const T* values = reinterpret_cast<const T*>(image.GetScanLinePtr(y, z, true));
            for (int x = 0; x < size.x; ++x)
                if (float(values[x]) < lo || float(values[x]) > hi)
                    row[x] = 0;
        }
}
} // namespace

// ---- ids, names, colours ----

int ROIManager::GetNextUnusedMaskID(int start)
{
    OctreeDriver* octree = OwnOctree();
    const uint16_t id = octree ? octree->GetNextUnusedMaskID(uint16_t(start)) : uint16_t(0);
    if (auto found = m_maskNames.find(id); found != m_maskNames.end())
    {
        found->second = std::to_string(id);
        if (VoxelProject* project = OwnProject())
            project->GetProjectFile().RemoveMaskNameAndTagsByID(id);
    }
    return id;
}

std::string ROIManager::GetMaskNameByID(int id) const
{
    if (id >= 0 && id <= 65535)
        if (auto found = m_maskNames.find(uint16_t(id)); found != m_maskNames.end())
            return found->second;
    return std::to_string(id);
}

void ROIManager::UpdateExistingMaskName(int id, std::string name)
{
    if (id < 0 || id > 65535)
    {
        VE_LOG_ERROR("Mask id %d does not exist; its name is not stored.", id);
        return;
    }
    m_maskNames[uint16_t(id)] = std::move(name);
}

uint32_t ROIManager::GetMaskColorByID(int id) const
{
    return id >= 0 && size_t(id) < m_maskColors.size() ? m_maskColors[size_t(id)] : 0u;
}

void ROIManager::SetMaskColorByID(int color, int id)
{
    if (id >= 0 && size_t(id) < m_maskColors.size())
        m_maskColors[size_t(id)] = id == 0 ? 0u : uint32_t(color);
}

std::string ROIManager::GetMaskColorHexStringByID(int id) const
{
    if (id < 0 || size_t(id) >= m_maskColors.size())
        return {};
    const uint32_t c = m_maskColors[size_t(id)];
    char text[9];
    std::snprintf(text, sizeof(text), "%02x%02x%02xff", c & 0xFFu, (c >> 8) & 0xFFu,
                  (c >> 16) & 0xFFu);
    return text;
}

// ---- settings ----

void ROIManager::SetColocChannels(int index, int channel)
{
    if (index == 0 || index == 1)
        m_colocChannels[index] = channel;
}

bool ROIManager::ResetNeedRunCountShader()
{
    const bool need = m_needRunCountShader;
    m_needRunCountShader = false;
    return need;
}

// ---- undo pairs ----

void ROIManager::PushUndoIdPair(glm::uvec2 pair)
{
    if (pair.x == 0 || pair.x == pair.y || (!m_undoIdPairs.empty() && m_undoIdPairs.back() == pair))
        return;
    m_undoIdPairs.push_back(pair);
}

glm::uvec2 ROIManager::PopUndoIdPair()
{
    if (m_undoIdPairs.empty())
        return glm::uvec2(0);
    const glm::uvec2 pair = m_undoIdPairs.back();
    m_undoIdPairs.pop_back();
    return pair;
}

// ---- 2-D segmentation ----

void ROIManager::SetIs2DSegmentationMode(bool on)
{
    m_is2DSegmentationMode = on;
    if (on)
        m_enableResizingForMaskOctree = false;
}

int ROIManager::Get2DSegmentationSliceCount() const
{
    const int axis = SegmentationAxis();
    VoxelProject* project = CurrentProject();
    if (axis < 0 || !project || !project->GetTransformation())
        return 0;
    glm::vec3 lo, hi;
    project->GetTransformation()->GetBoundingBox(lo, hi);
    const glm::vec3 voxel = CurrentVoxelSize();
    return int((hi[axis] - lo[axis]) / voxel[axis]);
}

void ROIManager::Set2DSegmentationSlice(int n)
{
    m_2DSegmentationSlice =
        n == 0 ? 1 : int(std::min(unsigned(n), unsigned(Get2DSegmentationSliceCount())));
    m_areMenusDirty = {true, true};
}

void ROIManager::Perform2DSegmentationSlice()
{
    const int axis = SegmentationAxis();
    if (!m_is2DSegmentationMode || axis < 0)
        return;
    m_2DSegmentationSlice =
        int(std::min(unsigned(m_2DSegmentationSlice), unsigned(Get2DSegmentationSliceCount())));
    VoxelProject* project = CurrentProject();
    glm::vec3 lo(0.0f), hi(0.0f);
    if (project && project->GetTransformation())
        project->GetTransformation()->GetBoundingBox(lo, hi);
    const glm::vec3 voxel = CurrentVoxelSize();
    m_min[axis] = float(m_2DSegmentationSlice - 1) * voxel[axis] + lo[axis];
    m_max[axis] = m_min[axis] + voxel[axis];
    if (m_locked)
    {
        const std::string id = std::to_string(m_selectedRoiId);
        WriteDBVec3(m_db, FormKey("roiMin::" + id).c_str(), m_min);
        WriteDBVec3(m_db, FormKey("roiMax::" + id).c_str(), m_max);
    }
}

// ---- mask operations ----

void ROIManager::ResetCurrentMask()
{
    if (DenseVoxelRenderer* dvr = OwnRenderer())
    {
        dvr->UploadMaskVolume(false);
        dvr->SetMaskEditPending(false);
    }
    if (OctreeDriver* octree = OwnOctree())
        octree->ResetMaskedVolume();
}

Raster ROIManager::ThresholdMask(Raster mask, Raster image, ProjectIO::DBAccessor db)
{
    const std::string experiment = db.GetExperiment();
    const std::string renderer = db.GetValue<std::string>(experiment + "::activeRenderer", "");
    std::string window;
    bool found = false;
    for (ProjectIO::DBIterator it = db.Seek(experiment + "::renders::" + renderer + "::");
         it.Valid(); it.Next())
    {
        const std::string key = it.GetKey();
        const size_t colon = key.find_last_of(':');
        if (key.substr(colon == std::string::npos ? 0 : colon + 1) == "u_threshold")
        {
            found = ProjectIO::DBAccessor::Decode(it.GetValue(), window);
            break;
        }
    }
    // Without a stored window nothing is cleared.
    if (!found || !mask.Valid() || !image.Valid() || image.GetSize() != mask.GetSize())
        return mask;
    std::istringstream numbers(window);
    std::string first, second;
    numbers >> first >> second;
    float lo = std::exp(std::stof(first));
    float hi = std::exp(std::stof(second));
    if (mask.GetDataType() == Raster::R8)
    {
        lo *= 255.0f;
        hi *= 255.0f;
        if (image.GetBytesPerVoxel() == 1)
            ClearOutside<uint8_t>(mask, image, lo, hi);
    }
    else if (mask.GetDataType() == Raster::R16)
    {
        lo *= 65535.0f;
        hi *= 65535.0f;
        if (image.GetBytesPerVoxel() == 2)
            ClearOutside<uint16_t>(mask, image, lo, hi);
    }
    return mask;
}

void ROIManager::MeshToMask(aabbf roi, aabbf volumeBox, glm::mat4 grid, dvrPtr dvr, void* collider)
{
    if (!dvr || !collider)
    {
        VE_LOG_ERROR("A mesh can only fill a mask with a renderer and a mesh.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        if (m_runningTasks != 0)
            return;
        ++m_runningTasks;
    }
    dvr->UploadMaskVolume(false);
    std::shared_ptr<Raster> volume = dvr->GetMaskVolume();
    const MeshCollider* mesh = static_cast<const MeshCollider*>(collider);
    const uint16_t id = m_maskID;
    TaskManager::Task task(
        [this, volume, mesh, grid, id]()
        {
            if (!volume || !volume->Valid() || volume->GetDataType() != Raster::R16)
                return;
            const glm::ivec3 n = volume->GetSize();
            const glm::vec3 origin(grid[3]), dx(grid[0]), dy(grid[1]), dz(grid[2]);
            glm::vec3 px = origin;
            for (int x = 0; x < n.x; ++x, px += dx)
            {
                glm::vec3 py = px;
                for (int y = 0; y < n.y; ++y, py += dy)
                {
                    glm::vec3 p = py;
                    for (int z = 0; z < n.z; ++z, p += dz)
                    {
                        if (m_isDestroying)
                            return;
                        float distance = 0.0f;
                        int32_t crossings = 0;
                        if (mesh->Raycast(p, dx, distance, crossings) && crossings > 0 &&
                            crossings % 2 == 1)
                            reinterpret_cast<uint16_t*>(volume->GetScanLinePtr(y, z, true))[x] = id;
                    }
                }
            }
        },
        [this, roi, volumeBox, dvr]()
        {
            SetRoiBB(roi.first, roi.second, true);
            m_needRunCountShader = true;
            if (VoxelProject* project = CurrentProject(); project && project->GetOctree())
                project->GetOctree()->SetRoi(roi.first, roi.second);
            const glm::vec3 extent = volumeBox.second - volumeBox.first;
            if (glm::all(glm::notEqual(extent, glm::vec3(0.0f))))
                dvr->SetRoiTransform((roi.first - volumeBox.first) / extent,
                                     (roi.second - volumeBox.first) / extent, false);
            dvr->UploadMaskVolume(true);
            SaveRoiMeta(false);
            m_areMenusDirty = {true, true};
            {
                std::lock_guard<std::mutex> lock(m_taskMutex);
                --m_runningTasks;
            }
            m_locked = true;
        });
    m_taskManager->AddTask(std::move(task));
}
