#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/autoannotation/autocounting/AutoCounter.h"
#include "projectfileio/Project.h"

#include <atomic>
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CountingPointManager;
class DistanceFieldFilter;
class OctreeDriver;
class PeakClimber;
class SeparableConvolution;
class TaskManager;
class VoxelTexture3D;

// What a counter reads of the volume project that starts it.
struct AutoCounterSources
{
    ProjectIO::Project project;                     // block size, dimensions, voxel size, tree
    OctreeDriver* octree = nullptr;                 // the node textures on the GPU
    CountingPointManager* countingPoints = nullptr; // receives the points
    glm::vec3 regionMin{0.0f};                      // the region of interest, centred physical
    glm::vec3 regionMax{0.0f};                      // coordinates; all zero: the whole volume
};

// Automatic counting of cells of the setting "autoCountKernel" (physical units) in channel
// "autoCountChn": the region is cut into tiles of at most 256 voxels per axis that never
// cross an octree block, each counted on the deepest node on the GPU that holds it (the
// root with "autoCountUseLowRes"): smoothed, turned into a distance field, climbed to its
// peaks; the peaks of all tiles are merged into one point per cell and handed to the
// counting points as temporary points, once, after the last tile. Points outside the
// region are left out.
//
// Synchronous: Run does every tile's GPU passes and climbs on the GL thread. Asynchronous:
// Run queues one main-thread task per tile on the project's pool (the project runs one per
// frame), whose climb then runs on the pool's workers; the merge runs in the worker that
// finishes the last tile and the points are handed over on the main thread. Queued tasks
// hold the counter weakly: a counter dropped meanwhile (cancelled, or its project closed)
// makes them do nothing. A tile whose node left the GPU before its task ran is counted on
// the deepest node that still holds it, or skipped.
//
// Made and run on the GL thread as a shared object (std::make_shared).
class VE_API AutoCounterDisField : public AutoCounter,
                                   public std::enable_shared_from_this<AutoCounterDisField>
{
public:
    // A tile of the region: its first voxel and end (full-resolution voxels), and its box in
    // centred physical coordinates.
    struct Tile
    {
        glm::ivec3 start{0};
        glm::ivec3 end{0};
        glm::vec3 boxMin{0.0f};
        glm::vec3 boxMax{0.0f};
    };
    // Where a tile is read: the node, its level, and the window in that node's texture.
    struct NodeWindow
    {
        int32_t node = 0;
        int level = 0;
        glm::ivec3 start{0};
        glm::ivec3 size{0}; // multiples of 4
        glm::vec3 scale{1.0f};
        glm::vec3 centre{0.0f}; // world position of the window's centre
    };

    AutoCounterDisField(const AutoCounterSources& sources, TaskManager* tasks, float threshold,
                        bool asynchronous);
    ~AutoCounterDisField() override;

    void Run() override;
    float GetProgress() override;

    // The tiles of the region, x outermost, z innermost.
    std::vector<Tile> Tiles() const;
    // The node and window a tile is read from; (false, ...) when no node holding it has
    // data on the GPU. lowRes: count on the root.
    std::pair<bool, NodeWindow> FindWindow(const Tile& tile, bool lowRes) const;
    // Why the run counted nothing, empty when it could count.
    const std::string& GetRefusal() const { return m_refusal; }
    int GetSkippedTiles() const { return m_skippedTiles.load(); }

private:
    // The node whose box contains the tile box, as deep as the tree goes.
    std::pair<int32_t, int> FindNodeForBox(const glm::vec3& min, const glm::vec3& max) const;
    glm::vec3 NodeMin(int32_t node, int level) const;
    // Smooths and climbs one tile on the GL thread: the synchronous tile, or the GPU half of
    // an asynchronous one (which hands back the field for the climb).
    std::shared_ptr<Raster> RunGpuPasses(const NodeWindow& window,
                                         std::shared_ptr<VoxelTexture3D>& field);
    void RunTileTask(const Tile& tile, bool lowRes);
    void RunClimbTask(const std::shared_ptr<Raster>& field, const NodeWindow& window,
                      const Tile& tile);
    // Points inside the tile's box (and so inside the region).
    static void KeepInside(std::vector<glm::vec3>& points, const Tile& tile,
                           std::vector<glm::vec3>& out);
    void HandOver(std::vector<glm::vec3> points);
    void Finish();

    std::unique_ptr<SeparableConvolution> m_convolution;
    std::unique_ptr<DistanceFieldFilter> m_distanceField;
    std::unique_ptr<PeakClimber> m_climber;
    OctreeDriver* m_octree = nullptr;
    CountingPointManager* m_countingPoints = nullptr;
    TaskManager* m_taskManager = nullptr;
    std::mutex m_mutex;
    std::vector<glm::vec3> m_points;
    int32_t m_queuedTiles = 1;
    int32_t m_finishedTiles = 0;
    std::atomic<int32_t> m_startedTiles{0};
    std::atomic<int32_t> m_skippedTiles{0};
    glm::vec3 m_regionMin{0.0f};
    glm::vec3 m_regionMax{0.0f};
    glm::ivec3 m_blockSize{0};
    glm::vec3 m_dimensions{0.0f};
    glm::vec3 m_voxelSize{0.0f};
    int32_t m_pyramidHeight = 0;
    int32_t m_treeK = 8;
    bool m_asynchronous = false;
    int64_t m_startTime = 0;
    std::string m_refusal;
    // The climber's progress when the final merge began.
    std::atomic<float> m_mergeBase{0.0f};
    std::atomic<bool> m_merging{false};
    std::atomic<bool> m_finished{false};
};
