#include "projectfileio/detail/ProjectImplImaris.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/hdf5/HDF5Reader.h"
#include "logging/Print.h"
#include "profiler/Profiler.h"
#include "projectfileio/detail/MetadataStore.h"
#include "qeframework/qeassert/VeAssert.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <glm/vector_relational.hpp>
#include <thread>
#include <xxhash.h>

namespace ProjectIO
{
namespace
{
// The file's last change, in the form of "creationTimestamp".
std::string ModificationTime(const std::filesystem::path& path)
{
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error)
    {
        return {};
    }
    const std::time_t time =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

std::string SizeText(const glm::ivec3& size)
{
    return std::to_string(size.x) + " x " + std::to_string(size.y) + " x " + std::to_string(size.z);
}
} // namespace

ProjectImplImaris::ProjectImplImaris(const std::filesystem::path& path) : m_path(path) {}

ProjectImplImaris::~ProjectImplImaris()
{
    Close();
}

Ve::Result<std::shared_ptr<ProjectImplImaris>>
ProjectImplImaris::Open(const std::filesystem::path& path)
{
    return Open(path, Options());
}

Ve::Result<std::shared_ptr<ProjectImplImaris>>
ProjectImplImaris::Open(const std::filesystem::path& path, const Options& options)
{
    std::shared_ptr<ProjectImplImaris> impl(new ProjectImplImaris(path));
    impl->m_reader = std::make_unique<HDF5Reader>();
    HDF5Reader& reader = *impl->m_reader;
    if (Ve::Status opened = reader.Open(path.string()); !opened)
    {
        return opened;
    }
    if (!reader.IsImarisLayout())
    {
        return Ve::Status::Error(
            "it is an HDF5 file without the Imaris layout (no \"/DataSet/ResolutionLevel 0\")");
    }
    if (Ve::Status complete = reader.CheckImarisDatasets(); !complete)
    {
        return complete;
    }
    std::vector<glm::ivec3> levels;
    for (int level = 0; level < reader.GetResolutionLayersCount(); ++level)
    {
        levels.push_back(reader.GetLevelSize(level));
    }
    const glm::ivec3 image = levels.front();
    const OctreeLayout layout = options.blockSize != glm::ivec3(0)
                                    ? OctreeLayout(options.blockSize, options.pyramidHeight)
                                    : ImarisPyramid::ChooseLayout(image, reader.GetChunkSize(0));
    if (!layout.Valid() || layout.GetPyramidHeight() > ImarisPyramid::kMaxHeight ||
        glm::any(glm::lessThan(layout.GetPaddedSize(), image)) ||
        layout.GetBlockSize().x % 2 != 0 || layout.GetBlockSize().y % 2 != 0 ||
        layout.GetBlockSize().z % 2 != 0)
    {
        return Ve::Status::Error("its image of " + SizeText(image) +
                                 " voxels is larger than a project can address");
    }
    impl->m_pyramid = ImarisPyramid(layout, levels);
    for (const int level : impl->m_pyramid.GetUnusableLevels())
    {
        VE_LOG_WARNING("Resolution level %d of %s (%s voxels) does not halve the image of %s "
                       "voxels by whole powers of two; it is not used.",
                       level, path.c_str(), SizeText(levels[size_t(level)]).c_str(),
                       SizeText(image).c_str());
    }
    impl->m_dataType = reader.GetDataType();
    impl->m_channels = reader.GetChannelsCount();
    impl->m_rasterType = DataTypeAndChannelToRasterType(impl->m_dataType, impl->m_channels);
    impl->m_frames = reader.GetFrameCount();
    impl->m_voxelSize = reader.GetVoxelDimensions();
    impl->m_voxelUnit = reader.GetVoxelUnit();
    impl->m_channelNames = reader.GetChannelNames();
    impl->OpenMetadata();

    impl->m_pool = std::make_unique<TaskManager>();
    impl->m_pool->Start(int(std::max(1u, std::thread::hardware_concurrency())));
    Profiler::Instance().SetThreadPool("ImarisProject", impl->m_pool->GetThreadIds());
    impl->m_status = PS_OPEN;
    return impl;
}

void ProjectImplImaris::OpenMetadata()
{
    m_meta = std::make_unique<MetadataStore>(m_path);
    if (const Ve::Status opened = m_meta->Open(); !opened)
    {
        VE_LOG_WARNING("The metadata store of %s could not be opened (%s); the project opens "
                       "without its metadata.",
                       m_path.c_str(), opened.Reason().c_str());
        m_meta.reset();
        return;
    }
    // What a container gets at its creation: the experiment "default" and a time.
    m_meta->Seed(
        {{"::dirs::default", DBAccessor::Encode<std::string>("default")},
         {"creationTimestamp", DBAccessor::Encode<std::string>(ModificationTime(m_path))}});
}

void ProjectImplImaris::Close()
{
    if (m_status.exchange(PS_CLOSED) == PS_CLOSED)
    {
        return;
    }
    m_pool->Stop();
    if (m_meta)
    {
        m_meta->Close();
    }
    m_memory.GetCache().Clear();
    m_masks.DropAll();
}

void ProjectImplImaris::RefuseWriting(const char* what) const
{
    VE_LOG_ERROR("%s is an Imaris file, opened read-only: %s. The file is never changed.",
                 m_path.c_str(), what);
}

void ProjectImplImaris::Init(DataType, Channels, const glm::ivec3&, int, int)
{
    RefuseWriting("it cannot be initialised for a conversion");
}

bool ProjectImplImaris::AddBlock(Raster, int, int, MemoryReservation, bool)
{
    RefuseWriting("blocks cannot be added to it");
    return false;
}

void ProjectImplImaris::FinilizeConversion()
{
    RefuseWriting("it has no conversion to finish");
}

int64_t ProjectImplImaris::BlockNumber(int frame, int path) const
{
    const int perFrame = m_pyramid.GetLayout().GetBlockCountPerFrame();
    if (frame < 0 || frame >= m_frames || path < 0 || path >= perFrame)
    {
        return -1;
    }
    return int64_t(frame) * perFrame + path;
}

uint64_t ProjectImplImaris::RawBlockSize() const
{
    const glm::ivec3 size = m_pyramid.GetLayout().GetBlockSize();
    const uint64_t row = (Raster::GetBytesPerVoxel(m_rasterType) * uint64_t(size.x) + 3) & ~3ull;
    return row * uint64_t(size.y) * uint64_t(size.z);
}

Ve::Result<Raster> ProjectImplImaris::HeldOrBuild(int frame, const ImarisPyramid::Node& node)
{
    const glm::ivec3& e = node.exponents;
    if (e.x == e.y && e.y == e.z)
    {
        const int path =
            OctreeLayout::GetPath(m_pyramid.GetLayout().GetPyramidHeight() - e.x, node.cell);
        if (const int64_t number = BlockNumber(frame, path); number >= 0)
        {
            if (Raster held = m_memory.GetCache().Get(uint64_t(number)); held.Valid())
            {
                return held;
            }
        }
    }
    return Build(frame, node);
}

Ve::Result<Raster> ProjectImplImaris::Build(int frame, const ImarisPyramid::Node& node)
{
    const glm::ivec3 block = m_pyramid.GetLayout().GetBlockSize();
    if (m_pyramid.IsOutside(node))
    {
        return Raster::ConstructEmpty(m_rasterType, block);
    }
    if (const int level = m_pyramid.ExactLevel(node.exponents); level >= 0)
    {
        return m_reader->ReadBox(node.cell * block, block, frame, level);
    }
    if (m_dataType == HALF_FLOAT)
    {
        return Ve::Status::Error("the file lacks this resolution, and half-float voxels have "
                                 "no rule to build it from finer ones");
    }
    // The conversion's rule, one halving at a time, over the axes the source level
    // has not halved yet: each child is halved into its part of the block, taking the
    // even sample only at the image's far edge.
    const glm::ivec3 source = m_pyramid.GetLevelExponents(m_pyramid.SourceLevel(node.exponents));
    const glm::bvec3 halve = glm::greaterThan(node.exponents, source);
    const glm::ivec3 step = glm::ivec3(1) + glm::ivec3(halve);
    const glm::ivec3 border = m_pyramid.Border(node);
    const glm::ivec3 half = block / 2;
    Raster result = Raster::ConstructEmpty(m_rasterType, block);
    for (int i = 0; i < 8; ++i)
    {
        const glm::ivec3 bits(i & 1, (i >> 1) & 1, (i >> 2) & 1);
        if (glm::any(glm::greaterThan(bits, glm::ivec3(halve))))
        {
            continue;
        }
        const ImarisPyramid::Node child{node.exponents - glm::ivec3(halve),
                                        node.cell * step + bits};
        if (m_pyramid.IsOutside(child))
        {
            continue;
        }
        Ve::Result<Raster> voxels = HeldOrBuild(frame, child);
        if (!voxels)
        {
            return voxels.GetStatus();
        }
        glm::ivec3 childBorder(0);
        for (int a = 0; a < 3; ++a)
        {
            if (halve[a])
            {
                childBorder[a] = bits[a] ? border[a] : std::max(0, border[a] - half[a]);
            }
        }
        result.Place(voxels->DownSample2X(childBorder, false, halve), bits * half);
    }
    return result;
}

Raster ProjectImplImaris::ReadNode(int frame, int path)
{
    Ve::Result<Raster> block = Build(frame, m_pyramid.NodeOfPath(path));
    if (!block)
    {
        VE_LOG_ERROR("Block %d of frame %d of %s could not be read: %s", path, frame,
                     m_path.c_str(), block.Reason().c_str());
        return {};
    }
    return std::move(block).Value();
}

Raster ProjectImplImaris::GetBlockSynchronous(int frame, int path, MemoryReservation reservation,
                                              bool keep)
{
    const bool open = m_status.load() == PS_OPEN;
    VEASSERT(open, "Project is not in correct state for getting block");
    const int64_t number = BlockNumber(frame, path);
    if (!open || number < 0)
    {
        return {};
    }
    BlockCache& cache = m_memory.GetCache();
    Raster block = cache.Get(uint64_t(number));
    if (!block.Valid())
    {
        block = ReadNode(frame, path);
        if (block.Valid() && reservation.GetSize() >= block.GetDataSize())
        {
            block.AssignMemoryReservation(reservation);
        }
    }
    if (keep && block.Valid())
    {
        cache.Put(uint64_t(number), block);
    }
    else if (!keep)
    {
        cache.Remove(uint64_t(number));
    }
    return block;
}

Raster ProjectImplImaris::GetBlock(int frame, int path, bool request,
                                   std::function<bool()> stillWanted)
{
    const bool open = m_status.load() == PS_OPEN;
    VEASSERT(open, "Project is not in correct state for getting block");
    const int64_t number = BlockNumber(frame, path);
    if (!open || number < 0)
    {
        return {};
    }
    return m_memory.GetOrQueue(
        *m_pool, uint64_t(number), request, RawBlockSize(), std::move(stillWanted),
        [this, frame, path](MemoryReservation& reservation)
        {
            Raster block = ReadNode(frame, path);
            if (block.Valid() && reservation.GetSize() >= block.GetDataSize())
            {
                block.AssignMemoryReservation(reservation);
            }
            return block;
        });
}

bool ProjectImplImaris::DoesBlockExist(int frame, int block) const
{
    return m_status.load() == PS_OPEN && BlockNumber(frame, block) >= 0;
}

glm::ivec3 ProjectImplImaris::GetBlockSize() const
{
    return m_status.load() == PS_CLOSED ? glm::ivec3(0) : m_pyramid.GetLayout().GetBlockSize();
}

int ProjectImplImaris::GetPyramidHeight() const
{
    return m_pyramid.GetLayout().GetPyramidHeight();
}

int ProjectImplImaris::GetFrameCount() const
{
    return m_frames;
}

DBAccessor ProjectImplImaris::GetDBAccessor() const
{
    return m_meta ? m_meta->GetAccessor() : DBAccessor();
}

std::string ProjectImplImaris::CreateBlockHash()
{
    const OctreeLayout& layout = m_pyramid.GetLayout();
    XXH64_state_t* state = XXH64_createState();
    XXH64_reset(state, 0);
    bool complete = m_status.load() == PS_OPEN;
    for (int frame = 0; frame < m_frames && complete; ++frame)
    {
        for (int path = layout.GetFirstLeafPath(); path < layout.GetBlockCountPerFrame(); ++path)
        {
            const ImarisPyramid::Node node = m_pyramid.NodeOfPath(path);
            if (m_pyramid.IsOutside(node))
            {
                continue;
            }
            const Raster block = ReadNode(frame, path);
            if (!block.Valid())
            {
                complete = false;
                break;
            }
            const uint64_t number = uint64_t(BlockNumber(frame, path));
            XXH64_update(state, &number, sizeof(number));
            XXH64_update(state, block.GetData(), size_t(block.GetDataSize()));
        }
    }
    const uint64_t hash = XXH64_digest(state);
    XXH64_freeState(state);
    if (!complete)
    {
        return {};
    }
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", (unsigned long long)hash);
    GetDBAccessor().SetValue<std::string>("blockHash", text);
    return text;
}

bool ProjectImplImaris::IsOwnThread() const
{
    if (!m_pool)
    {
        return false;
    }
    const std::vector<uint32_t> pool = m_pool->GetThreadIds();
    return std::find(pool.begin(), pool.end(), Profiler::CurrentThreadId()) != pool.end();
}
} // namespace ProjectIO
