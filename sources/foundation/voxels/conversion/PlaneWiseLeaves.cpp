// Leaves for readers that serve whole z-planes only: one layer of blocks at a time is read
// plane by plane, each plane's rows copied straight into the leaves they belong to (made
// once per layer, with what lies beyond the image cleared). A layer that does not fit the
// free memory is split along y into strips, read one after another, each reading only its
// rows of the planes.
#include "foundation/voxels/conversion/detail/ConversionDriverImpl.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "logging/Print.h"
#include "logging/ThreadErrorCount.h"
#include "projectfileio/BlockCodec.h"
#include "projectfileio/BlockFill.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <glm/common.hpp>
#include <glm/vector_relational.hpp>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
using LeafGridMap = OctreeLayout::LeafGridMap;
} // namespace

// The leaves of one strip of one layer of blocks, as the planes are read into them.
struct StripLeaves
{
    // Column-major: leaf (column, row) at column * rows + row, the first column being the
    // layer's column firstColumn.
    std::vector<Raster> leaves;
    int rows = 0;
    int firstColumn = 0;
    // When the project took the leaves before their planes are in.
    std::shared_ptr<ProjectIO::BlockFill> fill;
};

// Reads the rows of strip s of planes j, j + step, ... of layer i (up to planeEnd) and
// copies them straight into its leaves.
struct ConversionDriver::CutLayerTask
{
    Impl* driver;
    uint64_t planeBytes;
    int frame;
    int plane;
    int layer;
    int stripHalvings;
    int stripHeight;
    int strip;
    std::shared_ptr<StripLeaves> target;
    int planeEnd;
    int planeStep;

    void operator()()
    {
        const int first = plane;
        for (; plane < planeEnd && !driver->Stopped(); plane += planeStep)
        {
            driver->Guarded([this] { Run(); });
        }
        plane = first;
    }

    void Run()
    {
        if (driver->Stopped())
        {
            return;
        }
        const glm::ivec3 image = driver->imageSize;
        const glm::ivec3 block = driver->blockSize;
        const int v = stripHeight;
        int rows = v;
        if (stripHalvings > 0)
        {
            rows = image.y < v * (strip + 1) ? image.y - v * strip : v;
            if (rows <= 0)
            {
                return;
            }
        }
        MemoryReservation reservation = driver->output.GetReserver().MakeAReservation(planeBytes);
        if (driver->Stopped())
        {
            return;
        }
        // A new time point of an open project is read from the input's first frame.
        const int readFrame = driver->output.GetStatus() == ProjectIO::PS_CONVERTING ? frame : 0;
        const int z = block.z * layer + plane;
        const int y0 = stripHalvings > 0 ? v * strip : 0;
        const int y1 = std::min(image.y, y0 + rows);
        const Raster::DataType type = driver->InputRasterType();
        // Only the strip's rows: a plane wider than a strip is otherwise read and decoded
        // once for every strip.
        const glm::ivec3 size(image.x, y1 - y0, 1);
        Raster read;
        // Readers log a plane they cannot decode and deliver it black: that is a failure
        // too, or the project would be finished with planes that are not the input's.
        const uint64_t errorsBefore = ErrorsLoggedOnThisThread();
        bool delivered = false;
        try
        {
            // A buffer of the strip's rows that earlier reads used: a fresh one for every
            // plane would be faulted in afresh (the allocator gives such sizes back).
            std::shared_ptr<uint8_t[]> bytes = driver->readBuffers->Take();
            if (!bytes)
            {
                throw std::bad_alloc();
            }
            read = Raster::ConstructFromData(type, size, std::move(bytes));
            delivered = driver->input.ReadPlaneRows(z, y0, y1, readFrame, read);
        }
        catch (const std::exception& e)
        {
            driver->Fail("the input failed to read plane " + std::to_string(z) + " of frame " +
                         std::to_string(readFrame) + ": " + e.what());
            return;
        }
        catch (...)
        {
            driver->Fail("the input failed to read plane " + std::to_string(z) + " of frame " +
                         std::to_string(readFrame));
            return;
        }
        if (ErrorsLoggedOnThisThread() != errorsBefore)
        {
            driver->Fail("the input could not deliver plane " + std::to_string(z) + " of frame " +
                         std::to_string(readFrame) + " (see the error above)");
            return;
        }
        // A plane that is missing or of another shape would leave zeros in the project.
        if (!delivered)
        {
            driver->Fail("the input returned no usable plane " + std::to_string(z) + " of frame " +
                         std::to_string(readFrame));
            return;
        }
        read.AssignMemoryReservation(reservation);
        // Each leaf takes its rows and columns of the plane; what lies beyond the image was
        // cleared when the leaves were made.
        const uint64_t bpv = Raster::GetBytesPerVoxel(type);
        const int columns = int(target->leaves.size()) / target->rows;
        for (int c = 0; c < columns; ++c)
        {
            const int x0 = (target->firstColumn + c) * block.x;
            const int width = std::min(block.x, image.x - x0);
            if (width <= 0)
            {
                continue;
            }
            for (int r = 0; r < target->rows; ++r)
            {
                Raster& leaf = target->leaves[size_t(c * target->rows + r)];
                const int first = r * block.y;
                const int height = std::min(block.y, size.y - first);
                for (int y = 0; y < height; ++y)
                {
                    std::memcpy(leaf.GetScanLinePtr(y, plane, true),
                                read.GetScanLinePtr(first + y, 0, true) + bpv * uint64_t(x0),
                                bpv * uint64_t(width));
                }
            }
        }
        if (target->fill)
        {
            target->fill->PlaneFilled(plane);
        }
    }
};

// Hands the finished leaf at block column x, row k of strip s of layer i to the project.
struct ConversionDriver::CutBlockTask
{
    Impl* driver;
    int column;
    int row;
    Raster leaf;
    std::shared_ptr<const LeafGridMap> leafGridMap;
    int blocksPerStrip;
    int strip;
    int layer;
    int frame;
    bool grow;
    // The project took the leaf before its planes were in: only the coarser levels are
    // left to grow from it.
    bool handedOver = false;
    int path = 0;

    void operator()()
    {
        driver->Guarded([this] { Run(); });
    }

    void Run()
    {
        if (driver->Stopped() || (!handedOver && !HandOver(nullptr)))
        {
            return;
        }
        driver->AddDoneUnits(1);
        if (grow)
        {
            // The project compresses the leaf meanwhile: both only read it.
            driver->GrowParent(path, leaf, frame);
        }
    }

    // Hands the leaf over, before its planes are in when `fill` is given.
    bool HandOver(const std::shared_ptr<ProjectIO::BlockFill>& fill)
    {
        const glm::ivec3 block = driver->blockSize;
        const int gridRow = row + strip * blocksPerStrip;
        const auto it = leafGridMap->find(glm::ivec3(column, gridRow, layer));
        if (it == leafGridMap->end())
        {
            driver->Fail("no leaf lies at (" + std::to_string(column) + ", " +
                         std::to_string(gridRow) + ", " + std::to_string(layer) + ")");
            return false;
        }
        path = it->second;
        driver->RecordLeafOverhang(path, glm::ivec3(column, gridRow, layer) * block);
        // The leaf's bytes are reserved with it; the project needs room for its compressed
        // form too.
        MemoryReservation reservation = driver->output.GetReserver().MakeAReservation(
            driver->CompressionReservationBytes(leaf.GetDataSize()));
        if (driver->Stopped())
        {
            return false;
        }
        if (fill)
        {
            return driver->HandOverUnfilled(leaf, frame, path, reservation, fill);
        }
        const bool keep = driver->output.GetStatus() != ProjectIO::PS_CONVERTING;
        return driver->HandOver(leaf, frame, path, reservation, keep);
    }
};

// Planes [zBegin, zEnd) of the halving of a finished leaf into its parent: the slabs of a
// leaf run side by side on several workers, and the last one done counts the leaf in.
struct ConversionDriver::HalveSlabTask
{
    struct Leaf
    {
        Raster leaf;
        int path = 0;
        int frame = 0;
        std::atomic<int> slabsLeft{0};
    };

    Impl* driver;
    std::shared_ptr<Leaf> halving;
    int zBegin;
    int zEnd;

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
        std::shared_ptr<Impl::GrowingNode> node = driver->GrowingParent(halving->path);
        if (!node)
        {
            return;
        }
        driver->HalveIntoParent(*node, halving->path, halving->leaf, zBegin, zEnd);
        if (halving->slabsLeft.fetch_sub(1) != 1)
        {
            return;
        }
        // Every other slab is done with the leaf.
        halving->leaf = Raster();
        driver->ChildHalved(std::move(node), halving->path, halving->frame);
    }
};

void ConversionDriver::Impl::PrecomputeOverhang()
{
    for (const auto& [grid, path] : layout.BuildLeafGridMap())
    {
        RecordLeafOverhang(path, grid * blockSize);
    }
    // As the level-by-level build finds them: a node's border is the widest overhang of its
    // children, its own overhang half of that.
    const int nodes = (m_blockCountPerFrame - 1) / 8;
    nodeBorder.assign(size_t(std::max(nodes, 0)), glm::ivec3(0));
    for (int j = nodes - 1; j >= 0; --j)
    {
        glm::ivec3 acc(0);
        for (int e = 0; e < 8; ++e)
        {
            acc = glm::max(acc, GetOverhang(8 * j + 1 + e));
        }
        SetOverhang(j, acc / 2);
        nodeBorder[size_t(j)] = acc;
    }
}

void ConversionDriver::Impl::CreateGrowingNodes(int layer, const LeafGridMap& leaves)
{
    const int perAxis = 1 << height;
    // The nodes of depth height - k whose z-slice starts at this layer of leaves.
    for (int k = 1; k <= height && layer % (1 << k) == 0; ++k)
    {
        const int n = perAxis >> k;
        for (int y = 0; y < n; ++y)
        {
            for (int x = 0; x < n; ++x)
            {
                const auto it = leaves.find(glm::ivec3(x, y, layer >> k) * (1 << k));
                if (it == leaves.end())
                {
                    Fail("no leaf lies below node (" + std::to_string(x) + ", " +
                         std::to_string(y) + ", " + std::to_string(layer >> k) + ")");
                    return;
                }
                int path = it->second;
                for (int up = 0; up < k; ++up)
                {
                    path = (path - 1) / 8;
                }
                auto node = std::make_shared<GrowingNode>();
                node->border = nodeBorder[size_t(path)];
                node->reservation = output.GetReserver().MakeAReservation(PaddedBlockBytes());
                if (Stopped())
                {
                    return;
                }
                node->result = UnfilledBlock();
                node->result.AssignMemoryReservation(node->reservation);
                std::lock_guard lock(growingMutex);
                growing[path] = std::move(node);
            }
        }
    }
}

std::shared_ptr<ConversionDriver::Impl::GrowingNode> ConversionDriver::Impl::GrowingParent(int path)
{
    const int parent = (path - 1) / 8;
    {
        std::lock_guard lock(growingMutex);
        const auto it = growing.find(parent);
        if (it != growing.end())
        {
            return it->second;
        }
    }
    Fail("block " + std::to_string(parent) + " could not be built: it was not prepared");
    return nullptr;
}

void ConversionDriver::Impl::HalveIntoParent(GrowingNode& node, int path, const Raster& child,
                                             int zBegin, int zEnd)
{
    const glm::ivec3 half = blockSize / 2;
    // The octant's share of the border rule of the whole node: a result voxel at or
    // beyond (block size - border) takes the even sample only.
    const glm::ivec3 bits = OctreeLayout::GetChildOffset((path - 1) % 8);
    glm::ivec3 border;
    for (int a = 0; a < 3; ++a)
    {
        border[a] = bits[a] ? node.border[a] : std::max(0, node.border[a] - half[a]);
    }
    if (!child.DownSample2XInto(node.result, bits * half, border, label, zBegin, zEnd))
    {
        Fail("block " + std::to_string((path - 1) / 8) + " could not be built: block " +
             std::to_string(path) + " does not fit its octant");
    }
}

void ConversionDriver::Impl::ChildHalved(std::shared_ptr<GrowingNode> node, int path, int frame)
{
    if (node->remaining.fetch_sub(1) != 1)
    {
        return;
    }
    const int parent = (path - 1) / 8;
    {
        std::lock_guard lock(growingMutex);
        growing.erase(parent);
    }
    MemoryReservation compressed = output.GetReserver().MakeAReservation(
        CompressionReservationBytes(node->result.GetDataSize()));
    if (Stopped() || !HandOver(node->result, frame, parent, compressed, false))
    {
        return;
    }
    AddDoneUnits(8);
    // The parent's block is held only as long as its own halving needs it.
    Raster block = node->result;
    node.reset();
    GrowParent(parent, std::move(block), frame);
}

void ConversionDriver::Impl::GrowParent(int path, Raster child, int frame)
{
    if (path <= 0 || Stopped())
    {
        return;
    }
    std::shared_ptr<GrowingNode> node = GrowingParent(path);
    if (!node)
    {
        return;
    }
    HalveIntoParent(*node, path, child, 0, blockSize.z / 2);
    child = Raster();
    ChildHalved(std::move(node), path, frame);
}

void ConversionDriver::Impl::ProcessImagePlaneWise(int frame, bool buildLevels)
{
    const int perAxis = 1 << height;
    const Raster::DataType layerType = InputRasterType();
    const uint64_t bpv = input.GetBytesPerVoxel();
    const uint64_t px = uint64_t(paddedSize.x);
    const uint64_t py = uint64_t(paddedSize.y);
    const uint64_t bz = uint64_t(blockSize.z);
    const uint64_t planeBytes = bpv * px * py;
    auto leafGridMap = std::make_shared<const LeafGridMap>(layout.BuildLeafGridMap());

    const uint64_t available = AvailableMemory();
    const uint64_t minimal = MinimalNeededRAM();
    // The reader delivers whole planes only: each read holds a whole plane and its cut to
    // the strip, however thin the strips are. A plane that cannot be held fails the run
    // now, instead of waiting for memory that will never come.
    const uint64_t planeWork = 2 * planeBytes;
    if (planeWork >= available)
    {
        Fail("a plane of " + std::to_string(imageSize.x) + " x " + std::to_string(imageSize.y) +
             " voxels needs " + std::to_string(planeWork >> 20) +
             " MB to be read and cut, more than the " + std::to_string(available >> 20) +
             " MB of free memory (this input is read in whole planes only)");
        return;
    }

    // Nodes growing from the leaves: one z-slice of each coarser level at a time.
    const bool grow = buildLevels && height > 0;
    const uint64_t leafBytes = PaddedBlockBytes();
    uint64_t growingBytes = 0;
    if (grow)
    {
        PrecomputeOverhang();
        for (int k = 1; k <= height; ++k)
        {
            growingBytes += uint64_t(perAxis >> k) * uint64_t(perAxis >> k);
        }
        growingBytes *= PaddedBlockBytes();
    }
    // Held beside the leaves whatever the strips: the growing nodes, one plane read and
    // room for one block's compressed form.
    const uint64_t fixedBytes = growingBytes + planeWork + CompressionReservationBytes(leafBytes);

    // Wraps to a very large budget when the minimal need exceeds the free memory: the
    // layer is then not split.
    uint64_t budget = (available - minimal) * 2 / 3;
    // The leaves of a strip also share the project's memory budget with the strip
    // handed over before them, which the project holds until it has written them: two
    // strips must fit beside what is held anyway, or the reads would wait for the
    // writes, strip after strip, and the budget would not bound the run's memory.
    const uint64_t limit = uint64_t(output.GetReserver().GetLimit());
    budget = std::min(budget, limit > fixedBytes ? (limit - fixedBytes) / 2 : 0);
    // However large the budget, enough leaves to keep every core busy: more only touch
    // more fresh memory, which is the slowest part of a conversion (the kernel, or a
    // virtual machine's host, backs it page by page). A block large enough to be
    // compressed in pieces keeps all cores busy by itself, so that one block row is
    // enough; smaller ones need about as many leaves as there are cores. Below a few
    // hundred MB, reading every plane once more for each further strip would cost more
    // than the memory.
    const uint64_t busyLeaves =
        ProjectIO::ImagePieceCount(leafBytes) > 1 ? uint64_t(perAxis) : cores;
    budget = std::min(budget, std::max(busyLeaves * leafBytes, uint64_t(256) << 20));

    const size_t growingBlocks = size_t(growingBytes / std::max<uint64_t>(leafBytes, 1));
    const bool throttle = output.GetStatus() == ProjectIO::PS_CONVERTING;
    const bool pieces = ProjectIO::ImagePieceCount(leafBytes) > 1;
    // A row of more leaves than the coarser nodes growing beside them is read one leaf
    // at a time, in strips one leaf wide and one block row high: a block compressed in
    // pieces keeps the compressing cores busy by itself, so that a second leaf only held
    // its memory (a leaf is then most of a conversion's peak) and the compressed pieces
    // of the one written after it, which wait for the file. Each plane's rows are then
    // read once for every leaf of the row instead of once: the conversion waits for the
    // file's writes, which take longer than the reads even so.
    const bool oneLeafWide = throttle && pieces && perAxis > std::max<int>(int(growingBlocks), 1);
    if (oneLeafWide)
    {
        budget = 0;
    }

    // Halve the strip height until a strip fits the budget, and once more. A strip is never
    // thinner than one block row: the split stops at the height of the tree.
    uint64_t slab = bpv * px * py * bz;
    int halvings = 0;
    uint64_t t = py;
    if (slab >= budget && height > 0)
    {
        do
        {
            slab = bpv * px * bz * t;
            t = t / 2 + t % 2;
            ++halvings;
        } while (slab >= budget && halvings < height);
    }
    const int v = int((t + 3) & ~uint64_t(3));
    const int strips = 1 << halvings;
    const int blocksPerStrip = 1 << (height - halvings);
    if (halvings > 0)
    {
        Print(LogLevel::Info, "Reading each layer in %d strips of %d rows.", strips, v);
    }

    const int stripColumns = oneLeafWide ? 1 : perAxis;
    const int columnStrips = perAxis / stripColumns;
    // One strip of leaves and what is held anyway must fit the budget, or the reads would
    // wait for ever for memory the leaves hold. The node working sets of the minimal need
    // belong to the level-by-level build, which this path does not run: the budget is not
    // raised for them.
    const uint64_t stripBytes = uint64_t(stripColumns) * uint64_t(blocksPerStrip) * leafBytes;
    output.SetMinCacheSize(stripBytes + fixedBytes);
    // The next strip's leaves and nodes take the buffers of blocks the project has written.
    // Buffers waiting for reuse are outside the budget: at most an eighth of it.
    const size_t stripBlocks = size_t(stripColumns) * size_t(blocksPerStrip);
    const uint64_t idleBlocks = std::max<uint64_t>(1, limit / 8 / std::max<uint64_t>(leafBytes, 1));
    // Blocks compressed one worker each keep the workers busy only while the next strip
    // is read beside them. Blocks compressed in pieces let the next strip's reads start
    // while the last quarter of a strip of several blocks, or its last block, is
    // compressed and written: the file's writes, which the conversion waits for, go on
    // meanwhile, for at most a quarter of a strip or one block more (the budget holds two
    // strips). Reads that waited for every block of a strip of one or two to be written
    // left the compressing cores idle while each strip was read.
    // The buffers of the blocks still held then wait for the strip after, as the
    // strip's own do: memory given back and taken again is faulted in afresh.
    // A strip one leaf wide starts once the leaf before is compressed and halved (the
    // project gives a block's memory back once its compressed form is complete, while
    // the rest of its record is written): a leaf read beside it would hold a third block
    // of memory while the file's writes, not the reads, set the pace.
    const size_t overlapBlocks = oneLeafWide ? 0
                                 : pieces    ? std::max<size_t>(1, stripBlocks / 4)
                                             : stripBlocks;
    const size_t keptBuffers = pieces ? stripBlocks + overlapBlocks : stripBlocks;
    UseBlockBuffers(size_t(std::min(uint64_t(keptBuffers), idleBlocks)));
    // A project that compresses a block in pieces takes the leaves before their planes are
    // in, and compresses each piece as soon as its planes are: the compressing cores were
    // idle while the first strip was read, and while the reads of each later one went on
    // after the blocks before were compressed. The room for all of a strip's compressed
    // forms is then reserved before its reads reserve theirs: with the strips before
    // written, both must fit beside the strip, or the reads would wait for ever for the
    // writes of the blocks they fill.
    const uint64_t unfilledBytes = stripBytes + growingBytes + planeWork +
                                   uint64_t(stripBlocks) * CompressionReservationBytes(leafBytes);
    const bool unfilled =
        throttle && output.TakesUnfilledBlocks(leafBytes) && unfilledBytes <= limit;
    // A strip of fewer leaves than cores is halved into the coarser level in slabs, on
    // every worker: with one worker per leaf the next strip's reads, which wait for the
    // halving, waited longer for it than the reads themselves took.
    const int halfPlanes = blockSize.z / 2;
    const int slabs =
        grow && pieces
            ? int(std::clamp<uint64_t>(cores / stripBlocks, 1, uint64_t(std::max(halfPlanes, 1))))
            : 1;
    // A strip one leaf wide is read on half of the cores: its reads are well ahead of the
    // compression and of the file's writes, which the conversion waits for, and on every
    // core they took the processor and the memory's bandwidth from both.
    const int readers = int(oneLeafWide ? std::max<uint64_t>(1, cores / 2) : cores);
    readBuffers = std::make_shared<BufferPool>(
        input.GetDataSizeForBlock(glm::ivec3(imageSize.x, std::min(v, imageSize.y), 1)),
        size_t(cores));
    readBuffers->Prepare(size_t(cores));
    if (!Raster::ConstructEmpty(layerType, glm::ivec3(1)).Valid())
    {
        Fail("the input's voxel type cannot be converted");
        return;
    }

    for (int i = 0; i < perAxis && !Stopped(); ++i)
    {
        if (grow)
        {
            CreateGrowingNodes(i, *leafGridMap);
        }
        for (int part = 0; part < strips * columnStrips && !Stopped(); ++part)
        {
            const int s = part / columnStrips;
            const int x0 = (part % columnStrips) * stripColumns;
            const int x1 = x0 + stripColumns;
            // The hand-overs of the previous strip hold its leaves until they have room
            // for the compressed forms: that room comes before this strip's leaves.
            pool.WaitForAll();
            // Nor do the reads run far ahead of the project's writes, whatever the budget
            // allows: the project compresses each block on several cores, so that reading
            // meanwhile would only hold a second strip and its fresh memory, which
            // costs more than waiting for the buffers of written blocks. Only the
            // growing nodes are held until later reads complete them. (A new time
            // point's blocks stay in the project's cache: no waiting for them.)
            while (throttle && !Stopped() &&
                   !blockBuffers->WaitUntilHeldAtMost(growingBlocks + overlapBlocks,
                                                      std::chrono::milliseconds(50)))
            {
            }
            auto target = std::make_shared<StripLeaves>();
            target->rows = blocksPerStrip;
            target->firstColumn = x0;
            for (int x = x0; x < x1 && !Stopped(); ++x)
            {
                for (int k = 0; k < blocksPerStrip && !Stopped(); ++k)
                {
                    MemoryReservation reservation =
                        output.GetReserver().MakeAReservation(leafBytes);
                    Raster leaf = UnfilledBlockOf(layerType, blockSize);
                    leaf.AssignMemoryReservation(reservation);
                    // What no plane writes: columns and rows beyond the image, and planes
                    // beyond its last.
                    const int width = std::clamp(imageSize.x - x * blockSize.x, 0, blockSize.x);
                    const int rows =
                        std::clamp(imageSize.y - v * s - k * blockSize.y, 0, blockSize.y);
                    const int planes = std::clamp(imageSize.z - i * blockSize.z, 0, blockSize.z);
                    if (width < blockSize.x)
                    {
                        leaf.Clear(glm::ivec3(width, 0, 0),
                                   glm::ivec3(blockSize.x - width, blockSize.y, blockSize.z));
                    }
                    if (rows < blockSize.y)
                    {
                        leaf.Clear(glm::ivec3(0, rows, 0),
                                   glm::ivec3(blockSize.x, blockSize.y - rows, blockSize.z));
                    }
                    if (planes < blockSize.z)
                    {
                        leaf.Clear(glm::ivec3(0, 0, planes),
                                   glm::ivec3(blockSize.x, blockSize.y, blockSize.z - planes));
                    }
                    target->leaves.push_back(leaf);
                }
            }
            if (Stopped())
            {
                break;
            }
            std::vector<CutBlockTask> cuts;
            for (int x = x0; x < x1; ++x)
            {
                for (int k = 0; k < blocksPerStrip; ++k)
                {
                    const size_t at = size_t((x - x0) * blocksPerStrip + k);
                    cuts.push_back(CutBlockTask{this, x, k, target->leaves[at], leafGridMap,
                                                blocksPerStrip, s, i, frame, grow});
                }
            }
            const int planes = std::clamp(imageSize.z - blockSize.z * i, 0, blockSize.z);
            // Every plane counts as in once the reads are over, however they ended.
            struct FillAllAtEnd
            {
                std::shared_ptr<ProjectIO::BlockFill> fill;
                ~FillAllAtEnd()
                {
                    if (fill)
                    {
                        fill->FillAll();
                    }
                }
            } fillAtEnd;
            if (unfilled)
            {
                target->fill = std::make_shared<ProjectIO::BlockFill>(planes);
                fillAtEnd.fill = target->fill;
                for (CutBlockTask& cut : cuts)
                {
                    Guarded([&] { cut.handedOver = !Stopped() && cut.HandOver(target->fill); });
                }
            }
            for (int j = 0; j < std::min(planes, readers) && !Stopped(); ++j)
            {
                pool.AddTask(TaskManager::Task(CutLayerTask{this, planeBytes, frame, j, i, halvings,
                                                            v, s, target, planes, readers}));
            }
            // The leaves are complete once every plane is in; the project compresses them
            // while the next strip is read.
            pool.WaitForAll();
            if (Stopped())
            {
                break;
            }
            for (CutBlockTask& cut : cuts)
            {
                if (slabs > 1 && cut.grow && cut.handedOver)
                {
                    auto halving = std::make_shared<HalveSlabTask::Leaf>();
                    halving->leaf = cut.leaf;
                    halving->path = cut.path;
                    halving->frame = frame;
                    halving->slabsLeft = slabs;
                    for (int k = 0; k < slabs; ++k)
                    {
                        pool.AddTask(TaskManager::Task(HalveSlabTask{
                            this, halving, halfPlanes * k / slabs, halfPlanes * (k + 1) / slabs}));
                    }
                    cut.grow = false;
                }
                pool.AddTask(TaskManager::Task(std::move(cut)));
            }
        }
    }
    pool.WaitForAll();
    std::lock_guard lock(growingMutex);
    if (!growing.empty() && !Stopped())
    {
        Fail("block " + std::to_string(growing.begin()->first) +
             " could not be built: a child block is missing");
    }
    growing.clear();
}
