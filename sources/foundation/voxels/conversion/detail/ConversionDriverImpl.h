#pragma once
// The shared state behind ConversionDriver handles, and the work it runs. Internal to the
// conversion module (and its tests).
#include "foundation/memorymanagement/BufferPool.h"
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/octree/OctreeLayout.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ConversionDriver::Impl
{
    // How a coarser node is rebuilt from its eight children.
    struct NodeMode
    {
        // Reserved from the budget for the node's whole working set.
        uint64_t reservation = 0;
        // One block's bytes, the unit the working set is carved in.
        uint64_t blockBytes = 0;
        // Children's overhang decides the border of the halving, and the node records
        // its own; otherwise the border is 0 and the table is left alone.
        bool useOverhang = true;
        bool useMode = false;
        // The project also keeps the new block in its cache.
        bool keep = false;
        // The frame is the project's frame count when the node is built (a new time point).
        bool frameFromProject = false;
        bool countProgress = true;
    };

    // A coarser node built from its children while they are still in memory (plane-wise
    // conversions): each child halves itself into its octant as soon as it exists, and the
    // last of the eight hands the node over and goes on with the node's own parent.
    struct GrowingNode
    {
        glm::ivec3 border{0, 0, 0};
        Raster result;
        MemoryReservation reservation;
        std::atomic<int> remaining{8};
    };

    explicit Impl(bool labelFlag);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // A whole conversion (Start without stamping the start time).
    void Run();
    void AddTimepoint();
    void AddImageFragment(const Raster& fragment, const glm::mat4& transform, int frame);
    void Cancel();
    // Clears the outcome of the previous run.
    void ResetOutcome();

    // Leaves by boxes: queues one read per leaf below `path`, in path order.
    void Process(int path, int depth, const glm::ivec3& offset, int frame);
    // Leaves by planes; returns when they are all handed to the project. With
    // `buildLevels` every coarser node is built from its children in memory and handed
    // over too.
    void ProcessImagePlaneWise(int frame, bool buildLevels = false);
    // Records the overhang of every leaf and node of the layout and each node's halving
    // border, as the level-by-level build would find them.
    void PrecomputeOverhang();
    // Creates the growing nodes of every level whose z-slice starts at leaf layer `layer`.
    void CreateGrowingNodes(int layer, const OctreeLayout::LeafGridMap& leaves);
    // Halves `child` (of `path`) into its parent; completes every ancestor it finishes.
    void GrowParent(int path, Raster child, int frame);
    // The growing parent of `path`; null, with the run failed, when it was not prepared.
    std::shared_ptr<GrowingNode> GrowingParent(int path);
    // Planes [zBegin, zEnd) of the halving of `child` (of `path`) into its octant of its
    // parent `node`.
    void HalveIntoParent(GrowingNode& node, int path, const Raster& child, int zBegin, int zEnd);
    // Counts child `path` in as halved into its parent `node`. The last of the eight hands
    // the parent over and grows the levels above from it.
    void ChildHalved(std::shared_ptr<GrowingNode> node, int path, int frame);
    // Every node above the leaves of `frame`, level by level.
    void BuildCoarserLevels(int frame, const NodeMode& mode);
    // Queues the rebuild of one node (reserving its working set first).
    void QueueNode(int path, int frame, const NodeMode& mode);

    void RestartPool();
    // Takes the layout's geometry as the run's own; false for an unusable layout.
    bool UseLayout(const OctreeLayout& chosen);
    // The block size and height for an image, under the block volume cap.
    OctreeLayout ChooseLayout(const glm::ivec3& size) const;
    uint64_t MinimalNeededRAM() const;
    // Bytes of one block with its rows padded to 4 bytes.
    uint64_t PaddedBlockBytes() const;
    uint64_t LeafReservationBytes(uint64_t blockBytes) const;
    // What the project needs beside a block it is handed: room for the compressed form.
    uint64_t CompressionReservationBytes(uint64_t blockBytes) const;
    NodeMode ConversionNodeMode() const;
    uint64_t AvailableMemory() const;
    // A block of the output's type whose bytes the caller writes all of (eight octants):
    // not cleared first, unless its rows have padding. Taken from blockBuffers when it
    // serves blocks of that size.
    Raster UnfilledBlock() const;
    Raster UnfilledBlockOf(Raster::DataType type, const glm::ivec3& size) const;
    // Makes blockBuffers serve blocks of the run, keeping up to `keep` released ones.
    void UseBlockBuffers(size_t keep);
    // Fails the run when `frames` frames of the pyramid, stored uncompressed (what blocks
    // that do not compress take), exceed the free space of the project's folder.
    bool CheckDiskSpace(int frames);

    // Records the voxels of a leaf at `offset` that lie beyond the image, if any.
    void RecordLeafOverhang(int path, const glm::ivec3& offset);
    glm::ivec3 GetOverhang(int path);
    void SetOverhang(int path, const glm::ivec3& value);

    void AddDoneUnits(int units);
    // Ends the run: the first reason is logged, queued work is dropped.
    void Fail(const char* reason);
    void Fail(const std::string& reason);
    bool Stopped() const { return cancelled.load() || failed.load(); }
    // Runs a task's work; an exception escaping it fails the run instead of leaving a
    // block silently missing.
    template <typename F> void Guarded(F&& work)
    {
        try
        {
            work();
        }
        catch (const std::exception& e)
        {
            Fail(std::string("a task failed: ") + e.what());
        }
        catch (...)
        {
            Fail("a task failed");
        }
    }
    // Hands a finished block to the project; a refusal fails the run.
    bool HandOver(Raster block, int frame, int path, MemoryReservation reservation, bool keep);
    // Runs `add`, failing the run when it throws or the project refuses the block.
    bool Deliver(int path, int frame, const std::function<bool()>& add);
    // A block the project takes before its planes are in (see Project::AddUnfilledBlock).
    bool HandOverUnfilled(Raster block, int frame, int path, MemoryReservation reservation,
                          std::shared_ptr<const ProjectIO::BlockFill> fill);
    // The input's raster type, or -1 for a pair that names none.
    Raster::DataType InputRasterType() const;

    DataProvider input;
    ProjectIO::Project output;
    // Restarted with one worker per hardware thread by Start and AddTimepoint.
    TaskManager pool;
    glm::ivec3 blockSize{0, 0, 0};
    glm::ivec3 imageSize{0, 0, 0};
    glm::ivec3 paddedSize{0, 0, 0};
    int height = 0;
    int m_blockCountPerFrame = 1;
    std::shared_ptr<std::thread> worker;
    int64_t totalUnits = 0;
    std::atomic<int64_t> doneUnits{0};
    std::atomic<float> percentage{0.0f};
    std::atomic<int64_t> startTime{0};
    // Voxels of a node that lie beyond the image, per axis; absent means none.
    std::map<int, glm::ivec3> overhang;
    std::mutex overhangMutex;
    std::atomic<bool> label{false};
    // Nodes under construction by GrowParent, by path, and each node's halving border.
    std::map<int, std::shared_ptr<GrowingNode>> growing;
    std::mutex growingMutex;
    std::vector<glm::ivec3> nodeBorder;

    OctreeLayout layout;
    // Buffers of the run's block size, reused once the project has written their blocks.
    std::shared_ptr<BufferPool> blockBuffers;
    // Buffers of a strip's rows of one plane, reused by the plane reads.
    std::shared_ptr<BufferPool> readBuffers;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> failed{false};
    // The block volume cap; tests lower it to get deep trees out of small volumes.
    uint64_t maxBlockVoxels = OctreeLayout::MaxBlockVoxels;
    // The cores the plane-wise split keeps busy; tests set more than the machine has.
    uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
    // The free physical memory the plane-wise split is sized from; tests replace it.
    std::function<uint64_t()> availableMemory;
    // Free bytes of the file system holding `folder`, or -1 when it cannot be asked; tests
    // replace it.
    std::function<int64_t(const std::filesystem::path& folder)> freeDiskSpace;
};
