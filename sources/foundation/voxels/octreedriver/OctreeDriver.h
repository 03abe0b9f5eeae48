#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/octreedriver/OctreeTypes.h"
#include "projectfileio/BlockIndex.h"
#include "projectfileio/MaskOctreeFile.h"
#include "projectfileio/MinHeap.h"
#include "projectfileio/Project.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/Frustum.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Qe
{
class FBO;
class Shader;
} // namespace Qe
class DataSliceRenderer;
class DenseVoxelRenderer;
class ITransformation;
class OctreeDriverProject;
class OctreeDriverRoi;
class OctreeDriverServices;
class RayCaster;
class RenderSchemes;
class SerialTaskQueue;

// One node's place on the GPU: its voxel texture and whether this driver uploaded it.
struct GpuBlockSlot
{
    VoxelTexture3D texture;
    bool loaded = false;
};

// Streams the voxel blocks of one open project into GPU textures and keeps them as a
// cache bounded by video memory. Every frame Update chooses the nodes the view needs
// (level of detail, or one fixed level), asks the project storage for the blocks not on
// the GPU yet, uploads those it already holds nearest first within the budget, and
// evicts the least recently used. Block IDs are breadth first: the root is 0 and the
// children of n are n*K+1 .. n*K+K (K = 8 for volumes, 4 for flat projects).
//
// GL thread only, except the still-wanted checks the storage runs on its workers.
class VE_API OctreeDriver
{
public:
    static constexpr int k_maxCutPlanes = 10;
    // The ray-march of a block beyond this many room units from the viewer is skipped.
    static constexpr float k_maxBlockDistance = 7.0f;

    OctreeDriver();
    ~OctreeDriver();
    OctreeDriver(const OctreeDriver&) = delete;
    OctreeDriver& operator=(const OctreeDriver&) = delete;

    // Binds the driver to the project; renderer and render schemes are null for drivers
    // that only read values. A second call rebuilds every per-node container.
    void Init(ProjectIO::Project project, ITransformation* transformation,
              RenderSchemes* renderSchemes, DenseVoxelRenderer* renderer,
              OctreeDriverServices* core, bool isAttached);

    // The per-frame streaming step.
    void Update();

    // Cache.
    void ClearCache();
    // Empties every loaded slot whose ID is not in `keep`.
    void ReduceCacheByIDs(const std::set<uint64_t>& keep);
    int64_t GetMaxCachedBlockCount() const;
    int32_t GetCountOfMissingBlock() const { return m_missingBlockCount.load(); }
    // The slot of a node ID of the tree (no bounds check).
    GpuBlockSlot* GetNodeByID(int32_t id) { return &m_blockSlots[size_t(id)]; }
    int32_t GetBlockCount() const { return m_blockCount; }
    int64_t GetResidentBlockCount() const { return m_residentBlockCount.load(); }
    uint64_t GetCacheBytes() const { return m_cacheBytes; }
    int32_t GetBlockBytes() const { return m_blockBytes; }

    // Levels and modes.
    int32_t GetFixedLevel() const { return m_fixedLevel; }
    int32_t GetMaxFixedLevel() const { return m_maxFixedLevel; }
    int32_t GetResolutionMode() const { return m_resolutionMode; }
    bool GetIsLevelFixed() const { return m_resolutionMode != 0; }
    // 0 level of detail; any other value a fixed level.
    void SetResolutionMode(int32_t mode) { m_resolutionMode = mode; }
    void UpdateFixedLevel(int32_t level, bool clampToMax);
    void UpdateMaxFixedLevelByRoi(const glm::vec3& roiMin, const glm::vec3& roiMax);
    void SetFrame(int32_t frame);
    int32_t GetFrame() const { return m_frame; }
    // A region of interest (local coordinates) for the next update's traversal only.
    void SetRoi(const glm::vec3& min, const glm::vec3& max);
    void SetForceHighRes(bool on);
    bool GetForceHighRes() const { return m_forceHighRes; }

    // The voxel of the full-resolution level at `position` (voxels relative to the
    // volume centre), waiting for the block to be read; 0 outside the volume and where
    // the project stores no block. Float voxels are truncated.
    int32_t GetValueAtPosition(int32_t frame, int32_t channel, const glm::vec3& position);

    // Draw lists (front to back), appended to the draw list.
    void CollectDrawBlocks(int32_t node, const BlockBox& box);
    void CollectFixedLevelBlocks(int32_t node, const BlockBox& box, std::set<uint64_t>& drawn);
    std::vector<DrawBlock> GetDrawList() const;
    void ClearDrawList();
    // Signed distance of the box from the local head position, in room units.
    float GetBlockDistance(const BlockBox& box) const;

    // Draws the volume for one view into the bound framebuffer: the blocks of the view
    // front to back through the current render. depthTexture is the scene depth of the
    // target (a multisample texture when multisampled). Nothing is drawn while the
    // orthogonal patches are shown or when the view's matrices are not numbers.
    void Draw(unsigned depthTexture, bool multisampled, Qe::Camera* camera);
    // Called once after every view of a frame was drawn: advances the merge and delete
    // picks of mask editing.
    void OnDrawFinish();
    glm::mat4 GetColorMatrix() const;

    // The view the next updates cull and measure with: a copy of the drawing camera with
    // clip planes 0.007 and 100, and its frustum in local coordinates.
    void SetUpCullCamera(const Qe::Camera& camera);
    void SetUseHeadClipping(bool on) { m_useHeadClipping = on; }
    bool GetUseHeadClipping() const { return m_useHeadClipping; }
    void SetUseFakeHeadPosition(bool on) { m_useFakeHeadPosition = on; }
    void SetFakeHeadPosition(const glm::vec3& position) { m_fakeHeadPosition = position; }

    // Cut planes: up to ten planes (n, w) in volume-centred coordinates (origin at the
    // centre of the volume box) that keep the points with n.p + w >= 0.
    int GetCutPlaneCount() const { return m_cutPlaneCount; }
    std::vector<glm::vec4> GetCutPlaneList();
    int GetCutplaneIndex() const { return m_cutPlaneIndex; }
    // An index outside 0..9 is refused with a warning.
    void SelectCutplaneIndex(int index);
    int NextCutplane();
    int PreviousCutplane();
    // Stores the plane at the selected index and switches the render's cut planes on;
    // returns index + 1.
    int SetCutPlaneObject(const glm::vec4& plane, bool share = true);
    void RemoveCutplane(int index);
    void ResetCutplane(bool share = true);

    // Draws the blocks of the current draw selection through view and projection into the
    // renderer's 512 x 512 target with the slice render; returns that target.
    Qe::FBO* RenderSlice(const glm::mat4& view, const glm::mat4& projection, bool useBrightness);
    // The three patches into the project's data-slice renderer (nothing when disabled).
    void RenderOrthogonalPatches();
    // The same into the given data-slice renderer: for each axis plane of the patch frame
    // three corners and the slice image through it.
    void RenderOrthogonalPatches(DataSliceRenderer* slices);
    Qe::FBO* GetPatchTarget(int k) { return m_patchFBOs[size_t(k)].get(); }

    // Orthogonal patches: three slices through a point that replace the volume drawing.
    void EnableOrthogonalPatches(bool enable);
    void SetOrthogonalPatches(const glm::vec3& centre, const glm::mat4& transform, float size);
    bool GetIsOrthogonalPatchesEnabled() const { return m_orthogonalPatchesEnabled; }

    // The child box c of a box for a tree of K children (all zero for another K or c).
    static BlockBox ChildBox(const BlockBox& box, int c, int treeK);
    // Nodes of one frame of a tree of height h: (K^(h+1) - 1) / (K - 1).
    static int64_t NodeCount(int treeK, int pyramidHeight);
    int LevelOf(int64_t node) const;

    // ---- Masks: the project's mask octree (one 16-bit block per node and frame in the
    // mask file beside the project), its GPU blocks, sampling between levels and saving.
    // Saves are durable: a killed save reopens with the old or the new mask. ----
    void InitMaskOctreeFile();
    void ReadMaskOctreeFile();
    // Reserves a record for the node (nothing when it has one).
    void AppendMaskBlock(int32_t frame, int32_t node);
    // Commits the in-memory index to the file after the records it names: true waits for
    // the project's mask writer to finish its writes; false commits only when no save is
    // pending (the last save to finish commits).
    void AppendMaskOctreeIndex(bool atAppendOffset);
    // The record a save of the node's voxels (`bytes`, one block body) goes to: its own
    // record unless a committed index names it, else a new one (0 for a node outside the
    // index, a body of another size, or no record in demo mode). `frame` gets the frame.
    uint64_t PrepareMaskBlockSave(int32_t node, uint64_t bytes, int32_t& frame);
    // A record reserved for (frame, node) with that body size and not yet on disk.
    bool IsUnwrittenMaskRecord(uint64_t offset, int32_t frame, int32_t node,
                               uint64_t bodySize) const;
    // The reserved record is on disk: the next commit may name it.
    void SetMaskRecordWritten(uint64_t offset);
    // Commits the index, less the records not yet on disk, under the writer's file mutex;
    // nothing while the writer has a save pending.
    void CommitMaskIndex(OctreeDriverRoi& writer);
    // A new texture of the node's stored block (a placeholder without a record).
    VoxelTexture3D GetMaskBlockFromFile(int32_t node);
    // File offset of the node's record body (0 without a record).
    uint64_t GetOctreeBlockOffsetByPath(int32_t node);
    // The mask index entry of (frame, block) with the outdated flag cleared.
    uint64_t GetOctreeBlockEntryOffset(int32_t frame, int32_t block) const;
    void ClearMaskNodes(bool skipRoot = false, bool keepProjectMasks = false);
    void ClearOutdatedMaskRasters();
    void ResetMaskRasterUpdated(bool value);
    std::string GetMaskOctreePath() const { return m_maskOctreePath.string(); }
    VoxelTexture3D GetMaskOctreeVoxelGrid(int32_t node);
    // The mask of a node as stored on the GPU (empty when it holds no data).
    std::vector<uint16_t> ReadMaskNode(int32_t node);
    void HandleUpdatedMaskBlocks(bool useBrush);
    void DownSampleMaskBlocks(const std::set<int32_t>& nodes);
    void UpSampleMaskBlocks(const std::vector<int32_t>& nodes);
    int32_t GetNextMaskBlockToSave();
    bool HasMaskBlocksToSave() const { return !m_maskBlocksToSave.empty(); }
    void SaveUpdatedMaskBlocks(bool async);
    // Returns when no save runs on the save worker.
    void WaitForMaskSaves();
    bool GetIsSavingMaskBlock() const;
    void SetIsSavingMaskBlock(bool saving);
    uint16_t GetMaskIDCount();
    uint16_t GetNextUnusedMaskID(uint16_t after);
    void SetMaskID(uint16_t id);
    uint16_t GetMaskID() const { return m_maskID; }
    std::vector<uint16_t> GetMaskedTags() const;
    float GetMaskedVolumeByID(uint16_t id) const;
    void ResetMaskedVolume();
    void ToggleMaskPreviewMode(bool enter);
    bool GetIsMaskPreviewEnabled() const;
    void SetIgnoreMaskOctree(bool ignore) { m_ignoreMaskOctree = ignore; }
    bool GetIgnoreMaskOctree() const { return m_ignoreMaskOctree; }
    // The edit pass of one drawn block (mask preview).
    void EditMaskBlock(int32_t block, const BlockBox& blockBox, const BlockBox& volumeBox,
                       const BlockBox& roiBox);
    void SendCutPlanesToRenderer();

    // ---- Statistics measured on the GPU over the blocks of the drawn view; the next
    // Draw serves one pending request, and a result is valid once its ready flag is set
    // or its request flag cleared. ----
    // mode 0 histogram, 1 automatic window, 2 automatic threshold, 3 intensity list;
    // ignored while a histogram is pending.
    void SetCreateHistogram(bool request, int mode = 0, bool updateMaskData = false);
    bool GetCreateHistogram() const { return m_createHistogram; }
    int GetHistogramMode() const { return m_histogramMode; }
    void SetAutoWindowSaturatedPercentage(const glm::vec2& fractions);
    glm::vec2 GetAutoWindowSaturatedPercentage() const { return m_autoWindowSaturatedPercentage; }
    void SetCalculateColoc(bool request) { m_calculateColoc = request; }
    bool GetCalculateColoc() const { return m_calculateColoc; }
    void SetCountVolume(bool request) { m_countVolume = request; }
    bool GetCountVolume() const { return m_countVolume; }
    void SetGetIntenVsDis(bool request) { m_getIntenVsDis = request; }
    bool GetGetIntenVsDis() const { return m_getIntenVsDis; }
    void SetCullMask(bool request) { m_cullMask = request; }
    bool GetCullMask() const { return m_cullMask; }
    void ResetHistogram();
    std::vector<glm::vec4> GetHistogram() const { return m_histogram; }
    bool GetIsHistogramReady() const { return m_isHistogramReady; }
    void SetIsHistogramReady(bool ready) { m_isHistogramReady = ready; }
    glm::vec4 GetAverageIntensities() const { return m_averageIntensities; }
    float GetPorosity() const { return m_porosity; }
    std::vector<uint16_t> GetIntensityList() const { return m_intensityList; }
    bool GetIsIntensityListReady() const { return m_isIntensityListReady; }
    void SetIsIntensityListReady(bool ready) { m_isIntensityListReady = ready; }
    glm::vec2 GetColocCoeff() const { return m_colocCoeff; }
    bool GetIsColocReady() const { return m_isColocReady; }
    void SetIsColocReady(bool ready) { m_isColocReady = ready; }
    int GetDistanceIntervalCount() const { return m_distanceIntervalCount; }
    bool CanKeyFramingProceed() const;

private:
    friend struct OctreeDriverTestAccess;
    struct CheckGuard;

    bool ShouldRefine(const BlockBox& box) const;
    float Metric(const BlockBox& box) const;
    bool CutAway(const BlockBox& box) const;
    bool MeetsRoi(const BlockBox& box) const;
    bool IsCurrent(int64_t node) const;
    void TraverseAuto(int32_t node, const BlockBox& box, int levelsLeft);
    void TraverseFixed(int32_t node, const BlockBox& box);
    void RequestChildren(int32_t node, const BlockBox& box);
    // Level of detail: the blocks the cache can hold without evicting what the view uses.
    int64_t LevelOfDetailCapacity() const;
    // Keeps the sibling groups of the requests that fit beside the blocks the view uses
    // (stamped since viewStamp), nearest first, and evicts unused blocks to make room.
    void FitRequestsToBudget(uint64_t viewStamp);
    // A node's box into the project's front geometry (setting "showSubBoundBoxs").
    void DrawDebugBox(const BlockBox& box, const glm::ivec4& colour);
    // The boxes of the drawn blocks of the fixed level.
    void DrawFixedLevelDebugBoxes();
    void Stamp(int64_t node) { m_lastUsed[size_t(node)] = int64_t(m_useClock++); }
    bool StillWanted(const BlockRequest& request);
    std::function<bool()> MakeStillWanted(const BlockRequest& request);
    // What became of a request: uploaded, awaited (the storage is reading the block) or
    // neither (no room, absent, failed).
    enum class Upload
    {
        Done,
        Awaited,
        Refused
    };
    Upload UploadRequest(const BlockRequest& request, bool checkRoom);
    bool HasRoom() const;
    // The upload cap of one update: lifted while the view stands still.
    bool WithinUploadCap() const;
    // Spare storage for the awaited blocks, made while the storage reads them, within the
    // video memory the blocks of the view may take and the upload cap.
    void MakeAwaitedStorage(int64_t awaited);
    bool UploadBlock(int32_t block, const Raster& raster);
    void MarkMissing(int32_t block);
    // Empties the least recently used slot; with keepStorage its GL storage waits among the
    // spare textures for an upload of this update.
    void EvictOne(bool keepStorage = false);
    void Evict();
    void UpdateView();
    // The head of the view being drawn, in world and in local coordinates.
    void TakeDrawHeadPosition(const Qe::Camera& camera);
    // The K children of a node with their boxes, nearest the draw head first; -1 for
    // those beyond the tree or, with regionOnly, outside the region of interest.
    std::vector<DrawBlock> ChildrenNearestFirst(int32_t node, const BlockBox& box,
                                                bool regionOnly) const;
    void DrawLevelOfDetailPass(const Qe::Camera& camera, const BlockBox& volume);
    void DrawFixedLevelPass(const Qe::Camera& camera, const BlockBox& volume);
    void DrawFullResolutionPass(const Qe::Camera& camera, const BlockBox& volume);
    // The level-of-detail blocks with the renderer's single mask volume in place of the
    // mask octree, each block sampling its part of it.
    void DrawWholeMaskPass(const Qe::Camera& camera, const BlockBox& volume);
    // One block through the renderer; with a program given, the current render is not
    // applied and the drawing uniforms are left alone.
    void DrawVolumeBlock(const Qe::Camera& camera, int32_t block, const BlockBox& box,
                         Qe::Shader* program = nullptr);
    // Limits drawing to the screen rectangle of the block's box; false when it set nothing.
    bool ScissorToBlock(const Qe::Camera& camera, const glm::mat4& model, const BlockBox& box);
    // Switches the current render's "CUT_PLANE" option; with share, peers are told.
    void SetCutPlaneOption(bool enable, bool share);

    // Masks.
    void InitMaskState();
    int32_t MaskNodeCount() const { return int32_t(m_maskNodes.size()); }
    uint64_t MaskEntry(int32_t frame, int32_t node) const;
    void SetMaskEntry(int32_t frame, int32_t node, uint64_t entry);
    bool ReadMaskBlock(int32_t node);
    void ReadMaskBlocks(const std::vector<int32_t>& nodes);
    void SetMaskNode(int32_t node, const Raster& raster);
    // The node's stored block, or an empty one, unless it holds data already.
    void LoadOrCreateMaskNode(int32_t node);
    // Binds the block's mask on unit 6, deriving it from its ancestor when outdated.
    void BindBlockMask(int32_t block);
    // The block's mask on unit 6 for the full-resolution pass: an outdated block samples
    // its part of the nearest ancestor holding a current record.
    void BindAncestorMask(int32_t block);
    // Where a node lies in the unit cube of an ancestor `levels` steps up (all the way to
    // the root with -1): translate(offset) x scale.
    glm::mat4 PlaceInAncestor(int32_t node, int levels) const;
    // Tells peers of the clear or merge pick the last edit pass made.
    void ShareMaskPick(bool acknowledgeClear);
    // Around a drawn block in mask preview: pending down-sampling, the block's mask.
    void BeginBlockMask(int32_t block);
    void EndBlockMask(int32_t block);
    // The region box of mask edits: the region of interest, or the volume without one.
    BlockBox MaskRegionBox(const BlockBox& volume) const;
    // Queued strokes of peers into the renderer's mask volume (Draw).
    void ApplyQueuedMaskStrokes(const BlockBox& volume);
    // Writes the given rasters (nodes of the current frame) and commits the index (without
    // a mask writer: the driver's own saves).
    void WriteMaskBlocks(std::vector<std::pair<int32_t, Raster>> blocks);
    // The writer of this driver's mask file: the ROI manager of the project that owns the
    // driver (null without one).
    OctreeDriverRoi* MaskWriter() const;

    // The current project's helpers (null without a project).
    OctreeDriverRoi* CurrentRoiManager() const;
    RayCaster* CurrentRayCaster() const;
    OctreeDriverProject* CurrentVoxelProject() const;

    // Statistics.
    bool HasStatisticsRequest() const;
    void RunStatisticsPass(const BlockBox& volume);
    void SetPassUniforms(Qe::Shader& program, bool rawData, bool useMask);
    void FinishHistogram(int channels, int bins, size_t blocks);
    void FinishColoc(size_t blocks);
    void FinishCountVolume(size_t blocks, unsigned buffer);
    void FinishMaskedVolumes(const std::vector<double>& volumes);
    // The thresholds, window and region the statistics passes measure with.
    struct PassValues
    {
        glm::vec4 intensity = glm::vec4(1.0f);
        glm::vec4 contrast = glm::vec4(1.0f);
        glm::vec4 thresholdLow = glm::vec4(0.0f);
        glm::vec4 thresholdHigh = glm::vec4(1.0f);
        glm::vec4 windowLow = glm::vec4(0.0f);
        glm::vec4 windowHigh = glm::vec4(1.0f);
        glm::mat4 roi = glm::mat4(1.0f);
    };
    PassValues GetPassValues(bool rawData) const;
    // Whether the histogram and per-ID volumes are counted on worker threads over the
    // blocks' read-back voxels instead of by compute programs: on a software renderer,
    // where a compute dispatch costs many times the same loop on the CPU.
    bool StatisticsOnWorkers();
    // The histogram or the volumes per mask ID counted on the workers; false when the voxel
    // type is not one they count (the compute programs then run).
    bool CountHistogramOnWorkers(const std::vector<DrawBlock>& list, const BlockBox& volume,
                                 int channels, bool useMask);
    bool CountVolumesOnWorkers(const std::vector<DrawBlock>& list, const BlockBox& volume);
    void RunIntenVsDisChunks(Qe::Shader& program, const glm::ivec2& planeRes,
                             const std::function<void()>& dispatchBlocks);
    void PrepareIntenVsDis(glm::ivec2& planeRes);
    std::vector<uint32_t> ReadCounters(unsigned buffer, size_t count);

    std::vector<uint16_t> m_intensityList;
    bool m_isAttached = false;
    ProjectIO::Project m_project;
    int32_t m_treeK = 8;
    DenseVoxelRenderer* m_dvr = nullptr;
    RenderSchemes* m_renderSchemes = nullptr;
    ITransformation* m_transformation = nullptr;
    OctreeDriverServices* m_core = nullptr;
    std::vector<DrawBlock> m_drawList;
    std::vector<GpuBlockSlot> m_blockSlots;
    // Storage of blocks evicted to make room for this update's uploads, which fill it again
    // instead of making storage anew; released at the end of the update.
    std::vector<VoxelTexture3D> m_spareBlockTextures;
    std::vector<bool> m_absentBlocks;
    std::vector<bool> m_selectedBlocks;
    std::vector<bool> m_inRoiBlocks;
    // Failed uploads per node: a block that fails twice is marked absent.
    std::vector<uint8_t> m_uploadFailures;
    glm::vec3 m_headPosition{0.0f};
    glm::vec3 m_localHeadPosition{0.0f};
    glm::vec3 m_localViewDirection{0.0f};
    glm::vec3 m_drawHeadPosition{0.0f};
    glm::vec3 m_viewDirection{0.0f};
    glm::vec3 m_roiMin{0.0f};
    glm::vec3 m_roiMax{0.0f};
    bool m_roiEnabled = false;
    uint16_t m_maskID = 1;
    int32_t m_cutPlaneCount = 0;
    std::vector<glm::vec4> m_cutPlanes;
    int32_t m_cutPlaneIndex = 0;
    int32_t m_blockCount = 0;
    int32_t m_frame = 0;
    // Written by the render thread and by the still-wanted checks on workers.
    std::atomic<int32_t> m_missingBlockCount{0};
    int32_t m_blockBytes = 0;
    uint64_t m_frameBudget = 0;
    std::atomic<int64_t> m_residentBlockCount{0};
    int32_t m_freeVideoMemoryKB = 0;
    std::atomic<int64_t> m_uploadsThisUpdate{0};
    // At most this much block data is uploaded (or storage made for it) per update while
    // the view moves, so that a moving frame never stalls on a large backlog.
    static constexpr uint64_t k_uploadCapBytes = 0x8000000;
    uint64_t m_uploadCapBytes = k_uploadCapBytes;
    // The view of the last update: the cull matrix and whether it moved since the one
    // before (m_viewStill) or none was seen yet.
    glm::mat4 m_lastCullMatrix{1.0f};
    bool m_viewKnown = false;
    bool m_viewStill = false;
    std::vector<int64_t> m_lastUsed;
    std::vector<BlockRequest> m_requests;
    // Resident nodes the current update's traversal visited.
    int64_t m_viewResidentCount = 0;
    uint64_t m_useClock = 0;
    uint64_t m_savedProjectCacheSize = 0;
    MinHeap m_residentHeap;
    float m_lodScale = 1.0f;
    glm::ivec3 m_blockSize{0};
    Qe::Camera m_cullCamera;
    Qe::Frustum m_frustum;
    std::mutex m_cutPlaneMutex;
    mutable std::mutex m_drawListMutex;
    glm::vec3 m_fakeHeadPosition{0.0f};
    bool m_useHeadClipping = true;
    bool m_useFakeHeadPosition = false;
    bool m_ignoreMaskOctree = false;
    bool m_multiplayerActive = false;
    std::set<uint64_t> m_highResDrawn;
    bool m_forceHighRes = false;
    int32_t m_resolutionMode = 0;
    int32_t m_savedResolutionMode = 0;
    int32_t m_fixedLevel = 0;
    int32_t m_savedFixedLevel = 0;
    int32_t m_maxFixedLevel = 0;
    uint64_t m_cacheBytes = 0;
    int32_t m_maxCachedBlocks = 0;
    int32_t m_maxCachedBlocksWithMask = 0;
    int32_t m_maskBlockBytes = 0;
    glm::ivec3 m_maskBlockSize{0};
    bool m_orthogonalPatchesEnabled = false;
    float m_patchSize = 0.0f;
    glm::mat4 m_patchTransform{1.0f};
    glm::vec3 m_patchCentre{0.0f};
    // World head position of the view being drawn.
    glm::vec3 m_drawWorldHeadPosition{0.0f};
    bool m_reportedNaNView = false;
    // "showSubBoundBoxs", read once per update.
    bool m_showSubBoxes = false;
    std::vector<std::unique_ptr<Qe::FBO>> m_patchFBOs;
    // A block-sized mask of 0xFFFF: the voxels drawn when only the masks' shapes show.
    VoxelTexture3D m_fullMaskTexture;
    // The full mask, made at its first use; null without a renderer or blocks.
    VoxelTexture3D* FullMaskTexture();
    // The still-wanted checks outlive neither the driver nor a consistent view: they
    // read the view's inputs under this guard, which the destructor closes.
    std::shared_ptr<CheckGuard> m_checkGuard;

    // Masks.
    ProjectIO::MaskOctreeFile::Header m_maskFileHeader;
    std::filesystem::path m_maskOctreePath;
    std::vector<VoxelTexture3D> m_maskNodes;
    std::vector<bool> m_maskRasterUpdated;
    ProjectIO::BlockIndex m_maskIndex{ProjectIO::BlockIndex::kAbsentInMaskFile};
    // The entries of the last committed index: their records are never written again.
    std::vector<uint64_t> m_committedMaskEntries;
    // Records reserved since the last commit and not written yet: offset -> (frame, node).
    std::map<uint64_t, std::pair<int32_t, int32_t>> m_unwrittenMaskRecords;
    mutable std::mutex m_maskSaveMutex;
    bool m_isSavingMaskBlock = false;
    // Saves run here one after another (writes of one file, in order).
    std::shared_ptr<SerialTaskQueue> m_maskSaveQueue;
    static constexpr uint64_t m_maskRecordHeaderSize = 20;
    std::map<int32_t, BlockBox> m_updatedMaskBlocks;
    std::set<int32_t> m_maskBlocksToSave;
    std::set<int32_t> m_maskBlocksToDownSample;
    std::vector<float> m_maskedVolumes;
    int32_t m_residentMaskBlockCount = 0;
    // Set by the tests in place of the current project's.
    OctreeDriverRoi* m_roiManagerOverride = nullptr;
    RayCaster* m_rayCasterOverride = nullptr;

    // Statistics.
    bool m_createHistogram = false;
    int m_histogramMode = 0;
    bool m_histogramFlag = false;
    glm::vec2 m_autoWindowSaturatedPercentage{0.0f};
    // Per channel, the zoom of the automatic window's next histogram: 16-bit data of a
    // small range is measured again over the part of the range it fills
    // (HistogramAnalysis::RefinedWindowZoom).
    glm::vec4 m_autoWindowZoom{1.0f};
    bool m_calculateColoc = false;
    bool m_countVolume = false;
    bool m_getIntenVsDis = false;
    bool m_cullMask = false;
    std::vector<glm::vec4> m_histogram;
    bool m_isHistogramReady = false;
    glm::vec4 m_averageIntensities{0.0f};
    float m_porosity = 0.0f;
    bool m_isIntensityListReady = false;
    glm::vec2 m_colocCoeff{0.0f};
    bool m_isColocReady = false;
    int m_distanceIntervalCount = 0;
    std::vector<float> m_blockWeights;
    std::vector<uint32_t> m_statisticsCounters;
    std::vector<uint32_t> m_colocCounters;
    // Unset until the first statistics pass asks the driver (tests and benchmarks set it).
    int m_statisticsDevice = -1;
};
