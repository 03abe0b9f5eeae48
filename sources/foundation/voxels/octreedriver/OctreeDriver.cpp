#include "foundation/voxels/octreedriver/OctreeDriver.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/densevoxel/FreeVideoMemory.h"
#include "foundation/voxels/octreedriver/DataSliceRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriverServices.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/VRWorldTransform.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/matrix.hpp>
#include <thread>

namespace
{
// How long GetValueAtPosition waits for a block the storage is reading.
constexpr auto k_valueWait = std::chrono::seconds(30);

int64_t IntPow(int64_t base, int exponent)
{
    int64_t r = 1;
    for (int i = 0; i < exponent; ++i)
        r *= base;
    return r;
}

// Signed distance of p from the box: negative inside.
float BoxDistance(const BlockBox& box, const glm::vec3& p)
{
    const glm::vec3 half = (box.max - box.min) * 0.5f;
    const glm::vec3 q = glm::abs(p - box.Centre()) - half;
    return glm::length(glm::max(q, glm::vec3(0.0f))) + std::min(std::max({q.x, q.y, q.z}), 0.0f);
}

bool Finite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

// Sets a uniform of the bound program only where the program has it.
template <typename Setter> void SetIfPresent(Qe::Shader& program, const char* name, Setter set)
{
    const int location = program.GetUniform(name).location;
    if (location >= 0)
        set(location);
}

float Median(float a, float b, float c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}
} // namespace

struct OctreeDriver::CheckGuard
{
    std::mutex mutex;
    OctreeDriver* owner = nullptr;
};

OctreeDriver::OctreeDriver() : m_checkGuard(std::make_shared<CheckGuard>())
{
    m_checkGuard->owner = this;
    m_residentHeap.values = &m_lastUsed;
}

OctreeDriver::~OctreeDriver()
{
    WaitForMaskSaves();
    std::lock_guard<std::mutex> lock(m_checkGuard->mutex);
    m_checkGuard->owner = nullptr;
}

int64_t OctreeDriver::NodeCount(int treeK, int pyramidHeight)
{
    if (treeK < 2 || pyramidHeight < 0)
        return 0;
    return (IntPow(treeK, pyramidHeight + 1) - 1) / (treeK - 1);
}

int OctreeDriver::LevelOf(int64_t node) const
{
    int level = 0;
    while (node > 0)
    {
        node = (node - 1) / m_treeK;
        ++level;
    }
    return level;
}

BlockBox OctreeDriver::ChildBox(const BlockBox& box, int c, int treeK)
{
    const bool valid = (treeK == 8 || treeK == 4) && c >= 0 && c < treeK;
    VEASSERT(valid, "false");
    if (!valid)
        return {};
    const glm::vec3 m = box.Centre();
    BlockBox child = box;
    for (int axis = 0; axis < (treeK == 8 ? 3 : 2); ++axis)
    {
        if (c & (1 << axis))
            child.min[axis] = m[axis];
        else
            child.max[axis] = m[axis];
    }
    return child;
}

void OctreeDriver::Init(ProjectIO::Project project, ITransformation* transformation,
                        RenderSchemes* renderSchemes, DenseVoxelRenderer* renderer,
                        OctreeDriverServices* core, bool isAttached)
{
    m_isAttached = isAttached;
    m_project = std::move(project);
    m_blockSize = m_project.GetBlockSize();
    m_treeK = m_project.GetTreeK();
    const int height = m_project.GetPyramidHeight();
    const int64_t nodes = NodeCount(m_treeK, height);
    m_blockCount = int32_t(std::clamp<int64_t>(nodes, 0, INT32_MAX));

    // The slots of an earlier Init go with their textures, so the heap and the
    // resident count start empty too.
    ClearCache();
    m_blockSlots.assign(size_t(m_blockCount), GpuBlockSlot());
    // Drivers without a renderer only read values, possibly on a thread without a GL
    // context: their slots stay without textures.
    if (renderer)
        for (GpuBlockSlot& slot : m_blockSlots)
            slot.texture.InitEmpty();
    m_absentBlocks.assign(size_t(m_blockCount), false);
    m_selectedBlocks.assign(size_t(m_blockCount), false);
    m_inRoiBlocks.assign(size_t(m_blockCount), true);
    m_uploadFailures.assign(size_t(m_blockCount), 0);
    m_lastUsed.assign(size_t(m_blockCount), INT64_MAX);
    m_residentHeap.values = &m_lastUsed;

    const Raster::DataType rasterType = ProjectIO::DataTypeAndChannelToRasterType(
        m_project.GetDataType(), m_project.GetChannelCount());
    const int64_t blockBytes = int64_t(Raster::GetBytesPerVoxel(rasterType)) * m_blockSize.x *
                               m_blockSize.y * m_blockSize.z;
    m_blockBytes = int32_t(std::clamp<int64_t>(blockBytes, 0, INT32_MAX));

    m_transformation = transformation;
    m_renderSchemes = renderSchemes;
    m_dvr = renderer;
    m_maskBlockSize = (m_blockSize + 3) / 4 * 4;

    m_core = core;
    m_frame = 0;
    m_useClock = 0;
    m_useHeadClipping = true;
    m_residentBlockCount = 0;
    m_frameBudget = uint64_t(1) << 30;
    m_viewKnown = m_viewStill = false;

    // Drivers without a renderer only read values and need no GPU figures.
    m_freeVideoMemoryKB = renderer ? QueryFreeVideoMemoryKB() : 0;
    m_cacheBytes =
        std::max<uint64_t>(uint64_t(m_freeVideoMemoryKB) * 8192 / 10, 27 * uint64_t(m_blockBytes));
    m_maskBlockBytes = 2 * m_maskBlockSize.x * m_maskBlockSize.y * m_maskBlockSize.z;
    m_maxCachedBlocks = m_blockBytes < 1 ? 0 : int32_t(m_cacheBytes / uint64_t(m_blockBytes));
    m_maxCachedBlocksWithMask =
        m_blockBytes < 1 ? 0 : int32_t(m_cacheBytes / uint64_t(m_blockBytes + m_maskBlockBytes));
    if (m_blockBytes < 1)
        m_cacheBytes = 0;

    m_lodScale = 1.0f;
    m_cutPlaneIndex = 0;
    m_orthogonalPatchesEnabled = false;
    m_patchTransform = glm::mat4(1.0f);
    m_patchSize = 0.0f;
    m_patchCentre = glm::vec3(0.0f);
    m_patchFBOs.clear();
    if (renderer)
        for (int k = 0; k < 3; ++k)
        {
            m_patchFBOs.push_back(std::make_unique<Qe::FBO>());
            m_patchFBOs.back()->Init(512, 512, false, true, true, false);
        }
    m_savedProjectCacheSize = 0;
    {
        std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
        m_cutPlaneCount = 0;
        m_cutPlanes.assign(k_maxCutPlanes, glm::vec4(0.0f));
    }
    m_ignoreMaskOctree = false;
    m_multiplayerActive = false;
    m_roiEnabled = false;
    m_maskID = 1;
    m_forceHighRes = false;
    m_resolutionMode = 0;
    m_maxFixedLevel = height;
    const int maxLevel = ConfigManager::GetIntVariable("maxLevel");
    m_fixedLevel = maxLevel != 0 ? std::min(maxLevel - 1, height) : height;
    InitMaskState();
    // Made when the masks' shapes are first drawn alone: a block's worth of video memory
    // and its upload would otherwise delay the first frame of every project.
    m_fullMaskTexture = VoxelTexture3D();
}

VoxelTexture3D* OctreeDriver::FullMaskTexture()
{
    if (!m_fullMaskTexture.texture && m_dvr && m_blockCount > 0)
    {
        Raster full = Raster::ConstructEmpty(Raster::R16, m_maskBlockSize);
        for (int z = 0; z < m_maskBlockSize.z; ++z)
            for (int y = 0; y < m_maskBlockSize.y; ++y)
            {
                uint16_t* line = reinterpret_cast<uint16_t*>(full.GetScanLinePtr(y, z, true));
                std::fill(line, line + m_maskBlockSize.x, uint16_t(0xFFFF));
            }
        m_fullMaskTexture.InitEmpty();
        m_fullMaskTexture.Upload(full);
    }
    return m_fullMaskTexture.texture ? &m_fullMaskTexture : nullptr;
}

void OctreeDriver::ClearCache()
{
    m_spareBlockTextures.clear();
    for (GpuBlockSlot& slot : m_blockSlots)
    {
        if (slot.loaded)
        {
            slot.texture.ResetToPlaceholder();
            slot.loaded = false;
        }
    }
    m_residentBlockCount = 0;
    while (!m_residentHeap.Empty())
        m_residentHeap.Pop();
    ClearDrawList();
}

void OctreeDriver::ReduceCacheByIDs(const std::set<uint64_t>& keep)
{
    for (size_t id = 0; id < m_blockSlots.size(); ++id)
    {
        GpuBlockSlot& slot = m_blockSlots[id];
        if (slot.loaded && keep.count(id) == 0)
        {
            slot.texture.ResetToPlaceholder();
            slot.loaded = false;
            --m_residentBlockCount;
        }
    }
    std::vector<uint64_t> kept;
    while (!m_residentHeap.Empty())
    {
        const uint64_t id = m_residentHeap.Top();
        m_residentHeap.Pop();
        if (keep.count(id))
            kept.push_back(id);
    }
    for (uint64_t id : kept)
        m_residentHeap.Push(id);
}

int64_t OctreeDriver::GetMaxCachedBlockCount() const
{
    return m_dvr && m_dvr->GetIsMaskPreviewEnabled() ? m_maxCachedBlocksWithMask
                                                     : m_maxCachedBlocks;
}

void OctreeDriver::UpdateFixedLevel(int32_t level, bool clampToMax)
{
    m_fixedLevel = clampToMax ? std::min(level, m_maxFixedLevel) : level;
}

void OctreeDriver::UpdateMaxFixedLevelByRoi(const glm::vec3& roiMin, const glm::vec3& roiMax)
{
    if (!m_transformation)
        return;
    BlockBox b;
    m_transformation->GetBoundingBox(b.min, b.max);
    const int h = m_project.GetPyramidHeight();
    const float zf = m_treeK == 4 ? 1.0f : 0.5f;
    glm::vec3 s((b.max.x - b.min.x) * std::pow(0.5f, float(h)),
                (b.max.y - b.min.y) * std::pow(0.5f, float(h)),
                (b.max.z - b.min.z) * std::pow(zf, float(h)));
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f)
    {
        m_resolutionMode = m_maxFixedLevel = m_fixedLevel = 0;
        return;
    }
    int level = h;
    for (; level >= 1; --level)
    {
        const glm::vec3 count = glm::ceil((roiMax - b.min) / s) - glm::floor((roiMin - b.min) / s);
        if (int64_t(count.x * count.y * count.z) <= m_maxCachedBlocksWithMask)
            break;
        s.x /= 0.5f;
        s.y /= 0.5f;
        s.z /= zf;
    }
    level = std::max(level, 0);
    m_maxFixedLevel = level;
    if (m_resolutionMode == 1)
        m_fixedLevel = std::min(m_fixedLevel, level);
}

void OctreeDriver::SetFrame(int32_t frame)
{
    if (frame == m_frame)
        return;
    // Slots keep their blocks: their frame tags no longer match, so the next updates
    // re-upload the new frame's blocks in place.
    m_frame = frame;
    // Mask nodes belong to one frame; the new frame's load from the file on demand.
    if (m_dvr && m_dvr->GetIsMaskPreviewEnabled())
        ClearMaskNodes(false, true);
}

void OctreeDriver::SetRoi(const glm::vec3& min, const glm::vec3& max)
{
    std::lock_guard<std::mutex> lock(m_checkGuard->mutex);
    m_roiMin = min;
    m_roiMax = max;
    m_roiEnabled = true;
}

void OctreeDriver::SetForceHighRes(bool on)
{
    m_forceHighRes = on;
    m_roiEnabled = false;
    if (!on)
    {
        m_resolutionMode = m_savedResolutionMode;
        m_fixedLevel = m_savedFixedLevel;
        ClearCache();
        if (m_savedProjectCacheSize != 0)
            m_project.SetCacheSize(m_savedProjectCacheSize);
        return;
    }
    m_savedResolutionMode = m_resolutionMode;
    m_savedFixedLevel = m_fixedLevel;
    m_resolutionMode = 1;
    const int height = m_project.GetPyramidHeight();
    const int maxLevel = ConfigManager::GetIntVariable("maxLevel");
    m_fixedLevel = (maxLevel != 0 && maxLevel - 1 < height) ? maxLevel - 1 : height;
    if (m_project.GetCacheSize() < m_project.GetMaxCacheSize())
    {
        m_savedProjectCacheSize = m_project.GetCacheSize();
        m_project.SetCacheSize(m_project.GetMaxCacheSize());
    }
}

// ---- tests of boxes ----

float OctreeDriver::Metric(const BlockBox& box) const
{
    const float d = BoxDistance(box, m_localHeadPosition);
    if (!(d >= 0.0f))
        return 0.0f;
    const glm::vec3 size = box.max - box.min;
    glm::vec3 v;
    for (int a = 0; a < 3; ++a)
        v[a] = float(m_blockSize[a]) / std::atan(size[a] / d);
    return Median(v.x, v.y, v.z);
}

bool OctreeDriver::CutAway(const BlockBox& box) const
{
    const int count = std::min<int>(m_cutPlaneCount, int(m_cutPlanes.size()));
    for (int i = 0; i < count; ++i)
    {
        const glm::vec4& p = m_cutPlanes[size_t(i)];
        if (p == glm::vec4(0.0f))
            break;
        float highest = p.w;
        for (int a = 0; a < 3; ++a)
            highest += std::max(p[a] * box.min[a], p[a] * box.max[a]);
        if (highest < 0.0f)
            return true;
    }
    return false;
}

bool OctreeDriver::MeetsRoi(const BlockBox& box) const
{
    for (int a = 0; a < 3; ++a)
        if (!(box.min[a] < m_roiMax[a] && box.max[a] > m_roiMin[a]))
            return false;
    return true;
}

bool OctreeDriver::ShouldRefine(const BlockBox& box) const
{
    if (m_resolutionMode != 0)
        return !CutAway(box) && !(m_roiEnabled && !MeetsRoi(box));
    if (!m_frustum.IntersectsBox(box.min, box.max))
        return false;
    if (Metric(box) > ConfigManager::GetFloatVariable("blockStop") * m_lodScale)
        return false;
    return !CutAway(box);
}

bool OctreeDriver::IsCurrent(int64_t node) const
{
    const GpuBlockSlot& slot = m_blockSlots[size_t(node)];
    return slot.texture.HasData() && slot.texture.m_frameTag == m_frame;
}

float OctreeDriver::GetBlockDistance(const BlockBox& box) const
{
    const float scale = m_transformation ? m_transformation->GetScale() : 1.0f;
    return BoxDistance(box, m_localHeadPosition) * scale;
}

// ---- view ----

void OctreeDriver::SetUpCullCamera(const Qe::Camera& camera)
{
    std::lock_guard<std::mutex> lock(m_checkGuard->mutex);
    m_cullCamera = camera;
    m_cullCamera.SetClipPlanes(0.007f, 100.0f);
    m_cullCamera.UpdateProjectionMatrix();
    const glm::mat4 model =
        m_transformation ? m_transformation->GetCorrectedTransform() : glm::mat4(1.0f);
    m_frustum = Qe::Frustum::FromMatrix(m_cullCamera.GetProjectionMatrix() *
                                        m_cullCamera.GetViewProjectionMatrix() * model);
}

void OctreeDriver::UpdateView()
{
    Qe::VRWorldTransform* world = m_core ? m_core->GetVRWorldTransform() : nullptr;
    std::lock_guard<std::mutex> lock(m_checkGuard->mutex);
    if (m_useFakeHeadPosition)
        m_headPosition = m_fakeHeadPosition;
    else if (world)
        m_headPosition = world->GetTrackedWorldPosition();
    if (world)
        m_viewDirection = glm::normalize(glm::vec3(world->GetMatrix() * glm::vec4(0, 0, -1, 0)));

    const glm::mat4 model =
        m_transformation ? m_transformation->GetCorrectedTransform() : glm::mat4(1.0f);
    m_cullCamera.SetClipPlanes(0.007f, 100.0f);
    m_cullCamera.SetPosition(m_headPosition);
    m_cullCamera.UpdateProjectionMatrix();
    const glm::mat4 cull =
        m_cullCamera.GetProjectionMatrix() * m_cullCamera.GetViewProjectionMatrix() * model;
    m_frustum = Qe::Frustum::FromMatrix(cull);
    const glm::mat4 inverse = glm::inverse(model);
    const glm::vec3 head = glm::vec3(inverse * glm::vec4(m_headPosition, 1.0f));
    // A tracked head never holds exactly still, so only a view without motion (a desktop
    // view nobody is turning) counts as still.
    m_viewStill = m_viewKnown && cull == m_lastCullMatrix && head == m_localHeadPosition;
    m_viewKnown = true;
    m_lastCullMatrix = cull;
    m_localHeadPosition = head;
    const glm::vec3 direction(inverse * glm::vec4(m_viewDirection, 0.0f));
    m_localViewDirection = glm::length(direction) > 0.0f ? glm::normalize(direction) : direction;
}

// ---- streaming ----

void OctreeDriver::Update()
{
    // Spare block storage is the driver's to fill: free as far as the budget goes. Only
    // level-of-detail streaming evicts into it.
    if (m_resolutionMode != 0)
        m_spareBlockTextures.clear();
    m_freeVideoMemoryKB = m_dvr
                              ? int32_t(std::min<int64_t>(int64_t(QueryFreeVideoMemoryKB()) +
                                                              int64_t(m_spareBlockTextures.size()) *
                                                                  m_blockBytes / 1024,
                                                          INT32_MAX))
                              : 0;
    m_frameBudget = (uint64_t(m_residentBlockCount.load()) * uint64_t(m_blockBytes) +
                     uint64_t(std::max(m_freeVideoMemoryKB, 0)) * 1024) *
                    80 / 100;
    m_missingBlockCount = 0;
    m_uploadsThisUpdate = 0;
    if (m_project.GetFrameCount() <= 0 || m_blockCount == 0 || !m_dvr)
        return;

    MultiplayerClient* multiplayer = m_core ? m_core->GetMultiplayerClient() : nullptr;
    m_multiplayerActive = multiplayer && multiplayer->IsActiveState();
    NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
    if (m_ignoreMaskOctree && !(narration && narration->GetState() != 0))
    {
        m_ignoreMaskOctree = false;
        // The mask octree is back: every block's mask may be edited again.
        ResetMaskRasterUpdated(true);
    }

    BlockBox root;
    if (m_transformation)
        m_transformation->GetBoundingBox(root.min, root.max);
    UpdateView();
    const int levels = ConfigManager::GetIntVariable("maxLevel");
    m_showSubBoxes = ConfigManager::GetBoolVariable("showSubBoundBoxs");

    // Nodes stamped from here on are used by this update's view.
    const uint64_t viewStamp = m_useClock;
    // Blocks asked for that the storage is still reading.
    int64_t awaited = 0;
    if (m_resolutionMode == 0 &&
        !(m_blockSlots[0].loaded && m_blockSlots[0].texture.m_frameTag == m_frame))
        awaited += UploadRequest({0, 0.0f, root, root}, false) == Upload::Awaited ? 1 : 0;
    Stamp(0);
    m_requests.clear();
    m_viewResidentCount = 0;

    if (m_ignoreMaskOctree || m_resolutionMode == 0)
    {
        TraverseAuto(0, root, levels);
    }
    else
    {
        TraverseFixed(0, root);
        if (!m_forceHighRes && m_showSubBoxes)
            DrawFixedLevelDebugBoxes();
    }
    {
        std::lock_guard<std::mutex> lock(m_checkGuard->mutex);
        m_roiEnabled = false;
    }

    std::sort(m_requests.begin(), m_requests.end(),
              [](const BlockRequest& a, const BlockRequest& b) { return a.distance < b.distance; });
    if (m_resolutionMode == 0)
        FitRequestsToBudget(viewStamp);
    for (const BlockRequest& request : m_requests)
        awaited += UploadRequest(request, true) == Upload::Awaited ? 1 : 0;
    if (m_resolutionMode == 0)
        MakeAwaitedStorage(awaited);
    Evict();
    // Once nothing is awaited the spare storage has no taker.
    if (m_missingBlockCount == 0)
        m_spareBlockTextures.clear();
}

int64_t OctreeDriver::LevelOfDetailCapacity() const
{
    if (m_blockBytes < 1)
        return 0;
    const uint64_t blockBytes = uint64_t(m_blockBytes);
    const uint64_t held = uint64_t(m_residentBlockCount.load()) * blockBytes +
                          uint64_t(std::max(m_freeVideoMemoryKB, 0)) * 1024;
    // Uploads stop at the frame budget and while fewer than eight blocks' worth of video
    // memory is free; both limits follow from what the cache can hold in all.
    return std::max<int64_t>(
        0, std::min<int64_t>(int64_t(m_frameBudget / blockBytes), int64_t(held / blockBytes) - 7));
}

void OctreeDriver::FitRequestsToBudget(uint64_t viewStamp)
{
    if (m_requests.empty())
        return;
    // A node is refined only once all its children are resident, so a sibling group that
    // does not fit beside the blocks the view uses would be uploaded, evicted and asked
    // for again every frame. Groups are taken nearest first while they fit; the others
    // stay at their parent's coarser level and are not asked for (nor missing).
    const int64_t capacity = LevelOfDetailCapacity();
    int64_t used = m_viewResidentCount;
    std::map<int32_t, bool> taken;
    std::vector<BlockRequest> kept;
    for (const BlockRequest& request : m_requests)
    {
        const int32_t parent = (request.block - 1) / m_treeK;
        auto [it, first] = taken.try_emplace(parent, false);
        if (first)
        {
            int64_t group = 0;
            const int64_t child = int64_t(parent) * m_treeK + 1;
            for (int i = 0; i < m_treeK && child + i < m_blockCount; ++i)
                if (m_inRoiBlocks[size_t(child + i)] && !m_absentBlocks[size_t(child + i)])
                    ++group;
            it->second = used + group <= capacity;
            if (it->second)
            {
                used += group;
                // Its resident children belong to the view now: eviction spares them.
                for (int i = 0; i < m_treeK && child + i < m_blockCount; ++i)
                    if (m_blockSlots[size_t(child + i)].texture.HasData())
                        Stamp(child + i);
            }
        }
        if (it->second)
            kept.push_back(request);
    }
    m_requests = std::move(kept);

    // Blocks the view no longer reaches make room first.
    int64_t arriving = 0;
    for (const BlockRequest& request : m_requests)
        arriving += m_blockSlots[size_t(request.block)].texture.HasData() ? 0 : 1;
    while (m_residentBlockCount.load() + arriving > capacity && !m_residentHeap.Empty())
    {
        m_residentHeap.Rebuild();
        if (m_lastUsed[size_t(m_residentHeap.Top())] >= int64_t(viewStamp))
            break;
        EvictOne(true);
    }
}

void OctreeDriver::TraverseAuto(int32_t node, const BlockBox& box, int levelsLeft)
{
    const bool leaf = !(ShouldRefine(box) && levelsLeft != 1);
    m_selectedBlocks[size_t(node)] = leaf;
    bool allCurrent = true, allAbsent = true;
    const int64_t first = int64_t(node) * m_treeK + 1;
    for (int i = 0; i < m_treeK && first + i < m_blockCount; ++i)
    {
        const int64_t c = first + i;
        const bool inRoi = !m_roiEnabled || MeetsRoi(ChildBox(box, i, m_treeK));
        m_inRoiBlocks[size_t(c)] = inRoi;
        if (!inRoi)
            continue;
        const bool absent = m_absentBlocks[size_t(c)];
        if (!IsCurrent(c) && !absent)
            allCurrent = false;
        if (!absent)
            allAbsent = false;
    }
    if (first < m_blockCount && !leaf && allCurrent && !allAbsent)
    {
        for (int i = 0; i < m_treeK && first + i < m_blockCount; ++i)
            if (m_inRoiBlocks[size_t(first + i)])
                TraverseAuto(int32_t(first + i), ChildBox(box, i, m_treeK), levelsLeft - 1);
    }
    else if (!m_absentBlocks[size_t(node)])
    {
        if (!leaf && !allCurrent)
            RequestChildren(node, box);
        if (m_showSubBoxes)
            DrawDebugBox(box, first < m_blockCount ? glm::ivec4(1, 10, 1, 255)
                                                   : glm::ivec4(10, 10, 1, 255));
    }
    if (m_blockSlots[size_t(node)].texture.HasData())
        ++m_viewResidentCount;
    Stamp(node);
}

void OctreeDriver::DrawDebugBox(const BlockBox& box, const glm::ivec4& colour)
{
    OctreeDriverProject* project =
        m_core ? (m_isAttached ? m_core->GetAttachedProject() : m_core->GetProject()) : nullptr;
    GeometryRenderer* front = project ? project->GetGrFront() : nullptr;
    if (!front)
        return;
    UserGeometrySync unshared;
    front->DrawBox(unshared, box.min, box.max, glm::mat4(1.0f), -1.0f, 0.0005f, &colour);
}

void OctreeDriver::DrawFixedLevelDebugBoxes()
{
    for (const DrawBlock& entry : GetDrawList())
        if (m_blockSlots[size_t(entry.block)].texture.HasData() &&
            (!m_roiEnabled || MeetsRoi(entry.box)))
            DrawDebugBox(entry.box, glm::ivec4(10, 10, 1, 255));
}

void OctreeDriver::RequestChildren(int32_t node, const BlockBox& box)
{
    const int64_t first = int64_t(node) * m_treeK + 1;
    for (int i = 0; i < m_treeK && first + i < m_blockCount; ++i)
    {
        const int32_t c = int32_t(first + i);
        const BlockBox childBox = ChildBox(box, i, m_treeK);
        const float distance = glm::length(childBox.Centre() - m_drawHeadPosition);
        const GpuBlockSlot& slot = m_blockSlots[size_t(c)];
        if (slot.loaded && slot.texture.m_frameTag == m_frame)
            continue;
        if (m_forceHighRes && m_highResDrawn.count(uint64_t(c)))
            continue;
        const bool inRoi = !m_roiEnabled || MeetsRoi(childBox);
        m_inRoiBlocks[size_t(c)] = inRoi;
        if (inRoi)
            m_requests.push_back({c, distance, box, childBox});
    }
}

void OctreeDriver::TraverseFixed(int32_t node, const BlockBox& box)
{
    const int level = LevelOf(node);
    const bool want = level == m_fixedLevel && ShouldRefine(box);
    m_selectedBlocks[size_t(node)] = want;
    if (want && !m_absentBlocks[size_t(node)])
    {
        const float distance = glm::length(box.Centre() - m_drawHeadPosition);
        const GpuBlockSlot& slot = m_blockSlots[size_t(node)];
        if (!(slot.loaded && slot.texture.m_frameTag == m_frame))
        {
            if (m_forceHighRes && m_highResDrawn.count(uint64_t(node)))
            {
                Stamp(node);
                return;
            }
            m_requests.push_back({node, distance, box, box});
        }
    }
    if (!want && level < m_fixedLevel)
    {
        const int64_t first = int64_t(node) * m_treeK + 1;
        for (int i = 0; i < m_treeK && first + i < m_blockCount; ++i)
            TraverseFixed(int32_t(first + i), ChildBox(box, i, m_treeK));
    }
    Stamp(node);
}

bool OctreeDriver::StillWanted(const BlockRequest& request)
{
    bool result = ShouldRefine(request.testBox);
    if (result && m_forceHighRes)
    {
        std::lock_guard<std::mutex> lock(m_drawListMutex);
        result = !m_drawList.empty() && m_highResDrawn.count(uint64_t(request.block)) == 0 &&
                 (m_drawList.front().block == request.block ||
                  m_blockSlots[size_t(m_drawList.front().block)].texture.HasData());
    }
    if (!result)
        --m_missingBlockCount;
    return result;
}

std::function<bool()> OctreeDriver::MakeStillWanted(const BlockRequest& request)
{
    std::weak_ptr<CheckGuard> weak = m_checkGuard;
    return [weak, request]
    {
        const std::shared_ptr<CheckGuard> guard = weak.lock();
        if (!guard)
            return false;
        std::lock_guard<std::mutex> lock(guard->mutex);
        return guard->owner && guard->owner->StillWanted(request);
    };
}

bool OctreeDriver::HasRoom() const
{
    const uint64_t resident = uint64_t(m_residentBlockCount.load()) * uint64_t(m_blockBytes);
    bool room;
    if (m_resolutionMode != 0)
        room = resident <= m_cacheBytes;
    else
        room = resident <= m_frameBudget &&
               int64_t(m_freeVideoMemoryKB) * 1024 >= 8 * int64_t(m_blockBytes);
    return room && WithinUploadCap();
}

bool OctreeDriver::WithinUploadCap() const
{
    // While the view stands still no motion waits for the frame: every block that has
    // arrived goes up at once, so an incomplete view completes in the fewest frames.
    return m_viewStill ||
           uint64_t(m_uploadsThisUpdate.load()) * uint64_t(m_blockBytes) <= m_uploadCapBytes;
}

OctreeDriver::Upload OctreeDriver::UploadRequest(const BlockRequest& request, bool checkRoom)
{
    const Raster raster = m_project.GetBlock(
        m_frame, request.block, true,
        checkRoom ? MakeStillWanted(request) : std::function<bool()>([] { return true; }));
    if (raster.Valid() && (!checkRoom || HasRoom()) && UploadBlock(request.block, raster))
        return Upload::Done;
    MarkMissing(request.block);
    return raster.Valid() || m_absentBlocks[size_t(request.block)] ? Upload::Refused
                                                                   : Upload::Awaited;
}

void OctreeDriver::MakeAwaitedStorage(int64_t awaited)
{
    // The GL thread would otherwise wait for the reads and then make each block's storage
    // as it arrives; spare storage is taken by the next uploads of blocks that had none.
    // Within the budget: the requests were fitted to it, and the spares are what they
    // take up when they arrive.
    const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(
        m_project.GetDataType(), m_project.GetChannelCount());
    const int64_t block = m_blockBytes;
    auto fits = [&]
    {
        const uint64_t taken =
            (uint64_t(m_residentBlockCount.load()) + m_spareBlockTextures.size() + 1) *
            uint64_t(block);
        return int64_t(QueryFreeVideoMemoryKB()) * 1024 - block >= 8 * block &&
               taken <= m_frameBudget;
    };
    while (int64_t(m_spareBlockTextures.size()) < awaited && WithinUploadCap() && fits())
    {
        VoxelTexture3D spare;
        spare.MakeStorage(type, m_blockSize);
        m_spareBlockTextures.push_back(std::move(spare));
        // Made storage costs what an upload into new storage costs.
        ++m_uploadsThisUpdate;
    }
}

bool OctreeDriver::UploadBlock(int32_t block, const Raster& raster)
{
    GpuBlockSlot& slot = m_blockSlots[size_t(block)];
    const bool hadData = slot.texture.HasData();
    auto& gl = OpenGL::Get();
    while (gl.GetError && gl.GetError() != GL_NO_ERROR)
    {
    }
    if (!hadData && !m_spareBlockTextures.empty() &&
        m_spareBlockTextures.back().GetSize() == raster.GetSize())
    {
        VoxelTexture3D::SwapStorage(slot.texture, m_spareBlockTextures.back());
        m_spareBlockTextures.pop_back();
    }
    slot.texture.Upload(raster);
    const bool failed = !slot.texture.HasData() || (gl.GetError && gl.GetError() != GL_NO_ERROR);
    if (failed && !hadData && slot.texture.HasData())
        slot.texture.ResetToPlaceholder(); // spare storage still holding an evicted block
    if (failed)
    {
        // Retried by the next update once; a block that fails again is not asked for
        // every frame but marked absent.
        if (++m_uploadFailures[size_t(block)] >= 2)
        {
            VE_LOG_WARNING("Block %d of frame %d could not be uploaded; it is left out", block,
                           m_frame);
            m_absentBlocks[size_t(block)] = true;
        }
        if (hadData)
        {
            // The slot no longer holds what it held: out of the cache, and out of the
            // heap by taking it to the top.
            slot.texture.ResetToPlaceholder();
            slot.loaded = false;
            --m_residentBlockCount;
            m_lastUsed[size_t(block)] = INT64_MIN;
            m_residentHeap.Rebuild();
            m_residentHeap.Pop();
        }
        return false;
    }
    slot.loaded = true;
    if (!hadData)
    {
        ++m_residentBlockCount;
        m_residentHeap.Push(uint64_t(block));
    }
    slot.texture.m_frameTag = m_frame;
    Stamp(block);
    ++m_uploadsThisUpdate;
    return true;
}

void OctreeDriver::MarkMissing(int32_t block)
{
    ++m_missingBlockCount;
    if (!m_project.DoesBlockExist(m_frame, block))
        m_absentBlocks[size_t(block)] = true;
}

void OctreeDriver::EvictOne(bool keepStorage)
{
    m_residentHeap.Rebuild();
    const uint64_t id = m_residentHeap.Top();
    m_residentHeap.Pop();
    GpuBlockSlot& slot = m_blockSlots[size_t(id)];
    if (keepStorage)
    {
        VoxelTexture3D spare;
        spare.InitEmpty();
        VoxelTexture3D::SwapStorage(slot.texture, spare);
        m_spareBlockTextures.push_back(std::move(spare));
    }
    else
        slot.texture.ResetToPlaceholder();
    slot.loaded = false;
    --m_residentBlockCount;
}

void OctreeDriver::Evict()
{
    if (m_resolutionMode != 0)
        m_frameBudget = m_cacheBytes;
    for (;;)
    {
        if (m_residentBlockCount.load() <= 0 || m_residentHeap.Empty())
            return;
        const bool overBudget =
            uint64_t(m_residentBlockCount.load()) * uint64_t(m_blockBytes) > m_frameBudget;
        bool lowMemory = false;
        if (m_resolutionMode != 0 && m_forceHighRes)
        {
            m_freeVideoMemoryKB = QueryFreeVideoMemoryKB();
            lowMemory = int64_t(m_freeVideoMemoryKB) * 1024 < 8 * int64_t(m_blockBytes);
        }
        if (!overBudget && !lowMemory)
            return;
        EvictOne();
    }
}

// ---- draw lists ----

void OctreeDriver::ClearDrawList()
{
    std::lock_guard<std::mutex> lock(m_drawListMutex);
    m_drawList.clear();
}

std::vector<DrawBlock> OctreeDriver::GetDrawList() const
{
    std::lock_guard<std::mutex> lock(m_drawListMutex);
    return m_drawList;
}

void OctreeDriver::CollectDrawBlocks(int32_t node, const BlockBox& box)
{
    if (node < 0 || node >= m_blockCount)
        return;
    const int64_t first = int64_t(node) * m_treeK + 1;
    bool allResident = true, allAbsent = true;
    for (int i = 0; i < m_treeK && first + i < m_blockCount; ++i)
    {
        const size_t c = size_t(first + i);
        if (!m_inRoiBlocks[c])
            continue;
        if (!m_blockSlots[c].texture.HasData() && !m_absentBlocks[c])
            allResident = false;
        if (!m_absentBlocks[c])
            allAbsent = false;
    }
    if (first >= m_blockCount || m_selectedBlocks[size_t(node)] || !allResident || allAbsent)
    {
        if (!m_absentBlocks[size_t(node)])
        {
            std::lock_guard<std::mutex> lock(m_drawListMutex);
            m_drawList.push_back({box, node});
        }
        return;
    }
    for (const DrawBlock& child : ChildrenNearestFirst(node, box, true))
        if (child.block != -1)
            CollectDrawBlocks(child.block, child.box);
}

void OctreeDriver::CollectFixedLevelBlocks(int32_t node, const BlockBox& box,
                                           std::set<uint64_t>& drawn)
{
    if (node < 0 || node >= m_blockCount)
        return;
    if (LevelOf(node) >= m_fixedLevel)
    {
        const size_t n = size_t(node);
        if (!m_selectedBlocks[n] || m_absentBlocks[n])
            return;
        if (m_forceHighRes ? m_highResDrawn.count(n) != 0 : !m_blockSlots[n].texture.HasData())
            return;
        {
            std::lock_guard<std::mutex> lock(m_drawListMutex);
            m_drawList.push_back({box, node});
        }
        drawn.insert(uint64_t(node));
        return;
    }
    for (const DrawBlock& child : ChildrenNearestFirst(node, box, false))
        if (child.block != -1)
            CollectFixedLevelBlocks(child.block, child.box, drawn);
}

std::vector<DrawBlock> OctreeDriver::ChildrenNearestFirst(int32_t node, const BlockBox& box,
                                                          bool regionOnly) const
{
    std::vector<DrawBlock> children;
    const int64_t first = int64_t(node) * m_treeK + 1;
    for (int i = 0; i < m_treeK; ++i)
    {
        const int64_t c = first + i;
        const bool use = c < m_blockCount && (!regionOnly || m_inRoiBlocks[size_t(c)]);
        children.push_back({ChildBox(box, i, m_treeK), use ? int32_t(c) : -1});
    }
    std::stable_sort(children.begin(), children.end(),
                     [this](const DrawBlock& a, const DrawBlock& b)
                     {
                         return glm::length(a.box.Centre() - m_drawHeadPosition) <
                                glm::length(b.box.Centre() - m_drawHeadPosition);
                     });
    return children;
}

// ---- values ----

int32_t OctreeDriver::GetValueAtPosition(int32_t frame, int32_t channel, const glm::vec3& position)
{
    const int h = m_project.GetPyramidHeight();
    const int K = m_treeK;
    if (m_blockCount == 0 || (K != 8 && K != 4) || !std::isfinite(position.x) ||
        !std::isfinite(position.y) || !std::isfinite(position.z))
        return 0;
    const int32_t d = int32_t(IntPow(2, h));
    glm::ivec3 extent(d, d, K == 4 ? 1 : d);
    glm::vec3 p = position + glm::vec3(extent * m_blockSize) * 0.5f;
    // Outside the volume there is no leaf to read.
    for (int a = 0; a < 3; ++a)
        if (!(p[a] >= 0.0f && p[a] < float(extent[a] * m_blockSize[a])))
            return 0;
    glm::ivec3 coordinate = glm::ivec3(p) / m_blockSize;
    int64_t id = h == 0 ? 0 : (IntPow(K, h) - 1) / (K - 1);
    const int axes = K == 8 ? 3 : 2;
    for (int c = h - 1; c >= 0; --c)
    {
        for (int i = 0; i < axes; ++i)
        {
            const int half = extent[i] / 2;
            if (coordinate[i] >= half)
            {
                coordinate[i] -= half;
                p[i] -= float(half * m_blockSize[i]);
                id += (int64_t(1) << i) * IntPow(K, c);
            }
            extent[i] = half;
        }
    }
    if (!m_project.DoesBlockExist(frame, int(id)))
        return 0;
    Raster block = m_project.GetBlock(frame, int(id), true, [] { return true; });
    const auto deadline = std::chrono::steady_clock::now() + k_valueWait;
    while (!block.Valid() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        block = m_project.GetBlock(frame, int(id), false, {});
    }
    if (!block.Valid())
    {
        VE_LOG_WARNING("Block %lld of frame %d could not be read for a voxel value", (long long)id,
                       frame);
        return 0;
    }
    const glm::ivec3 v(glm::trunc(p));
    const glm::ivec3 size = block.GetSize();
    const int channels = int(m_project.GetChannelCount());
    if (glm::any(glm::lessThan(v, glm::ivec3(0))) || glm::any(glm::greaterThanEqual(v, size)) ||
        channel < 0 || channel >= channels)
        return 0;
    const uint8_t* line = block.GetScanLinePtr(v.y, v.z, true);
    const size_t element = size_t(v.x) * size_t(channels) + size_t(channel);
    switch (m_project.GetDataType())
    {
    case ProjectIO::UINT16:
    {
        uint16_t value;
        std::memcpy(&value, line + element * 2, 2);
        return value;
    }
    case ProjectIO::UINT32:
    {
        int32_t value;
        std::memcpy(&value, line + element * 4, 4);
        return value;
    }
    case ProjectIO::HALF_FLOAT:
    {
        uint16_t value;
        std::memcpy(&value, line + element * 2, 2);
        return int32_t(glm::unpackHalf1x16(value));
    }
    case ProjectIO::FLOAT:
    {
        float value;
        std::memcpy(&value, line + element * 4, 4);
        return std::isfinite(value) ? int32_t(std::clamp(value, -2147483648.0f, 2147483520.0f)) : 0;
    }
    default:
        return line[element];
    }
}

// ---- cut planes and patches ----

std::vector<glm::vec4> OctreeDriver::GetCutPlaneList()
{
    std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
    return m_cutPlanes;
}

void OctreeDriver::SelectCutplaneIndex(int index)
{
    if (index < 0 || index >= k_maxCutPlanes)
    {
        VE_LOG_WARNING("Cut plane %d does not exist; there are %d", index, k_maxCutPlanes);
        return;
    }
    m_cutPlaneIndex = index;
}

int OctreeDriver::NextCutplane()
{
    m_cutPlaneIndex = m_cutPlaneIndex < k_maxCutPlanes - 1 ? m_cutPlaneIndex + 1 : 0;
    return m_cutPlaneIndex;
}

int OctreeDriver::PreviousCutplane()
{
    if (m_cutPlaneIndex > 0)
        --m_cutPlaneIndex;
    return m_cutPlaneIndex;
}

void OctreeDriver::SetCutPlaneOption(bool enable, bool share)
{
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    if (!render || render->IsOptionEnabled("CUT_PLANE") == enable)
        return;
    render->EnableOption("CUT_PLANE", enable, false);
    (void)share; // peers hear of the variant once multiplayer sessions exist
}

int OctreeDriver::SetCutPlaneObject(const glm::vec4& plane, bool share)
{
    SetCutPlaneOption(true, share);
    {
        std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
        std::lock_guard<std::mutex> viewLock(m_checkGuard->mutex);
        m_cutPlanes[size_t(m_cutPlaneIndex)] = plane;
        m_cutPlaneCount = std::max(m_cutPlaneCount, m_cutPlaneIndex + 1);
    }
    return m_cutPlaneIndex + 1;
}

void OctreeDriver::RemoveCutplane(int index)
{
    if (index < 0 || index >= k_maxCutPlanes)
        return;
    {
        std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
        std::lock_guard<std::mutex> viewLock(m_checkGuard->mutex);
        m_cutPlanes.erase(m_cutPlanes.begin() + index);
        m_cutPlanes.push_back(glm::vec4(0.0f));
        m_cutPlaneCount = std::max(m_cutPlaneCount - 1, 0);
        m_cutPlaneIndex = std::min(m_cutPlaneCount, k_maxCutPlanes - 1);
    }
    if (m_dvr)
        m_dvr->SetCutPlane(index, glm::vec4(0.0f));
}

void OctreeDriver::ResetCutplane(bool share)
{
    {
        std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
        std::lock_guard<std::mutex> viewLock(m_checkGuard->mutex);
        m_cutPlaneCount = 0;
        m_cutPlaneIndex = 0;
        m_cutPlanes.assign(k_maxCutPlanes, glm::vec4(0.0f));
    }
    if (m_dvr)
        m_dvr->ClearCutPlanes();
    if (share)
        SetCutPlaneOption(false, share);
}

void OctreeDriver::EnableOrthogonalPatches(bool enable)
{
    m_orthogonalPatchesEnabled = enable;
    m_patchSize = 0.0f;
}

namespace
{
template <typename Slider>
auto NativeOf(Slider* slider, decltype(slider->GetNativeValue()) fallback)
{
    return slider ? slider->GetNativeValue() : fallback;
}

void SetVec4(Qe::Shader& program, const char* name, const glm::vec4& v)
{
    SetIfPresent(program, name, [&](int l) { OpenGL::Get().Uniform4fv(l, 1, &v[0]); });
}
} // namespace

Qe::FBO* OctreeDriver::RenderSlice(const glm::mat4& view, const glm::mat4& projection,
                                   bool useBrightness)
{
    RenderSchemes::Render* current =
        m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    RenderSchemes::Render* slice = m_renderSchemes ? m_renderSchemes->GetSliceRender() : nullptr;
    if (!m_dvr || !current || !slice || m_blockCount == 0)
        return nullptr;
    auto& gl = OpenGL::Get();
    m_dvr->SetDrawBlendMode(0);
    Qe::Camera camera;
    camera.SetViewMatrix(view);
    camera.SetProjectionMatrix(projection);
    const bool foveated = m_dvr->GetIsFoveated();
    m_dvr->SetFoveated(false);

    const bool rgb = current->IsOptionEnabled("COLORRGB");
    slice->EnableOption("COLORRGB", rgb, false);
    Qe::Shader* program = slice->GetShader();
    if (!program || !program->IsValid())
    {
        m_dvr->SetFoveated(foveated);
        return nullptr;
    }
    program->Use();
    if (rgb)
    {
        const glm::vec4 intensity =
            useBrightness
                ? glm::vec4(NativeOf(current->FindVec3Slider("Brightness"), glm::vec3(1.0f)),
                            NativeOf(current->FindFloatSlider("Brightness  Ch. 4"), 1.0f))
                : glm::vec4(1.0f);
        SetVec4(*program, "u_intensity_rgba", intensity);
        SetVec4(*program, "u_channelContrasts",
                NativeOf(current->FindVec4Slider("Contrast"), glm::vec4(1.0f)));
        SetVec4(*program, "u_channelThresholdsLow",
                NativeOf(current->FindVec4Slider("RGBA Threshold Low"), glm::vec4(0.0f)));
        SetVec4(*program, "u_channelThresholdsHigh",
                NativeOf(current->FindVec4Slider("RGBA Threshold High"), glm::vec4(1.0f)));
        SetVec4(*program, "u_channelWindowsLow",
                NativeOf(current->FindVec4Slider("RGBA Window Low"), glm::vec4(0.0f)));
        SetVec4(*program, "u_channelWindowsHigh",
                NativeOf(current->FindVec4Slider("RGBA Window High"), glm::vec4(1.0f)));
    }
    else
    {
        const float zmap = current->IsOptionEnabled("ZMAP") ? 1.0f : 0.0f;
        SetIfPresent(*program, "u_useZMap", [&](int l) { gl.Uniform1f(l, zmap); });
    }
    const float contrast = NativeOf(current->FindFloatSlider("Contrast"), 1.0f);
    const float intensity =
        useBrightness ? NativeOf(current->FindFloatSlider("Brightness"), 1.0f) : 1.0f;
    const glm::vec2 window = NativeOf(current->FindVec2Slider("Window"), glm::vec2(0.0f, 1.0f));
    const glm::vec2 threshold =
        NativeOf(current->FindVec2Slider("Threshold"), glm::vec2(0.0f, 1.0f));
    SetIfPresent(*program, "u_contrast", [&](int l) { gl.Uniform1f(l, contrast); });
    SetIfPresent(*program, "u_intensity", [&](int l) { gl.Uniform1f(l, intensity); });
    SetIfPresent(*program, "u_select", [&](int l) { gl.Uniform2fv(l, 1, &window[0]); });
    SetIfPresent(*program, "u_threshold", [&](int l) { gl.Uniform2fv(l, 1, &threshold[0]); });

    m_dvr->BeginSliceDraw(camera, glm::ivec2(512, 512));
    ClearDrawList();
    TakeDrawHeadPosition(camera);
    BlockBox volume;
    if (m_transformation)
        m_transformation->GetBoundingBox(volume.min, volume.max);
    if (m_resolutionMode != 0)
    {
        std::set<uint64_t> discarded;
        CollectFixedLevelBlocks(0, volume, discarded);
    }
    else
    {
        CollectDrawBlocks(0, volume);
    }
    const glm::vec3 extent = volume.max - volume.min;
    for (const DrawBlock& entry : GetDrawList())
    {
        program->Use();
        const glm::vec3 bbMin = (entry.box.min - volume.min) / extent;
        const glm::vec3 bbMax = (entry.box.max - volume.min) / extent;
        SetIfPresent(*program, "u_bbMin", [&](int l) { gl.Uniform3fv(l, 1, &bbMin[0]); });
        SetIfPresent(*program, "u_bbMax", [&](int l) { gl.Uniform3fv(l, 1, &bbMax[0]); });
        DrawVolumeBlock(camera, entry.block, entry.box, program);
    }
    m_dvr->EndSliceDraw();
    gl.ActiveTexture(GL_TEXTURE4);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    m_dvr->SetFoveated(foveated);
    return &m_dvr->GetVolumeTarget();
}

void OctreeDriver::RenderOrthogonalPatches()
{
    if (!m_orthogonalPatchesEnabled)
        return;
    OctreeDriverProject* project =
        m_core ? (m_isAttached ? m_core->GetAttachedProject() : m_core->GetProject()) : nullptr;
    RenderOrthogonalPatches(project ? project->GetDataSliceRenderer().get() : nullptr);
}

void OctreeDriver::RenderOrthogonalPatches(DataSliceRenderer* slices)
{
    if (!m_orthogonalPatchesEnabled || m_patchFBOs.size() != 3 || !slices)
        return;
    auto& gl = OpenGL::Get();
    GLint drawBinding = 0, readBinding = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    const glm::mat4 m =
        m_transformation ? m_transformation->GetCorrectedTransform() : glm::mat4(1.0f);
    auto toWorld = [&m](const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); };
    const glm::mat4 q[3] = {glm::mat4(1.0f),
                            glm::mat4(glm::vec4(0, 1, 0, 0), glm::vec4(-1, 0, 0, 0),
                                      glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1)),
                            glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, 0, 1, 0),
                                      glm::vec4(0, -1, 0, 0), glm::vec4(0, 0, 0, 1))};
    const glm::vec3 c = m_patchCentre;
    const float s = m_patchSize;
    for (int k = 0; k < 3; ++k)
    {
        const glm::mat4 r = m_patchTransform * q[k];
        const glm::vec3 x(r[0]), y(r[1]), z(r[2]);
        slices->AddVertex(toWorld(c - 0.5f * s * x + 0.5f * s * z), 0.0f, 0, 0, 0, 0);
        slices->AddVertex(toWorld(c + 0.5f * s * x + 0.5f * s * z), 0.0f, 0, 0, 0, 0);
        slices->AddVertex(toWorld(c - 0.5f * s * x - 0.5f * s * z), 0.0f, 0, 0, 0, 0);
        const glm::vec3 mc = toWorld(c);
        glm::mat4 frame(1.0f);
        frame[0] = glm::vec4(toWorld(c + 0.5f * s * x) - mc, 0.0f);
        frame[1] = glm::vec4(toWorld(c - 0.5f * s * z) - mc, 0.0f);
        frame[2] = glm::vec4(toWorld(c + 0.01f * s * y) - mc, 0.0f);
        frame[3] = glm::vec4(mc, 1.0f);
        Qe::FBO* image = RenderSlice(glm::inverse(frame), glm::mat4(1.0f), false);
        if (!image)
            continue;
        image->BindForRead();
        m_patchFBOs[size_t(k)]->BindForDraw();
        gl.BlitFramebuffer(0, 0, 512, 512, 0, 0, 512, 512, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        slices->SetTexture(m_patchFBOs[size_t(k)]->GetColorTexture());
        slices->CommitSlices();
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(drawBinding));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readBinding));
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawBinding));
}

void OctreeDriver::SetOrthogonalPatches(const glm::vec3& centre, const glm::mat4& transform,
                                        float size)
{
    m_patchCentre = centre;
    m_patchTransform = transform;
    m_patchSize = size;
}

// ---- drawing ----

glm::mat4 OctreeDriver::GetColorMatrix() const
{
    return m_dvr ? m_dvr->GetColorMatrix() : glm::mat4(1.0f);
}

void OctreeDriver::Draw(unsigned depthTexture, bool multisampled, Qe::Camera* camera)
{
    if (m_orthogonalPatchesEnabled || !camera || !m_dvr || !m_renderSchemes || m_blockCount == 0)
        return;
    const glm::mat4 model =
        m_transformation ? m_transformation->GetCorrectedTransform() : glm::mat4(1.0f);
    if (!Finite(model) || !Finite(camera->GetProjectionMatrix()) ||
        !Finite(camera->GetViewProjectionMatrix()))
    {
        if (!m_reportedNaNView)
            VE_LOG_WARNING("The volume is not drawn: the view or its placement is not a number");
        m_reportedNaNView = true;
        return;
    }
    m_reportedNaNView = false;
    auto& gl = OpenGL::Get();
    m_renderSchemes->ApplyCurrentPalette();
    m_lodScale = camera->GetPixelsPerRadian();
    gl.ActiveTexture(GL_TEXTURE4);
    gl.BindTexture(multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, depthTexture);
    gl.ActiveTexture(GL_TEXTURE0);

    BlockBox volume;
    if (m_transformation)
        m_transformation->GetBoundingBox(volume.min, volume.max);
    m_dvr->SetVolumeExtent(volume.max - volume.min);
    m_dvr->SetDrawBlendMode(0);
    RenderSchemes::Render* render = m_renderSchemes->GetCurrentRender();
    const bool emission = render && (render->IsOptionEnabled("EMISSION") ||
                                     render->IsOptionEnabled("IMPROVED_EMISSION_MODEL"));
    m_dvr->SetBlitBlendMode(emission ? 3 : 4);
    m_dvr->SetBlockTransforms(glm::inverse(model), model);
    {
        std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
        for (int i = 0; i < m_cutPlaneCount; ++i)
            m_dvr->SetCutPlane(i, m_cutPlanes[size_t(i)]);
    }
    // Peers' strokes go into the mask volume first, and the statistics follow them.
    ApplyQueuedMaskStrokes(volume);
    m_dvr->SetFrameVolume({volume.min, volume.max});
    m_dvr->BeginDraw(*camera, multisampled, glm::ivec2(0));
    ClearDrawList();

    TakeDrawHeadPosition(*camera);

    if (m_forceHighRes)
        DrawFullResolutionPass(*camera, volume);
    else if (m_ignoreMaskOctree)
        DrawWholeMaskPass(*camera, volume);
    else if (m_resolutionMode == 0)
        DrawLevelOfDetailPass(*camera, volume);
    else
        DrawFixedLevelPass(*camera, volume);

    ResetMaskRasterUpdated(true);
    if (HasStatisticsRequest())
        RunStatisticsPass(volume);
    m_dvr->EndDraw();
    gl.ActiveTexture(GL_TEXTURE4);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
}

void OctreeDriver::TakeDrawHeadPosition(const Qe::Camera& camera)
{
    // Without a tracked head (the desktop view) the camera is the viewer.
    Qe::VRWorldTransform* world = m_core ? m_core->GetVRWorldTransform() : nullptr;
    m_drawWorldHeadPosition = m_useFakeHeadPosition ? m_fakeHeadPosition
                              : world               ? world->GetAnchorWorldPosition()
                                                    : camera.GetPosition();
    const glm::mat4 model =
        m_transformation ? m_transformation->GetCorrectedTransform() : glm::mat4(1.0f);
    m_drawHeadPosition = glm::vec3(glm::inverse(model) * glm::vec4(m_drawWorldHeadPosition, 1.0f));
}

void OctreeDriver::DrawLevelOfDetailPass(const Qe::Camera& camera, const BlockBox& volume)
{
    // The view is known from the first draw on, also before the root has arrived, so that
    // the blocks it wants are read beside the root rather than after it.
    SetUpCullCamera(camera);
    if (!m_blockSlots[0].texture.HasData())
        return;
    CollectDrawBlocks(0, volume);
    for (const DrawBlock& entry : GetDrawList())
        if (GetBlockDistance(entry.box) < k_maxBlockDistance)
        {
            BeginBlockMask(entry.block);
            DrawVolumeBlock(camera, entry.block, entry.box);
            EndBlockMask(entry.block);
        }
}

void OctreeDriver::DrawFixedLevelPass(const Qe::Camera& camera, const BlockBox& volume)
{
    SetUpCullCamera(camera);
    std::set<uint64_t> drawn;
    CollectFixedLevelBlocks(0, volume, drawn);
    ReduceCacheByIDs(drawn);
    for (const DrawBlock& entry : GetDrawList())
        if (GetBlockDistance(entry.box) < k_maxBlockDistance)
        {
            BeginBlockMask(entry.block);
            DrawVolumeBlock(camera, entry.block, entry.box);
            EndBlockMask(entry.block);
        }
}

void OctreeDriver::DrawFullResolutionPass(const Qe::Camera& camera, const BlockBox& volume)
{
    m_highResDrawn.clear();
    SetUpCullCamera(camera);
    if (m_blockSize == glm::ivec3(0))
        return;
    std::set<uint64_t> set;
    CollectFixedLevelBlocks(0, volume, set);
    ReduceCacheByIDs(set);
    const size_t total = GetDrawList().size();
    // A block that can never be read would keep the frame waiting for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_highResDrawn.size() < total)
    {
        const size_t before = m_highResDrawn.size();
        for (const DrawBlock& entry : GetDrawList())
        {
            if (m_highResDrawn.count(uint64_t(entry.block)))
                continue;
            if (GetBlockDistance(entry.box) < k_maxBlockDistance)
            {
                if (!m_blockSlots[size_t(entry.block)].texture.HasData())
                    break;
                BindAncestorMask(entry.block);
                DrawVolumeBlock(camera, entry.block, entry.box);
            }
            m_highResDrawn.insert(uint64_t(entry.block));
        }
        if (m_highResDrawn.size() != before)
            Print(LogLevel::Info,
                  "%d blocks drawn for this frame so far; total of %d blocks expected.\n",
                  int(m_highResDrawn.size()), int(total));
        if (m_highResDrawn.size() >= total)
            break;
        if (std::chrono::steady_clock::now() > deadline)
        {
            VE_LOG_WARNING("%d of %d blocks could not be read for the full-resolution frame",
                           int(total - m_highResDrawn.size()), int(total));
            break;
        }
        Update();
        ClearDrawList();
        std::set<uint64_t> next;
        CollectFixedLevelBlocks(0, volume, next);
        ReduceCacheByIDs(next);
        {
            std::lock_guard<std::mutex> lock(m_drawListMutex);
            std::stable_sort(m_drawList.begin(), m_drawList.end(),
                             [this](const DrawBlock& a, const DrawBlock& b)
                             {
                                 return glm::length(a.box.Centre() - m_drawHeadPosition) <
                                        glm::length(b.box.Centre() - m_drawHeadPosition);
                             });
        }
        // Blocks the project does not store are never drawn; they count as done.
        for (size_t i = 0; i < m_absentBlocks.size(); ++i)
            if (m_absentBlocks[i] && LevelOf(int64_t(i)) == m_fixedLevel)
                m_highResDrawn.insert(i);
    }
    auto& gl = OpenGL::Get();
    gl.ActiveTexture(GL_TEXTURE6);
    gl.BindTexture(GL_TEXTURE_3D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    m_dvr->SetMaskSampleTransform(glm::mat4(1.0f));
}

void OctreeDriver::DrawVolumeBlock(const Qe::Camera& camera, int32_t block, const BlockBox& box,
                                   Qe::Shader* program)
{
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    const bool overridden = program != nullptr;
    if (!program)
        program = render ? render->GetShader() : nullptr;
    if (!program || !m_frustum.IntersectsBox(box.min, box.max))
        return;
    // With masked and unmasked voxels both hidden only the masks' shapes show: the
    // block's voxels give way to the full mask.
    VoxelTexture3D* fullMask = m_dvr->GetIsMaskPreviewEnabled() && !m_dvr->GetShowMaskedVoxels() &&
                                       !m_dvr->GetShowUnmaskedVoxels()
                                   ? FullMaskTexture()
                                   : nullptr;
    VoxelTexture3D& voxels = fullMask ? *fullMask : m_blockSlots[size_t(block)].texture;
    voxels.Bind(0);

    BlockBox volume;
    if (m_transformation)
        m_transformation->GetBoundingBox(volume.min, volume.max);
    const glm::vec3 cb = box.Centre(), cv = volume.Centre();
    {
        std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
        for (int i = 0; i < m_cutPlaneCount; ++i)
        {
            const glm::vec4 plane = m_cutPlanes[size_t(i)];
            const float length = glm::length(glm::vec3(plane));
            // An unset entry inside the range keeps everything.
            if (!(length > 0.0f))
            {
                m_dvr->SetCutPlane(i, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
                continue;
            }
            const glm::vec3 n = glm::vec3(plane) / length;
            m_dvr->SetCutPlane(i, glm::vec4(n, plane.w / length + glm::dot(n, cb - cv)));
        }
    }
    const glm::mat4 model =
        m_transformation ? m_transformation->GetCorrectedTransform() : glm::mat4(1.0f);
    m_dvr->SetBlockTransforms(glm::translate(glm::mat4(1.0f), cv - cb) * glm::inverse(model),
                              model * glm::translate(glm::mat4(1.0f), cb - cv));
    m_dvr->SetBlockExtent(box.max - box.min);

    if (!overridden && render)
    {
        m_renderSchemes->ApplyCurrentRender();
        program->Use();
        auto& gl = OpenGL::Get();
        const glm::vec3 extent = volume.max - volume.min;
        const glm::vec3 bbMin = (box.min - volume.min) / extent,
                        bbMax = (box.max - volume.min) / extent;
        SetIfPresent(*program, "u_useHeadClipping",
                     [&](int l) { gl.Uniform1i(l, m_useHeadClipping ? 1 : 0); });
        // Masks are sampled only by the passes that bind them: outside them no mask
        // texture lookup is spent per sample.
        const bool masks = m_dvr->GetIsMaskPreviewEnabled() || m_ignoreMaskOctree || m_forceHighRes;
        SetIfPresent(*program, "u_maskSampling", [&](int l) { gl.Uniform1i(l, masks ? 1 : 0); });
        SetIfPresent(*program, "u_bbMin", [&](int l) { gl.Uniform3fv(l, 1, &bbMin[0]); });
        SetIfPresent(*program, "u_bbMax", [&](int l) { gl.Uniform3fv(l, 1, &bbMax[0]); });
        SetIfPresent(*program, "u_useRayColorMap", [&](int l) { gl.Uniform1i(l, 0); });
        SetIfPresent(*program, "u_bbMinObj", [&](int l) { gl.Uniform3fv(l, 1, &box.min[0]); });
        SetIfPresent(*program, "u_bbMaxObj", [&](int l) { gl.Uniform3fv(l, 1, &box.max[0]); });
        const glm::mat4 identity(1.0f);
        SetIfPresent(*program, "u_rayTransform",
                     [&](int l) { gl.UniformMatrix4fv(l, 1, GL_FALSE, &identity[0][0]); });
    }
    m_dvr->BindVolumeTarget();
    // Rays outside the block's screen projection meet nothing of it: only the pixels of
    // that rectangle are marched.
    const bool scissored = ScissorToBlock(camera, model, box);
    m_dvr->DrawBlock(camera, program, m_drawWorldHeadPosition);
    if (scissored)
        OpenGL::Get().Disable(GL_SCISSOR_TEST);
    if (!m_ignoreMaskOctree && m_dvr->GetIsMaskPreviewEnabled())
        EditMaskBlock(block, box, volume, MaskRegionBox(volume));
    voxels.Unbind();
}

bool OctreeDriver::ScissorToBlock(const Qe::Camera& camera, const glm::mat4& model,
                                  const BlockBox& box)
{
    auto& gl = OpenGL::Get();
    if (m_dvr->GetIsFoveated() || gl.IsEnabled(GL_SCISSOR_TEST))
        return false;
    int width = 0, height = 0;
    m_dvr->GetVolumeTarget().GetSize(width, height);
    glm::ivec4 r(0);
    if (!DenseVoxelRenderer::ProjectedRectangle(camera, model, {box.min, box.max},
                                                glm::ivec2(width, height), r))
        return false;
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(r.x, r.y, r.z, r.w);
    return true;
}
