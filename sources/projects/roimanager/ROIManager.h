#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/octreedriver/OctreeDriverServices.h"
#include "foundation/voxels/raster/Raster.h"
#include "keyframes/KeyFrameServices.h"
#include "projectfileio/DBAccessor.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class BaseProject;
class ProjectServices;
class DenseVoxelRenderer;
class GeometryRenderer;
class OctreeDriver;
class TaskManager;
class VoxelProject;

// The region of interest of one project: an axis-aligned box inside the project box
// (project units) that the user draws, drags by corners and edges, stores and recalls;
// the stored regions with their signed ids; mask ids, names and colours; the undo stack
// of mask id pairs; the settings the mask tools share; and the writer of the project's
// mask file (zero-filled records for newly reserved blocks and the voxels of changed
// blocks, on a private pool).
//
// Everything runs on the thread that owns the window and the GL context, except the jobs
// of the private pool; their completions run from Update. Locks: the queue, file and task
// mutexes, never two of them held together by the manager. The octree driver's index
// commit takes the file mutex, then its own index mutex, then reads the pending saves.
//
// The octree driver, below the projects, reaches the manager through OctreeDriverRoi.
class VE_API ROIManager
#ifndef SWIG
    : public OctreeDriverRoi,
      public KeyFrameRoi
#endif
{
public:
    // A stored region: id (positive and negative ids are two sequences, 0 is none) and
    // its box (minimum, maximum) in project units.
    struct RoiMeta
    {
        int32_t id = 0;
        std::pair<glm::vec3, glm::vec3> bb{glm::vec3(0.0f), glm::vec3(0.0f)};
    };
    using aabbf = std::pair<glm::vec3, glm::vec3>;
    using dvrPtr = std::shared_ptr<DenseVoxelRenderer>;

    // `owner` is the project that holds the manager; without one the manager works on
    // Core's project (its attached one when `attached`).
    ROIManager(ProjectServices* core, bool attached, BaseProject* owner = nullptr);
    virtual ~ROIManager() { Release(); }
    ROIManager(const ROIManager&) = delete;
    ROIManager& operator=(const ROIManager&) = delete;

    void InjectDB(ProjectIO::DBAccessor db);
    // Per frame: background completions, the box and its handles, sharing.
    void Update(GeometryRenderer* renderer, BaseProject* project);
    void UpdateKeyFrame();

    // ---- The box ----
    void SetRoiBB(glm::vec3 a, glm::vec3 b, bool show = true) override { SetBox(a, b, show); }
    glm::vec3 GetMin() const { return m_min; }
    glm::vec3 GetMax() const { return m_max; }
    glm::vec3 GetROIDimensions() const { return m_dimensions; }
    std::vector<glm::vec3> GetRoiCorners() const { return m_corners; }
    std::vector<std::pair<glm::vec3, glm::vec3>> GetRoiEdges() const { return m_edges; }
    void SetShowRoi(bool show) override { ShowBox(show); }
    bool GetShowRoi() const { return m_showRoi; }
    void SetDrawBoundingBox(bool draw) { m_drawBoundingBox = draw; }
    void SetLocked(bool locked) override { m_locked = locked; }
    bool GetLocked() const { return m_locked; }
    void SetIsRoiDrawn(bool drawn) override
    {
        m_isRoiDrawn = drawn;
        m_is2DSegmentationMode = false;
    }
    bool GetIsRoiDrawn() const { return m_isRoiDrawn; }
    void SetPerformRoi(bool perform) { m_performRoi = perform; }
    bool GetPerformRoi() const { return m_performRoi; }
    void SetEnableResizingForMaskOctree(bool enable) override
    {
        m_enableResizingForMaskOctree = enable;
    }
    bool GetEnableResizingForMaskOctree() const { return m_enableResizingForMaskOctree; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_areMenusDirty = dirty; }
    void SetAreMenusDirty(bool first, bool second) override { m_areMenusDirty = {first, second}; }
    void ResetROI() override;
    bool IsRoiValid() const;
    aabbf GetNormalizedRoiForMarchingCubes() const;
    bool GetHasRunningTasks() const;

    // ---- Handles (hand true: element 0) ----
    void HighlightCorner(int index, bool hand) { m_highlightedCorner[hand ? 0 : 1] = index; }
    void HighlightEdge(int index, bool hand) { m_highlightedEdge[hand ? 0 : 1] = index; }
    int GetHighlightedCornerIndex(bool hand) const { return m_highlightedCorner[hand ? 0 : 1]; }
    int GetHighlightedEdgeIndex(bool hand) const { return m_highlightedEdge[hand ? 0 : 1]; }
    void DragCorner(glm::vec3 point, bool hand);
    void DragEdge(glm::vec3 point, bool hand);

    // ---- Stored regions ----
    void SaveRoiMeta(bool overlap = false);
    void SelectRoiByID(int id) override { SelectRoi(id); }
    void EraseROI(int id, bool keepMeta);
    std::vector<RoiMeta> GetRoiList() const { return m_roiList; }
    int GetROICount() const { return m_roiCount; }
    int GetSelectedRoiID() const { return m_selectedRoiId; }
    void SetSelectedRoiID(int id) { m_selectedRoiId = id; }
    uint64_t GetROIDataSize(int id, int channels) const;
    static std::string ConvertROIDataSizeToString(uint64_t bytes);

    // ---- Mask ids, names and colours ----
    int GetMaskID() const { return m_maskID; }
    void SetMaskID(int id) { m_maskID = uint16_t(id); }
    int GetNextUnusedMaskID(int start);
    std::string GetMaskNameByID(int id) const;
    void UpdateExistingMaskName(int id, std::string name);
    // Lowest byte red, then green, blue, alpha; 0 outside the table.
    uint32_t GetMaskColorByID(int id) const;
    void SetMaskColorByID(int color, int id);
    std::string GetMaskColorHexStringByID(int id) const;

    // ---- Settings the mask tools share ----
    int GetMaskEditMode() const override { return m_maskEditMode; }
    void SetMaskEditMode(int mode) override { m_maskEditMode = mode; }
    int GetMaskDilateChannel() const { return m_maskDilateChannel; }
    void SetMaskDilateChannel(int channel) { m_maskDilateChannel = channel; }
    glm::ivec2 GetColocChannels() const override { return m_colocChannels; }
    void SetColocChannels(int index, int channel);
    int GetAdaptationChannel() const { return m_adaptationChannel; }
    void SetAdaptationChannel(int channel) { m_adaptationChannel = channel; }
    void SetNeedRunCountShader() { m_needRunCountShader = true; }
    bool ResetNeedRunCountShader();
    void CacheMaskResolutionSettings(std::pair<int, bool> settings)
    {
        m_cachedMaskResolutionSettings = settings;
    }
    std::pair<int, bool> GetCachedMaskResolutionSettings() const
    {
        return m_cachedMaskResolutionSettings;
    }

    // ---- Undo pairs ----
    void PushUndoIdPair(glm::uvec2 pair);
    glm::uvec2 PopUndoIdPair();
    void ClearUndoIdPairs() { m_undoIdPairs.clear(); }

    // ---- 2-D segmentation (axis from "imagingPlaneFor2DSegmentation") ----
    void SetIs2DSegmentationMode(bool on);
    bool GetIs2DSegmentationMode() const { return m_is2DSegmentationMode; }
    int Get2DSegmentationSliceCount() const;
    int Get2DSegmentationSliceNumber() const { return m_2DSegmentationSlice; }
    void Set2DSegmentationSlice(int n);
    void Perform2DSegmentationSlice();

    // ---- Mask operations ----
    void ResetCurrentMask();
    // `mask` with every voxel cleared whose `image` voxel lies outside the active render's
    // threshold window; unchanged without a stored window.
    static Raster ThresholdMask(Raster mask, Raster image, ProjectIO::DBAccessor db);
    // Fills the renderer's mask volume from a closed mesh (`collider`: its MeshCollider)
    // on the private pool; the completion makes `roi` the region.
    void MeshToMask(aabbf roi, aabbf volumeBox, glm::mat4 grid, dvrPtr dvr, void* collider);

    // ---- The mask file ----
    // A zero-filled record for (frame, block) at `offset`, reserved by the octree driver,
    // written on the private pool. Refused for an offset the driver did not reserve.
    void AppendMaskBlock(int frame, int block, uint64_t offset, uint64_t size) override
    {
        AppendMaskRecord(frame, block, offset, size);
    }
    // The block's mask voxels read back from the GPU, saved.
    void SaveMaskBlock(int block, bool async) override { SaveMaskTexture(block, async); }
    // An R16 raster of exactly one block body saved as the block's voxels of the current
    // frame, into a record no committed index names; the next commit names it.
    void SaveMaskBlock(Raster raster, int block, bool async) override
    {
        SaveMaskRaster(std::move(raster), block, async);
    }
    // Returns when no append is queued or being written and no save is pending.
    void WaitForMaskWrites() override { WaitForWrites(); }
    // Between these two no index is committed, so that the saves in between become
    // durable together; the release commits when no save is left (else the last does).
    void HoldMaskCommits() override { HoldCommits(); }
    void ReleaseMaskCommits() override { ReleaseCommits(); }
    uint16_t GetPendingSaves() const override { return PendingSaves(); }
    // Held by every write of the mask file (records by the manager, the index by the
    // octree driver).
    std::mutex& GetMaskFileMutex() override { return m_fileMutex; }

private:
    friend struct ROIManagerTestAccess;

    struct AppendEntry
    {
        uint32_t block = 0;
        uint64_t offset = 0;
    };

    // The work of the members the driver calls.
    void Release();
    void SetBox(glm::vec3 a, glm::vec3 b, bool show);
    void ShowBox(bool show);
    void SelectRoi(int id);
    void AppendMaskRecord(int frame, int block, uint64_t offset, uint64_t size);
    void SaveMaskTexture(int block, bool async);
    void SaveMaskRaster(Raster raster, int block, bool async);
    void WaitForWrites();
    void HoldCommits();
    void ReleaseCommits();
    uint16_t PendingSaves() const;

    VoxelProject* OwnProject() const;
    VoxelProject* CurrentProject() const;
    OctreeDriver* OwnOctree() const;
    DenseVoxelRenderer* OwnRenderer() const;
    void ClampIntoProjectBox(glm::vec3& point) const;
    glm::vec3 CurrentVoxelSize() const;
    void NotifyCountingManager();
    void ApplyBoxToMeshes(VoxelProject* project);
    void ShareBox(VoxelProject* project, BaseProject* updated);
    void FollowSharedState(VoxelProject* project);
    void DrawBox(GeometryRenderer* renderer);
    std::string FormKey(const std::string& name) const;
    void SaveMaskJob(const Raster& raster, int frame, int block, uint64_t record);

    ProjectServices* m_core = nullptr;
    BaseProject* m_owner = nullptr;
    ProjectIO::DBAccessor m_db;
    glm::vec3 m_max{0.0f};
    glm::vec3 m_min{0.0f};
    glm::vec3 m_dimensions{0.0f};
    std::vector<glm::vec3> m_corners;
    std::vector<std::pair<glm::vec3, glm::vec3>> m_edges;
    uint16_t m_maskID = 1;
    int32_t m_highlightedCorner[2] = {-1, -1};
    int32_t m_highlightedEdge[2] = {-1, -1};
    // Shared only so that the destructor, defined in the class, needs no complete type.
    std::shared_ptr<TaskManager> m_taskManager;
    std::atomic<bool> m_isDestroying{false};
    glm::ivec2 m_colocChannels{0, 0};
    bool m_isAttached = false;
    bool m_showRoi = false;
    bool m_performRoi = false;
    bool m_isRoiDrawn = false;
    bool m_locked = false;
    bool m_needRunCountShader = false;
    std::pair<bool, bool> m_areMenusDirty{true, true};
    std::deque<glm::uvec2> m_undoIdPairs;
    int32_t m_maskEditMode = 0;
    mutable std::mutex m_taskMutex;
    mutable std::mutex m_queueMutex;
    std::mutex m_fileMutex;
    int32_t m_runningTasks = 0;
    int32_t m_roiCount = 0;
    int32_t m_nextPositiveId = 0;
    int32_t m_nextNegativeId = -1;
    int32_t m_selectedRoiId = 0;
    std::vector<RoiMeta> m_roiList;
    int32_t m_maskDilateChannel = 0;
    bool m_enableResizingForMaskOctree = false;
    bool m_drawBoundingBox = true;
    bool m_is2DSegmentationMode = false;
    int32_t m_2DSegmentationSlice = 1;
    int32_t m_adaptationChannel = 0;
    uint16_t m_pendingSaves = 0;
    std::deque<AppendEntry> m_appendQueue;
    // Records of the appends queued or being written (under m_queueMutex): a save waits
    // for its own record's, or the zero body could land over the saved one.
    std::multiset<uint64_t> m_appendOffsets;
    // Saves written whose commit is under way (under m_queueMutex): the writes are not
    // done for those who wait until it is.
    int32_t m_commitsRunning = 0;
    std::condition_variable m_queueDrained;
    std::pair<int, bool> m_cachedMaskResolutionSettings{0, false};
    std::map<uint16_t, std::string> m_maskNames;
    std::vector<uint32_t> m_maskColors;
    // Set by the tests in place of the owner's octree and renderer.
    OctreeDriver* m_octreeOverride = nullptr;
    DenseVoxelRenderer* m_rendererOverride = nullptr;
};
