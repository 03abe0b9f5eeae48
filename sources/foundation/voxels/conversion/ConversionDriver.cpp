#include "foundation/voxels/conversion/ConversionDriver.h"

#include "foundation/memorymanagement/MemoryStatus.h"
#include "foundation/voxels/conversion/detail/ConversionDriverImpl.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "logging/Print.h"
#include "logging/ThreadErrorCount.h"
#include "profiler/Profiler.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qetime/GetMilliseconds.h"

#include <algorithm>
#include <exception>
#include <glm/common.hpp>
#include <glm/vector_relational.hpp>
#include <new>
#include <string>

namespace
{
int RoundUpTo4(int v)
{
    return (v + 3) & ~3;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The tasks of a conversion. Each holds a plain pointer to the shared state: the state
// outlives every task, because the run that queued them waits for the pool before it ends
// and the state waits for an asynchronous run before it goes.

// One leaf read as a box.
struct ConversionDriver::ReadBlockTask
{
    Impl* driver;
    DataProvider input;
    glm::ivec3 blockSize;
    glm::ivec3 offset;
    int frame;
    int path;
    ProjectIO::Project output;

    void operator()()
    {
        driver->Guarded([this] { Run(); });
    }

    void Run()
    {
        if (driver->Stopped())
        {
            return;
        }
        // The reservation may wait long for the budget to free up; a run stopped
        // meanwhile must not read any more of the input.
        MemoryReservation reservation = output.GetReserver().MakeAReservation(
            driver->LeafReservationBytes(driver->PaddedBlockBytes()));
        if (driver->Stopped())
        {
            return;
        }
        Raster raster;
        // A reader that cannot decode part of the box logs it and fills zeros.
        const uint64_t errorsBefore = ErrorsLoggedOnThisThread();
        try
        {
            raster = input.ReadBlock(offset, blockSize, frame);
        }
        catch (const std::exception& e)
        {
            driver->Fail("the input failed to read the block at (" + std::to_string(offset.x) +
                         ", " + std::to_string(offset.y) + ", " + std::to_string(offset.z) +
                         ") of frame " + std::to_string(frame) + ": " + e.what());
            return;
        }
        catch (...)
        {
            driver->Fail("the input failed to read a block of frame " + std::to_string(frame));
            return;
        }
        if (ErrorsLoggedOnThisThread() != errorsBefore)
        {
            driver->Fail("the input could not deliver the block at (" + std::to_string(offset.x) +
                         ", " + std::to_string(offset.y) + ", " + std::to_string(offset.z) +
                         ") of frame " + std::to_string(frame) + " (see the error above)");
            return;
        }
        raster.AssignMemoryReservation(reservation);
        driver->RecordLeafOverhang(path, offset);
        const bool keep = output.GetStatus() != ProjectIO::PS_CONVERTING;
        if (driver->HandOver(raster, frame, path, reservation, keep))
        {
            driver->AddDoneUnits(1);
        }
    }
};

// One coarser node, built as eight tasks, one per child: each reads its child and halves it
// into its own octant of the node's block, so that the few large nodes near the root are
// built by all workers instead of one. The last of the eight hands the block over.
struct ConversionDriver::ProcessNodeTask
{
    struct Node
    {
        int path = 0;
        int frame = 0;
        Impl::NodeMode mode;
        glm::ivec3 border{0, 0, 0};
        // The node's working set: the block under construction, then one carve per child
        // (the child and its read), given back as each child is done.
        MemoryReservation reservation;
        Raster result;
        Raster children[8];
        std::atomic<int> remaining{8};
        std::atomic<bool> complete{true};
    };

    Impl* m_impl;
    std::shared_ptr<Node> node;
    int octant;

    void operator()()
    {
        m_impl->Guarded(
            [this]
            {
                if (!m_impl->Stopped())
                {
                    BuildOctant();
                }
            });
        if (node->remaining.fetch_sub(1) == 1)
        {
            m_impl->Guarded([this] { Finish(); });
        }
    }

    int Frame() const
    {
        return node->mode.frameFromProject ? m_impl->output.GetFrameCount() : node->frame;
    }

    void BuildOctant()
    {
        const int i = octant;
        const int leaf = 8 * node->path + 1 + i;
        VEASSERT(leaf < m_impl->m_blockCountPerFrame, "Leaf %d out of bounds", leaf);
        if (leaf >= m_impl->m_blockCountPerFrame)
        {
            node->complete = false;
            return;
        }
        Raster* r = node->children;
        {
            MemoryReservation read = node->reservation.MakeAReservation(2 * node->mode.blockBytes);
            r[i] = m_impl->output.GetBlockSynchronous(Frame(), leaf, read, false);
        }
        VEASSERT(r[i].Valid(), "Block %d is not ready. Out of order processing", leaf);
        if (!r[i].Valid() || r[i].GetSize() != m_impl->blockSize ||
            r[i].GetDataType() != node->result.GetDataType())
        {
            node->complete = false;
            r[i] = Raster();
            return;
        }
        // The octant's share of the border rule of the whole node: a result voxel at or
        // beyond (block size - border) takes the even sample only.
        const glm::ivec3 half = m_impl->blockSize / 2;
        const glm::ivec3 bits = OctreeLayout::GetChildOffset(i);
        glm::ivec3 border;
        for (int a = 0; a < 3; ++a)
        {
            border[a] = bits[a] ? node->border[a] : std::max(0, node->border[a] - half[a]);
        }
        const Raster halved = r[i].DownSample2X(border, node->mode.useMode);
        r[i] = Raster();
        node->result.Place(halved, bits * half);
    }

    void Finish()
    {
        if (m_impl->Stopped())
        {
            return;
        }
        if (!node->complete)
        {
            m_impl->Fail("block " + std::to_string(node->path) +
                         " could not be built: a child block is missing");
            return;
        }
        VEASSERT(node->result.Valid(),
                 "Attempting to create block at path %d, but result was invalid!", node->path);
        if (!node->result.Valid())
        {
            m_impl->Fail("block " + std::to_string(node->path) + " could not be built");
            return;
        }
        if (m_impl->HandOver(node->result, Frame(), node->path, node->reservation,
                             node->mode.keep) &&
            node->mode.countProgress)
        {
            m_impl->AddDoneUnits(8);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// The shared state.

ConversionDriver::Impl::Impl(bool labelFlag)
    : label(labelFlag), availableMemory([] { return GetMemoryStatus().availablePhysical; })
{
}

ConversionDriver::Impl::~Impl()
{
    if (worker && worker->joinable())
    {
        worker->join();
    }
}

void ConversionDriver::Impl::ResetOutcome()
{
    cancelled = false;
    failed = false;
}

void ConversionDriver::Impl::Cancel()
{
    if (!cancelled.exchange(true))
    {
        VE_LOG_WARNING("The conversion was cancelled.");
    }
    pool.ClearQueue();
}

void ConversionDriver::Impl::Fail(const char* reason)
{
    if (!failed.exchange(true))
    {
        VE_LOG_ERROR("The conversion stopped: %s.", reason);
    }
    pool.ClearQueue();
}

void ConversionDriver::Impl::Fail(const std::string& reason)
{
    Fail(reason.c_str());
}

bool ConversionDriver::Impl::HandOver(Raster block, int frame, int path,
                                      MemoryReservation reservation, bool keep)
{
    return Deliver(
        path, frame,
        [&]
        { return output.AddBlock(std::move(block), frame, path, std::move(reservation), keep); });
}

bool ConversionDriver::Impl::HandOverUnfilled(Raster block, int frame, int path,
                                              MemoryReservation reservation,
                                              std::shared_ptr<const ProjectIO::BlockFill> fill)
{
    return Deliver(path, frame,
                   [&]
                   {
                       return output.AddUnfilledBlock(std::move(block), frame, path,
                                                      std::move(reservation), std::move(fill));
                   });
}

bool ConversionDriver::Impl::Deliver(int path, int frame, const std::function<bool()>& add)
{
    bool added = false;
    try
    {
        added = add();
    }
    catch (const std::exception& e)
    {
        Fail("the project failed to take block " + std::to_string(path) + " of frame " +
             std::to_string(frame) + ": " + e.what());
        return false;
    }
    if (!added)
    {
        Fail("the project refused block " + std::to_string(path) + " of frame " +
             std::to_string(frame));
    }
    return added;
}

void ConversionDriver::Impl::RestartPool()
{
    pool.Start(int(std::max(1u, std::thread::hardware_concurrency())));
    Profiler::Instance().SetThreadPool("ConversionDriver", pool.GetThreadIds());
}

OctreeLayout ConversionDriver::Impl::ChooseLayout(const glm::ivec3& size) const
{
    if (maxBlockVoxels == OctreeLayout::MaxBlockVoxels)
    {
        return OctreeLayout::FromImageSize(size);
    }
    if (glm::any(glm::lessThanEqual(size, glm::ivec3(0))))
    {
        return OctreeLayout();
    }
    int64_t x = size.x, y = size.y, z = size.z;
    int halvings = 0;
    while (uint64_t(x * y * z) > maxBlockVoxels)
    {
        x = x / 2 + x % 2;
        y = y / 2 + y % 2;
        z = z / 2 + z % 2;
        ++halvings;
    }
    return OctreeLayout(glm::ivec3(RoundUpTo4(int(x)), RoundUpTo4(int(y)), RoundUpTo4(int(z))),
                        halvings);
}

bool ConversionDriver::Impl::UseLayout(const OctreeLayout& chosen)
{
    if (!chosen.Valid())
    {
        return false;
    }
    layout = chosen;
    blockSize = chosen.GetBlockSize();
    height = chosen.GetPyramidHeight();
    paddedSize = chosen.GetPaddedSize();
    m_blockCountPerFrame = chosen.GetBlockCountPerFrame();
    return true;
}

uint64_t ConversionDriver::Impl::MinimalNeededRAM() const
{
    if (!input.Valid())
    {
        return 0;
    }
    const glm::ivec3 size = glm::max(input.GetSize(), glm::ivec3(0));
    uint64_t x = uint64_t(size.x), y = uint64_t(size.y), z = uint64_t(size.z);
    bool halved = false;
    while (x * y * z > maxBlockVoxels)
    {
        x /= 2;
        y /= 2;
        z /= 2;
        halved = true;
    }
    return x * y * z * input.GetBytesPerVoxel() * (halved ? 24 : 3);
}

uint64_t ConversionDriver::Impl::PaddedBlockBytes() const
{
    return input.GetBytesPerVoxel() * uint64_t(RoundUpTo4(blockSize.x)) * uint64_t(blockSize.y) *
           uint64_t(blockSize.z);
}

uint64_t ConversionDriver::Impl::LeafReservationBytes(uint64_t blockBytes) const
{
    // Without labels the project compresses the block: room for LZ4's worst case.
    return label ? 2 * blockBytes : 2 * (blockBytes + blockBytes / 255) + 32;
}

uint64_t ConversionDriver::Impl::CompressionReservationBytes(uint64_t blockBytes) const
{
    return LeafReservationBytes(blockBytes) - blockBytes;
}

ConversionDriver::Impl::NodeMode ConversionDriver::Impl::ConversionNodeMode() const
{
    NodeMode mode;
    mode.blockBytes = PaddedBlockBytes();
    mode.reservation =
        label ? 17 * mode.blockBytes : 17 * (mode.blockBytes + mode.blockBytes / 255 + 16);
    mode.useOverhang = true;
    mode.useMode = label;
    mode.keep = false;
    return mode;
}

// A block whose every byte its writers cover (the eight octants of a node, the planes of a
// leaf): zero-filling it first would be work for nothing, and a buffer of the run's block
// size is taken from the run's pool, so that blocks reuse the memory of blocks already
// written instead of faulting in fresh pages. Rows with padding bytes (which no writer
// covers) are zero-filled as usual.
Raster ConversionDriver::Impl::UnfilledBlockOf(Raster::DataType type, const glm::ivec3& size) const
{
    const uint64_t row = Raster::GetBytesPerVoxel(type) * uint64_t(std::max(size.x, 0));
    const uint64_t bytes = row * uint64_t(std::max(size.y, 0)) * uint64_t(std::max(size.z, 0));
    if (row % 4 != 0 || bytes == 0)
    {
        return Raster::ConstructEmpty(type, size);
    }
    std::shared_ptr<uint8_t[]> data;
    if (blockBuffers && blockBuffers->GetBufferBytes() == bytes)
    {
        data = blockBuffers->Take();
        if (!data)
        {
            throw std::bad_alloc();
        }
    }
    else
    {
        data = std::make_shared_for_overwrite<uint8_t[]>(bytes);
    }
    return Raster::ConstructFromData(type, size, std::move(data));
}

void ConversionDriver::Impl::UseBlockBuffers(size_t keep)
{
    blockBuffers = std::make_shared<BufferPool>(PaddedBlockBytes(), keep);
    // The first blocks of a run are all taken at once, while the reads fault memory in.
    blockBuffers->Prepare(keep);
}

Raster ConversionDriver::Impl::UnfilledBlock() const
{
    return UnfilledBlockOf(
        ProjectIO::DataTypeAndChannelToRasterType(output.GetDataType(), output.GetChannelCount()),
        blockSize);
}

uint64_t ConversionDriver::Impl::AvailableMemory() const
{
    return availableMemory ? availableMemory() : GetMemoryStatus().availablePhysical;
}

bool ConversionDriver::Impl::CheckDiskSpace(int frames)
{
    // The project's folder may not exist yet: its nearest existing ancestor is on the
    // same file system as far as anyone can tell.
    std::filesystem::path folder = output.GetPathToVegFile().parent_path();
    std::error_code missing;
    while (!folder.empty() && !std::filesystem::exists(folder, missing) &&
           folder.parent_path() != folder)
    {
        folder = folder.parent_path();
    }
    int64_t free = -1;
    if (freeDiskSpace)
    {
        free = freeDiskSpace(folder);
    }
    else
    {
        std::error_code ec;
        const std::filesystem::space_info space = std::filesystem::space(folder, ec);
        free = ec ? -1 : int64_t(space.available);
    }
    if (free < 0)
    {
        return true; // a file system that does not tell: the writes will say it
    }
    // The image's own pyramid, each level the one below halved (rounding up) on every
    // axis: the parts of blocks beyond the image and blocks wholly beyond it hold zeros,
    // which compress to next to nothing, so counting whole blocks would refuse flat
    // images many times over.
    uint64_t pyramidVoxels = 0;
    uint64_t x = uint64_t(std::max(imageSize.x, 0));
    uint64_t y = uint64_t(std::max(imageSize.y, 0));
    uint64_t z = uint64_t(std::max(imageSize.z, 0));
    for (int l = 0; l <= height; ++l)
    {
        pyramidVoxels += x * y * z;
        x = (x + 1) / 2;
        y = (y + 1) / 2;
        z = (z + 1) / 2;
    }
    const uint64_t needed =
        uint64_t(std::max(frames, 0)) * pyramidVoxels * Raster::GetBytesPerVoxel(InputRasterType());
    if (needed <= uint64_t(free))
    {
        return true;
    }
    auto megabytes = [](uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); };
    Fail("the project may need up to " + megabytes(needed) + " MB (" + std::to_string(height + 1) +
         " resolution level(s), " + std::to_string(frames) + " frame(s), uncompressed), but " +
         folder.string() + " has only " + megabytes(uint64_t(free)) + " MB free");
    return false;
}

Raster::DataType ConversionDriver::Impl::InputRasterType() const
{
    return ProjectIO::DataTypeAndChannelToRasterType(input.GetDataType(), input.GetChannelsCount());
}

void ConversionDriver::Impl::RecordLeafOverhang(int path, const glm::ivec3& offset)
{
    const glm::ivec3 rest = imageSize - offset;
    if (glm::any(glm::lessThan(rest, blockSize)))
    {
        SetOverhang(path, glm::max(glm::ivec3(0), offset + blockSize - imageSize));
    }
}

glm::ivec3 ConversionDriver::Impl::GetOverhang(int path)
{
    std::lock_guard lock(overhangMutex);
    const auto it = overhang.find(path);
    return it == overhang.end() ? glm::ivec3(0) : it->second;
}

void ConversionDriver::Impl::SetOverhang(int path, const glm::ivec3& value)
{
    std::lock_guard lock(overhangMutex);
    overhang[path] = value;
}

void ConversionDriver::Impl::AddDoneUnits(int units)
{
    const int64_t done = doneUnits.fetch_add(units) + units;
    if (totalUnits <= 0)
    {
        return;
    }
    // Tasks finish in any order: keep the figure from stepping back. The blocks make
    // up 98 percent; the rest is finishing the project, so that 100 means the run is over.
    const float value = float(double(done) * 98.0 / double(totalUnits));
    float current = percentage.load();
    while (current < value && !percentage.compare_exchange_weak(current, value))
    {
    }
}

void ConversionDriver::Impl::Process(int path, int depth, const glm::ivec3& offset, int frame)
{
    const glm::ivec3 extent = paddedSize / (1 << (depth + 1));
    const int64_t first = 8 * int64_t(path) + 1;
    if (first < m_blockCountPerFrame)
    {
        for (int i = 0; i < 8; ++i)
        {
            Process(int(first) + i, depth + 1, offset + OctreeLayout::GetChildOffset(i) * extent,
                    frame);
        }
        return;
    }
    pool.AddTask(
        TaskManager::Task(ReadBlockTask{this, input, blockSize, offset, frame, path, output}));
}

void ConversionDriver::Impl::QueueNode(int path, int frame, const NodeMode& mode)
{
    if (8 * int64_t(path) + 8 >= m_blockCountPerFrame)
    {
        VEASSERT(false, "Out of bounds while downsampling. path: %d", path);
        return;
    }
    // The whole working set at once: only this reservation can wait, and it waits here,
    // before any of the node's tasks holds memory.
    MemoryReservation reservation = output.GetReserver().MakeAReservation(mode.reservation);
    if (Stopped())
    {
        return;
    }
    auto node = std::make_shared<ProcessNodeTask::Node>();
    node->path = path;
    node->frame = frame;
    node->mode = mode;
    node->reservation = reservation;
    if (mode.useOverhang)
    {
        // The padding beyond the image edge, the widest of the children's: the node's
        // voxels there take the even sample only, so that no padding is averaged into
        // the edge. Halved, it is the node's own padding at the next coarser level.
        glm::ivec3 acc(0);
        for (int e = 0; e < 8; ++e)
        {
            acc = glm::max(acc, GetOverhang(8 * path + 1 + e));
        }
        SetOverhang(path, acc / 2);
        node->border = acc;
    }
    node->result = UnfilledBlock();
    node->result.AssignMemoryReservation(node->reservation);
    for (int i = 0; i < 8; ++i)
    {
        pool.AddTask(TaskManager::Task(ProcessNodeTask{this, node, i}));
    }
}

void ConversionDriver::Impl::BuildCoarserLevels(int frame, const NodeMode& mode)
{
    // Parents are queued from the last one back to the root: paths are numbered level
    // by level, so this is one level at a time, finest first. `barrier` is the last
    // node of the next coarser level; its children must be built and written (a node
    // reads them back from the project) before it may be queued.
    int j = (m_blockCountPerFrame - 1) / 8 - 1;
    int barrier = j / 8 - 1;
    while (j >= 0 && !Stopped())
    {
        if (j == barrier || j == 0)
        {
            // A level starts only once the level below is built and written.
            pool.WaitForAll();
            output.Wait();
            barrier = barrier / 8 - 1;
            Print(LogLevel::Info, "Passing level barrier with path of %d.", j);
            if (Stopped())
            {
                break;
            }
        }
        QueueNode(j, frame, mode);
        --j;
    }
}

void ConversionDriver::Impl::Run()
{
    RestartPool();
    percentage = 0.0f;
    doneUnits = 0;
    {
        // Entries of an earlier run of another volume would set wrong borders.
        std::lock_guard lock(overhangMutex);
        overhang.clear();
    }
    output.SetMinCacheSize(MinimalNeededRAM());
    (void)output.GetCacheSize();

    if (!input.Valid())
    {
        Fail("there is no input");
    }
    else
    {
        imageSize = input.GetSize();
        if (!label)
        {
            output.SetUnpaddedImageDimensions(imageSize);
        }
        if (!UseLayout(ChooseLayout(imageSize)))
        {
            Fail("the input has no voxels (size " + std::to_string(imageSize.x) + " x " +
                 std::to_string(imageSize.y) + " x " + std::to_string(imageSize.z) + ")");
        }
    }
    if (!Stopped())
    {
        (void)CheckDiskSpace(input.GetFrameCount());
    }
    if (!Stopped())
    {
        const int64_t n = m_blockCountPerFrame;
        totalUnits = int64_t(input.GetFrameCount()) * (2 * n - n / 8);
        output.Init(input.GetDataType(), input.GetChannelsCount(), blockSize, input.GetFrameCount(),
                    height);
        if (output.GetStatus() != ProjectIO::PS_CONVERTING)
        {
            Fail("the project could not be initialised for a conversion");
        }
    }
    for (int f = 0; !Stopped() && f < input.GetFrameCount(); ++f)
    {
        const bool boxes = input.HasSupportOfArbitraryReads();
        if (boxes)
        {
            Process(0, 0, glm::ivec3(0), f);
        }
        else
        {
            // The coarser levels grow from the leaves while they are in memory.
            ProcessImagePlaneWise(f, true);
        }
        pool.WaitForAll();
        output.Wait();
        output.Wait();
        if (Stopped())
        {
            break;
        }
        if (boxes)
        {
            BuildCoarserLevels(f, ConversionNodeMode());
        }
    }
    pool.WaitForAll();
    if (Stopped())
    {
        // Whatever was handed over is written, but the project is left unfinalised: it
        // must not claim to hold the whole volume.
        output.Wait();
    }
    else
    {
        output.FinilizeConversion();
        if (output.GetStatus() != ProjectIO::PS_CONVERSION_DONE)
        {
            Fail("the project could not be finalised");
        }
    }
    blockBuffers.reset();
    readBuffers.reset();
    percentage = 100.0f;
}

void ConversionDriver::Impl::AddTimepoint()
{
    ResetOutcome();
    RestartPool();
    startTime = GetMilliseconds();
    percentage = 0.0f;
    {
        std::lock_guard lock(overhangMutex);
        overhang.clear();
    }
    output.SetMinCacheSize(MinimalNeededRAM());

    if (!input.Valid())
    {
        Fail("there is no input");
    }
    else if (!UseLayout(OctreeLayout(output.GetBlockSize(), output.GetPyramidHeight())))
    {
        Fail("the project holds no converted data");
    }
    else
    {
        imageSize = input.GetSize();
        // Voxels beyond the project's extent would be dropped without a word.
        if (glm::any(glm::greaterThan(imageSize, paddedSize)) ||
            glm::any(glm::lessThanEqual(imageSize, glm::ivec3(0))))
        {
            Fail("the input (" + std::to_string(imageSize.x) + " x " + std::to_string(imageSize.y) +
                 " x " + std::to_string(imageSize.z) + ") does not fit the project (" +
                 std::to_string(paddedSize.x) + " x " + std::to_string(paddedSize.y) + " x " +
                 std::to_string(paddedSize.z) + ")");
        }
    }
    if (!Stopped())
    {
        (void)CheckDiskSpace(1);
    }
    if (!Stopped())
    {
        const int64_t n = m_blockCountPerFrame;
        totalUnits = 2 * n - n / 8;
        doneUnits = 0;
        const int frame = output.GetFrameCount();
        if (input.HasSupportOfArbitraryReads())
        {
            Process(0, 0, glm::ivec3(0), frame);
        }
        else
        {
            ProcessImagePlaneWise(frame);
        }
        pool.WaitForAll();
        output.Wait();
        output.Wait();
        if (!Stopped())
        {
            NodeMode mode = ConversionNodeMode();
            mode.useMode = false;
            mode.keep = true;
            mode.frameFromProject = true;
            BuildCoarserLevels(frame, mode);
        }
    }
    pool.WaitForAll();
    output.Wait();
    blockBuffers.reset();
    readBuffers.reset();
    percentage = 100.0f;
}

// ---------------------------------------------------------------------------------------------
// The handle.

ConversionDriver::ConversionDriver(bool label) : m_impl(std::make_shared<Impl>(label)) {}

ConversionDriver::ConversionDriver(const ConversionDriver& other, bool label) : m_impl(other.m_impl)
{
    m_impl->label = label;
}

ConversionDriver& ConversionDriver::operator=(const ConversionDriver& other)
{
    m_impl = other.m_impl;
    return *this;
}

ConversionDriver::~ConversionDriver() = default;

void ConversionDriver::SetInput(DataProvider input)
{
    m_impl->input = std::move(input);
}

void ConversionDriver::SetOutput(ProjectIO::Project output)
{
    m_impl->output = std::move(output);
}

void ConversionDriver::Start()
{
    m_impl->ResetOutcome();
    // Also when called directly, so that the elapsed time is the run's own.
    m_impl->startTime = GetMilliseconds();
    m_impl->Run();
}

void ConversionDriver::StartAsynchronous()
{
    Impl* impl = m_impl.get();
    impl->startTime = GetMilliseconds();
    if (impl->worker && impl->worker->joinable())
    {
        impl->worker->join();
    }
    impl->ResetOutcome();
    // The thread runs on the state, not on this handle: the state joins it before it goes.
    impl->worker = std::make_shared<std::thread>(
        [impl]
        {
            impl->Guarded([impl] { impl->Run(); });
            // Also after an exception the run ends: nothing of it goes on, and pollers
            // waiting for 100 are released.
            impl->pool.WaitForAll();
            impl->percentage = 100.0f;
        });
}

void ConversionDriver::AddTimepoint()
{
    m_impl->AddTimepoint();
}

void ConversionDriver::AddImageFragment(const Raster& fragment, const glm::mat4& transform,
                                        int frame)
{
    m_impl->AddImageFragment(fragment, transform, frame);
}

void ConversionDriver::Cancel()
{
    m_impl->Cancel();
}

bool ConversionDriver::HasFailed() const
{
    return m_impl->Stopped();
}

float ConversionDriver::GetPercentage() const
{
    return m_impl->percentage.load();
}

float ConversionDriver::GetElapsedTime() const
{
    const uint64_t elapsed = uint64_t(GetMilliseconds()) - uint64_t(m_impl->startTime.load());
    return float(elapsed) * 0.001f;
}

float ConversionDriver::GetRemainingTime() const
{
    const float elapsed = GetElapsedTime();
    const float percent = GetPercentage();
    return std::max(0.0f, elapsed / (percent * 0.01f + 0.000001f) - elapsed);
}

uint64_t ConversionDriver::GetFreeRAM() const
{
    return GetMemoryStatus().availablePhysical;
}

uint64_t ConversionDriver::GetMaxBlockSize() const
{
    return OctreeLayout::MaxBlockVoxels;
}

uint64_t ConversionDriver::GetMinimalNeededRAM() const
{
    return m_impl->MinimalNeededRAM();
}

uint64_t ConversionDriver::GetRAMLimit() const
{
    return m_impl->input.Valid() ? m_impl->output.GetCacheSize() : 0;
}

void ConversionDriver::SetRAMLimit(uint64_t bytes)
{
    if (m_impl->input.Valid())
    {
        m_impl->output.GetReserver().SetLimit(size_t(bytes));
    }
}
