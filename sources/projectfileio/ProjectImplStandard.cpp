#include "projectfileio/detail/ProjectImplStandard.h"
#include "projectfileio/BlockFill.h"

#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "platform/PositionalFile.h"
#include "profiler/Profiler.h"
#include "projectfileio/detail/BlockRecord.h"
#include "projectfileio/detail/MetadataStore.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>
#include <xxhash.h>

namespace ProjectIO
{
namespace
{
constexpr int kTreeK = 8;
// Heights beyond this cannot be indexed (the capacity would pass 2^30).
constexpr int kMaxPyramidHeight = 9;
// A block's voxels are capped well below the record's body limit.
constexpr int32_t kMaxBlockSide = 1 << 20;

const char* const kInterrupted = "The file is invalid. Conversion process was interrupted.";
const char* const kCorrupted = "Specified file is corrupted.";
const char* const kNewerVersion = "The file was created by a newer version of Veltrin.";

std::string UnfinishedMask(const std::filesystem::path& path)
{
    return "The mask file " + path.string() +
           " was not finished: its writer stopped before it was whole. It holds no usable mask.";
}

uint64_t PaddedSize(Raster::DataType type, const glm::ivec3& size)
{
    const uint64_t stride = (Raster::GetBytesPerVoxel(type) * uint64_t(size.x) + 3) & ~uint64_t(3);
    return stride * uint64_t(size.y) * uint64_t(size.z);
}

// The bytes of one voxel component: image bodies are shuffled for that width.
int ComponentBytes(const ProjectHeader& header)
{
    return int(std::max<uint64_t>(1, BytesPerSample(header.dataType)));
}

bool IsImageKind(int32_t kind)
{
    return kind == IO_KIND_IMAGE || kind == IO_KIND_IMAGE_SHUFFLED;
}

// The record kinds a container of image or mask blocks holds.
bool IsKindOf(bool maskMode, int32_t kind)
{
    return maskMode ? kind == IO_KIND_MASK : IsImageKind(kind);
}

// The raster type of a header, or -1 when the pair names none.
Raster::DataType HeaderRasterType(const ProjectHeader& header)
{
    const int32_t channels = int32_t(header.channels);
    const int32_t type = int32_t(header.dataType);
    if (channels < 1 || channels > 4 || type < 0 || type > 4)
    {
        return Raster::DataType(-1);
    }
    if (type <= 2)
    {
        return Raster::DataType((channels - 1) * 3 + type);
    }
    return Raster::DataType((type == 4 ? Raster::RF : Raster::RHF) + channels - 1);
}

bool HeaderIsSane(const ProjectHeader& header)
{
    if (header.frameCount < 0 || header.pyramidHeight < 0 ||
        header.pyramidHeight > kMaxPyramidHeight)
    {
        return false;
    }
    if (header.blockSize == glm::ivec3(0))
    {
        // No data yet: the channels and type are still unset (0) or what will come.
        return header.channels >= 0 && header.channels <= FourChannels && header.dataType >= 0 &&
               header.dataType <= FLOAT;
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        if (header.blockSize[axis] < 1 || header.blockSize[axis] > kMaxBlockSide)
        {
            return false;
        }
    }
    const Raster::DataType type = HeaderRasterType(header);
    return int32_t(type) >= 0 &&
           PaddedSize(type, header.blockSize) + 4 <= uint64_t(IO_MAX_BODY_SIZE);
}

std::string UtcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}
} // namespace

ProjectImplStandard::ProjectImplStandard(const std::filesystem::path& path, bool maskMode)
    : m_path(path), m_maskMode(maskMode),
      m_index(maskMode ? BlockIndex::kAbsentInMaskFile : BlockIndex::kAbsentInContainer)
{
}

ProjectImplStandard::~ProjectImplStandard()
{
    Close();
}

void ProjectImplStandard::Start()
{
    m_pool = std::make_unique<TaskManager>();
    m_pool->Start(int(std::max(1u, std::thread::hardware_concurrency())));
    Profiler::Instance().SetThreadPool("ProjectStorage", m_pool->GetThreadIds());
}

Ve::Result<std::shared_ptr<ProjectImplStandard>>
ProjectImplStandard::Create(const std::filesystem::path& path, bool maskMode)
{
    std::shared_ptr<ProjectImplStandard> impl(new ProjectImplStandard(path, maskMode));
    if (maskMode)
    {
        // The saved mask stays whole until the new one is: the new one is written beside it
        // and renamed over it when finished. Masks that a crash cut go first.
        Platform::RemoveTemporariesOfEndedWriters(path.parent_path());
        impl->m_writePath = Platform::TempPathBeside(path);
    }
    const std::filesystem::path written = impl->WritePath();
    impl->m_file =
        Qe::FileHandle(std::make_unique<Qe::CFile>(written, Qe::IFile::FILE_WRITE_UPDATE), written);
    // Marked incomplete until its index is written, as a container is.
    impl->m_versionWord = IO_VERSION | IO_FLAG_INCOMPLETE;
    const uint32_t magic = maskMode ? IO_MAGIC_INT_MASK : IO_MAGIC_INT;
    bool made = impl->m_file.Valid();
    try
    {
        made = made && impl->m_file.WriteUInt(magic) && impl->m_file.WriteUInt(impl->m_versionWord);
        if (made)
        {
            QeSerialisation::WriteProjectHeader(impl->m_file, impl->m_header);
            impl->m_file.Flush();
        }
    }
    catch (const std::exception&)
    {
        made = false;
    }
    if (!made || !impl->OpenBlockReader())
    {
        impl->DiscardUnfinishedMask();
        return Ve::Status::Error("The project file " + path.string() + " could not be created.");
    }
    impl->m_appendOffset = IO_HEADER_SIZE;
    impl->m_persistedHeader = impl->m_header;
    if (!maskMode)
    {
        impl->m_meta = std::make_unique<MetadataStore>(path);
        if (const Ve::Status created = impl->m_meta->Create(); !created)
        {
            return Ve::Status::Error("The metadata store of " + path.string() +
                                     " could not be created: " + created.Reason());
        }
        DBAccessor db = impl->m_meta->GetAccessor();
        db.SetValue<std::string>("::dirs::default", "default");
        db.SetValue<std::string>("creationTimestamp", UtcTimestamp());
    }
    impl->m_status = PS_CREATED;
    impl->Start();
    return impl;
}

Ve::Result<std::shared_ptr<ProjectImplStandard>>
ProjectImplStandard::Open(const std::filesystem::path& path)
{
    std::shared_ptr<ProjectImplStandard> impl(new ProjectImplStandard(path, false));
    if (Ve::Status opened = impl->OpenContainer(); !opened)
    {
        return opened;
    }
    if (!impl->m_maskMode)
    {
        impl->m_meta = std::make_unique<MetadataStore>(path);
        if (const Ve::Status metaOpened = impl->m_meta->Open(); !metaOpened)
        {
            VE_LOG_WARNING(
                "The metadata store of %s could not be opened (%s); the project opens without "
                "its metadata.",
                path.c_str(), metaOpened.Reason().c_str());
            impl->m_meta.reset();
        }
        if ((impl->m_versionWord & IO_FLAG_PROTECTED) != 0)
        {
            impl->m_key = FindProjectKey(path);
        }
    }
    impl->m_status = PS_OPEN;
    impl->Start();
    return impl;
}

Ve::Status ProjectImplStandard::OpenContainer()
{
    m_file =
        Qe::FileHandle(std::make_unique<Qe::CFile>(m_path, Qe::IFile::FILE_READ_UPDATE), m_path);
    if (!m_file.Valid())
    {
        m_file = Qe::FileHandle(std::make_unique<Qe::CFile>(m_path, Qe::IFile::FILE_READ), m_path);
        m_readOnly = true;
    }
    if (!m_file.Valid() || !OpenBlockReader())
    {
        return Ve::Status::Error("The project file " + m_path.string() + " could not be opened.");
    }
    const uint64_t size = m_file.GetSize();
    uint32_t magic = 0;
    // The name says what the file must be: a mask file, or a container.
    std::string extension = m_path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    const bool maskFile = extension == ".vek";
    const bool headerRead =
        size >= IO_HEADER_SIZE && m_file.ReadUInt(magic) && m_file.ReadUInt(m_versionWord);
    if (maskFile && (!headerRead || magic != IO_MAGIC_INT_MASK))
    {
        return Ve::Status::Error("Mask file did not have mask magic int.");
    }
    if (maskFile && (m_versionWord & IO_FLAG_INCOMPLETE) != 0 &&
        (m_versionWord & IO_VERSION_MASK) <= IO_VERSION)
    {
        return Ve::Status::Error(UnfinishedMask(m_path));
    }
    // A finished container (its incomplete flag clear) shorter than its header was cut.
    uint32_t versionWord = IO_FLAG_INCOMPLETE;
    if (!maskFile && !headerRead && size >= 8)
    {
        m_file.Seek(0);
        magic = m_file.ReadUInt(magic) && m_file.ReadUInt(versionWord) ? magic : 0;
    }
    if (!maskFile && !headerRead && magic == IO_MAGIC_INT &&
        (versionWord & IO_FLAG_INCOMPLETE) == 0)
    {
        return Ve::Status::Error("The file " + m_path.string() + " is truncated: it holds " +
                                 std::to_string(size) + " bytes, less than its " +
                                 std::to_string(IO_HEADER_SIZE) +
                                 "-byte header; it cannot be opened.");
    }
    if (!maskFile && (!headerRead || magic != IO_MAGIC_INT))
    {
        return Ve::Status::Error(kCorrupted);
    }
    if (maskFile)
    {
        m_maskMode = true;
        m_index = BlockIndex(BlockIndex::kAbsentInMaskFile);
    }
    const uint32_t flags = m_versionWord & ~IO_VERSION_MASK;
    if ((m_versionWord & IO_VERSION_MASK) > IO_VERSION || (flags & ~IO_KNOWN_FLAGS) != 0 ||
        (m_maskMode && flags != 0))
    {
        return Ve::Status::Error(kNewerVersion);
    }
    QeSerialisation::ReadProjectHeader(m_file, m_header);
    if (!HeaderIsSane(m_header) ||
        (m_maskMode && m_header.blockSize != glm::ivec3(0) &&
         (m_header.channels != SingleChannel || m_header.dataType != UINT16)))
    {
        return Ve::Status::Error(kCorrupted);
    }
    if (Ve::Status found = FindIndex(size); !found)
    {
        return found;
    }
    if (m_header.frameCount > 0 && m_header.blockSize != glm::ivec3(0))
    {
        const uint64_t entry = m_index.GetEntry(0);
        BlockRecord record;
        bool readable = entry != m_index.GetAbsentValue() && entry >= IO_HEADER_SIZE;
        try
        {
            m_file.Seek(entry);
            readable = readable && record.ReadHeader(m_file) && record.frame == 0 &&
                       record.block == 0 && IsKindOf(m_maskMode, record.kind);
        }
        catch (const std::exception&)
        {
            readable = false;
        }
        if (!readable)
        {
            return m_maskMode ? Ve::Status::Error(kCorrupted) : TruncatedOr(kCorrupted, size);
        }
    }
    // The header is rewritten in place after each index, so after a crash it may count
    // frames that the index does not hold: a frame counts when its root block does.
    int frames = std::min(m_header.frameCount, m_index.GetFrameCapacity());
    while (frames > 0 &&
           m_index.GetEntry(uint64_t(frames - 1) * uint64_t(m_index.GetBlocksPerFrame())) ==
               m_index.GetAbsentValue())
    {
        --frames;
    }
    if (frames != m_header.frameCount)
    {
        VE_LOG_WARNING("%s counts %d frames but holds %d; it opens with %d.", m_path.c_str(),
                       m_header.frameCount, frames, frames);
        m_header.frameCount = frames;
    }
    m_appendOffset = size;
    m_persistedChanges = m_index.GetChangeCount();
    m_persistedHeader = m_header;
    return Ve::Status::Ok();
}

Ve::Status ProjectImplStandard::OpenBlockReader()
{
    // Records are written through it too, each at its own offset.
    auto reader = std::make_shared<Platform::PositionalFile>();
    if (Ve::Status opened = reader->Open(WritePath(), !m_readOnly); !opened)
    {
        return opened;
    }
    m_reader = std::move(reader);
    return Ve::Status::Ok();
}

bool ProjectImplStandard::IsOnDisk(uint64_t end) const
{
    return m_reader && m_reader->GetSize() >= end;
}

bool ProjectImplStandard::CheckIndex(const BlockIndex& index, uint64_t indexOffset) const
{
    const int64_t perFrame = BlockIndex::BlocksPerFrame(kTreeK, m_header.pyramidHeight);
    if (index.GetBlocksPerFrame() != perFrame || index.GetIndexOffset() != indexOffset)
    {
        return false;
    }
    for (const uint64_t entry : index.GetEntries())
    {
        const bool absent = m_maskMode ? entry <= 1 : entry == BlockIndex::kAbsentInContainer;
        if (!absent && (entry < IO_HEADER_SIZE || entry > indexOffset ||
                        indexOffset - entry < IO_RECORD_OVERHEAD + 1))
        {
            return false;
        }
    }
    return true;
}

Ve::Status ProjectImplStandard::FindIndex(uint64_t fileSize)
{
    // A file whose writer finished ends in its index and the trailer. Any other end is
    // a writer that stopped: a mask file or a conversion that never finished is refused
    // (its tree is not whole), while an open project that was being added to falls back
    // to its last saved index, which names only records written before it.
    // The trailer at the end: the index offset and "INDX".
    uint64_t indexOffset = 0;
    uint32_t tag = 0;
    bool trailer = fileSize >= IO_HEADER_SIZE + 32;
    if (trailer)
    {
        m_file.Seek(fileSize - 12);
        trailer = m_file.ReadUInt64(indexOffset) && m_file.ReadUInt(tag) &&
                  tag == IO_INDEX_TABLE_DONE && indexOffset >= IO_HEADER_SIZE &&
                  indexOffset <= fileSize - 32 && (fileSize - indexOffset - 24) % 8 == 0;
    }
    if (trailer)
    {
        BlockIndex index(m_index.GetAbsentValue());
        bool layout = false;
        try
        {
            m_file.Seek(indexOffset);
            layout = index.Read(m_file) && indexOffset + index.GetByteSize() == fileSize;
        }
        catch (const std::exception&)
        {
            layout = false;
        }
        if (layout)
        {
            if (!CheckIndex(index, indexOffset))
            {
                return Ve::Status::Error(kCorrupted);
            }
            m_index = std::move(index);
            return Ve::Status::Ok();
        }
    }
    if (m_maskMode || (m_versionWord & IO_FLAG_INCOMPLETE) != 0)
    {
        return Ve::Status::Error(kInterrupted);
    }
    if (auto end = SearchEarlierIndex(fileSize))
    {
        VE_LOG_WARNING(
            "%s ends with an incomplete write; it is opened as it was when its index was "
            "last saved (%llu of %llu bytes).",
            m_path.c_str(), (unsigned long long)*end, (unsigned long long)fileSize);
        return Ve::Status::Ok();
    }
    if (RecoverIndexFromRecords(fileSize))
    {
        return Ve::Status::Ok();
    }
    return TruncatedOr(kInterrupted, fileSize);
}

std::optional<uint64_t> ProjectImplStandard::ExpectedSizeOfCutFile(uint64_t fileSize)
{
    const int64_t perFrame = BlockIndex::BlocksPerFrame(kTreeK, m_header.pyramidHeight);
    // A pyramid whose one frame's index takes more than the file's bytes is a damaged
    // height, not a cut: nothing can be said of the size.
    if (perFrame <= 0 || perFrame >= BlockIndex::kCapacityLimit ||
        uint64_t(perFrame) * sizeof(uint64_t) > fileSize)
    {
        return std::nullopt;
    }
    // A finished file ends in the index written after its last record, which covers at
    // least the frames its records name (the header's count may be what is damaged), so
    // the size found is a lower bound.
    int64_t frames = 1;
    uint64_t end = IO_HEADER_SIZE;
    uint64_t offset = IO_HEADER_SIZE;
    while (offset + IO_RECORD_HEADER_SIZE <= fileSize)
    {
        uint32_t head[3] = {};
        m_file.Seek(offset);
        if (!m_file.Read(reinterpret_cast<char*>(head), sizeof(head)) ||
            head[0] != IO_BLOCK_START || head[1] < 1 || head[1] > (1u << 30))
        {
            offset = NextRecordMarker(offset + 1, fileSize);
            continue;
        }
        if (int32_t(head[2]) >= 0 && int64_t(head[2]) * perFrame < BlockIndex::kCapacityLimit)
        {
            frames = std::max(frames, int64_t(head[2]) + 1);
        }
        end = offset + IO_RECORD_OVERHEAD + head[1];
        if (end > fileSize)
        {
            break; // the record the cut went through
        }
        offset = end;
    }
    const uint64_t indexBytes = 24 + 8 * std::bit_ceil(uint64_t(frames * perFrame));
    const uint64_t expected = end + indexBytes;
    if (expected <= fileSize)
    {
        return std::nullopt;
    }
    return expected;
}

Ve::Status ProjectImplStandard::TruncatedOr(const char* fallback, uint64_t fileSize)
{
    const std::optional<uint64_t> expected = ExpectedSizeOfCutFile(fileSize);
    if (!expected)
    {
        return Ve::Status::Error(fallback);
    }
    return Ve::Status::Error(
        "The file " + m_path.string() + " is truncated: at least " +
        std::to_string(*expected - fileSize) + " bytes are missing from its end (it holds " +
        std::to_string(fileSize) + " of at least " + std::to_string(*expected) +
        " bytes), and with them its block index and the volume's first block; it cannot be "
        "opened.");
}

uint64_t ProjectImplStandard::NextRecordMarker(uint64_t from, uint64_t fileSize)
{
    constexpr uint64_t kWindow = 1 << 20;
    const uint32_t marker = IO_BLOCK_START;
    std::vector<char> window;
    while (from + 4 <= fileSize)
    {
        const uint64_t length = std::min(kWindow, fileSize - from);
        window.resize(length);
        m_file.Seek(from);
        if (!m_file.Read(window.data(), length))
        {
            return fileSize;
        }
        for (uint64_t p = 0; p + 4 <= length; ++p)
        {
            if (std::memcmp(window.data() + p, &marker, 4) == 0)
            {
                return from + p;
            }
        }
        if (length < kWindow)
        {
            break;
        }
        from += length - 3; // a marker may straddle the windows
    }
    return fileSize;
}

bool ProjectImplStandard::RecoverIndexFromRecords(uint64_t fileSize)
{
    const int64_t perFrame = BlockIndex::BlocksPerFrame(kTreeK, m_header.pyramidHeight);
    if (perFrame <= 0)
    {
        return false;
    }
    // The header's frame count and the records' frame numbers are what is in doubt here:
    // the rebuilt index covers no more frames than its entries would take of the file's
    // own bytes (a stored index takes as many), so that a few damaged bytes cannot make
    // it claim gigabytes. Records of frames beyond that are lost with the others, and a
    // pyramid whose one frame takes more entries than that (a damaged height) is not
    // rebuilt at all.
    const int frames = std::max(m_header.frameCount, 1);
    const int64_t frameLimit =
        std::min<int64_t>(INT32_MAX, int64_t(fileSize / sizeof(uint64_t)) / perFrame);
    if (frameLimit < 1)
    {
        return false;
    }
    BlockIndex index(m_index.GetAbsentValue());
    if (!index.Init(kTreeK, int(std::min<int64_t>(frames, frameLimit)), m_header.pyramidHeight))
    {
        return false;
    }
    // Records are appended one after another; a later record of a block replaces an
    // earlier one. Where no record starts (a torn write, the remains of an index) the
    // scan goes on at the next record marker, whose record must end in its own marker.
    uint64_t found = 0;
    uint64_t offset = IO_HEADER_SIZE;
    while (offset + IO_RECORD_OVERHEAD <= fileSize)
    {
        uint32_t head[5] = {};
        uint32_t end = 0;
        m_file.Seek(offset);
        bool record = m_file.Read(reinterpret_cast<char*>(head), sizeof(head)) &&
                      head[0] == IO_BLOCK_START && head[1] >= 1 && head[1] <= (1u << 30) &&
                      uint64_t(head[1]) <= fileSize - offset - IO_RECORD_OVERHEAD;
        if (record)
        {
            m_file.Seek(offset + IO_RECORD_HEADER_SIZE + head[1]);
            record = m_file.Read(reinterpret_cast<char*>(&end), sizeof(end)) && end == IO_BLOCK_END;
        }
        if (!record)
        {
            offset = NextRecordMarker(offset + 1, fileSize);
            continue;
        }
        const int32_t frame = int32_t(head[2]);
        const int32_t block = int32_t(head[3]);
        if (IsImageKind(int32_t(head[4])) && frame >= 0 && frame < frameLimit && block >= 0 &&
            block < perFrame &&
            (frame < index.GetFrameCapacity() ||
             index.Grow(kTreeK, frame + 1, m_header.pyramidHeight)))
        {
            index.SetOffset(frame, block, offset);
            ++found;
        }
        offset += IO_RECORD_OVERHEAD + head[1];
    }
    if (found == 0)
    {
        return false;
    }
    std::string lost;
    int named = 0;
    const auto name = [&](int frame, int path)
    {
        if (named < 8)
        {
            lost += (lost.empty() ? "" : ", ") + std::string("block ") + std::to_string(path) +
                    " of frame " + std::to_string(frame);
            ++named;
        }
    };
    uint64_t missing = 0;
    // Frames past the index hold no block: they are counted, not walked.
    const int walked = std::min(frames, index.GetFrameCapacity());
    for (int frame = 0; frame < walked; ++frame)
    {
        for (int path = 0; path < perFrame; ++path)
        {
            if (index.GetEntry(uint64_t(frame) * uint64_t(perFrame) + uint64_t(path)) ==
                index.GetAbsentValue())
            {
                ++missing;
                name(frame, path);
            }
        }
    }
    for (int frame = walked; frame < frames && named < 8; ++frame)
    {
        for (int path = 0; path < perFrame && named < 8; ++path)
        {
            name(frame, path);
        }
    }
    missing += uint64_t(perFrame) * uint64_t(frames - walked);
    index.SetIndexOffset(offset);
    m_index = std::move(index);
    std::string cut;
    if (const std::optional<uint64_t> expected = ExpectedSizeOfCutFile(fileSize))
    {
        cut = " The file is truncated: at least " + std::to_string(*expected - fileSize) +
              " bytes are missing from its end (it holds " + std::to_string(fileSize) +
              " of at least " + std::to_string(*expected) + " bytes).";
    }
    if (missing == 0)
    {
        VE_LOG_WARNING("%s lacks its block index (the file is cut short or damaged); it was "
                       "rebuilt from the block records, and all %lld blocks of its %d frame(s) "
                       "were found.%s",
                       m_path.c_str(), (long long)(perFrame * frames), frames, cut.c_str());
    }
    else
    {
        VE_LOG_WARNING("%s lacks its block index (the file is cut short or damaged); it was "
                       "rebuilt from the block records. %llu of the %lld blocks of its %d "
                       "frame(s) are lost and read as absent: %s%s.%s",
                       m_path.c_str(), (unsigned long long)missing, (long long)(perFrame * frames),
                       frames, lost.c_str(), missing > 8 ? ", ..." : "", cut.c_str());
    }
    return true;
}

std::optional<uint64_t> ProjectImplStandard::SearchEarlierIndex(uint64_t fileSize)
{
    // Looks backwards for the last "INDX" whose index begins at the offset it records
    // and fits the header; the end of the file was tried already. Records are only ever
    // appended and an index is written after the records it names, so an earlier index
    // that checks out still points at intact records, whatever the crash cut off after it.
    constexpr uint64_t kWindow = 1 << 20;
    constexpr uint64_t kSmallestEnd = IO_HEADER_SIZE + 32;
    if (fileSize <= kSmallestEnd)
    {
        return std::nullopt;
    }
    std::vector<char> window;
    uint64_t stop = fileSize - 1; // candidates end before the file does
    while (stop >= kSmallestEnd)
    {
        const uint64_t start =
            stop > kWindow ? std::max(stop - kWindow, kSmallestEnd - 4) : kSmallestEnd - 4;
        window.resize(stop - start);
        m_file.Seek(start);
        if (!m_file.Read(window.data(), window.size()))
        {
            return std::nullopt;
        }
        for (uint64_t p = window.size() >= 4 ? window.size() - 4 + 1 : 0; p-- > 0;)
        {
            if (std::memcmp(window.data() + p, "INDX", 4) != 0)
            {
                continue;
            }
            const uint64_t end = start + p + 4;
            uint64_t indexOffset = 0;
            m_file.Seek(end - 12);
            if (!m_file.ReadUInt64(indexOffset) || indexOffset < IO_HEADER_SIZE ||
                indexOffset > end - 32 || (end - indexOffset - 24) % 8 != 0)
            {
                continue;
            }
            BlockIndex index(m_index.GetAbsentValue());
            try
            {
                m_file.Seek(indexOffset);
                if (index.Read(m_file) && indexOffset + index.GetByteSize() == end &&
                    CheckIndex(index, indexOffset))
                {
                    m_index = std::move(index);
                    return end;
                }
            }
            catch (const std::exception&)
            {
            }
        }
        if (start <= kSmallestEnd - 4)
        {
            break;
        }
        stop = start + 3; // a tag may straddle the windows
    }
    return std::nullopt;
}

bool ProjectImplStandard::SetProtectionKey(const ProtectionKey& key)
{
    if (m_maskMode || m_status.load() != PS_CREATED)
    {
        return false;
    }
    {
        std::lock_guard lock(m_indexMutex);
        m_key = key;
        m_versionWord |= IO_FLAG_PROTECTED;
    }
    return WriteHeader();
}

bool ProjectImplStandard::IsProtected() const
{
    std::lock_guard lock(m_indexMutex);
    return (m_versionWord & IO_FLAG_PROTECTED) != 0;
}

const ProtectionKey* ProjectImplStandard::BlockKey() const
{
    return m_key ? &*m_key : nullptr;
}

int32_t ProjectImplStandard::RecordKind() const
{
    if (m_maskMode)
    {
        return IO_KIND_MASK;
    }
    return ComponentBytes(m_header) > 1 ? IO_KIND_IMAGE_SHUFFLED : IO_KIND_IMAGE;
}

bool ProjectImplStandard::WriteHeader()
{
    if (m_readOnly)
    {
        return false;
    }
    std::lock_guard indexLock(m_indexMutex);
    std::lock_guard fileLock(m_fileMutex);
    try
    {
        m_file.Seek(4);
        QeSerialisation::WriteUInt(m_file, m_versionWord);
        QeSerialisation::WriteProjectHeader(m_file, m_header);
        m_file.Flush();
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR("The header of %s could not be written: %s", m_path.c_str(), e.what());
        return false;
    }
    return true;
}

void ProjectImplStandard::Init(DataType dataType, Channels channels, const glm::ivec3& blockSize,
                               int frameCount, int pyramidHeight)
{
    if (m_status.load() != PS_CREATED)
    {
        VE_LOG_ERROR("%s is not a new project and cannot be initialised for a conversion.",
                     m_path.c_str());
        return;
    }
    ProjectHeader header;
    header.blockSize = blockSize;
    header.frameCount = frameCount;
    header.pyramidHeight = pyramidHeight;
    header.channels = channels;
    header.dataType = dataType;
    if (m_maskMode && channels == SingleChannel && (dataType == UINT8 || dataType == UINT16))
    {
        header.dataType = UINT16; // mask blocks are always 16-bit labels
    }
    if (!HeaderIsSane(header) || blockSize == glm::ivec3(0) ||
        (m_maskMode && header.dataType != UINT16) || (m_maskMode && channels != SingleChannel))
    {
        VE_LOG_ERROR(
            "A project of block size (%d, %d, %d), %d frames, height %d, %d channels and type "
            "%d cannot be made.",
            blockSize.x, blockSize.y, blockSize.z, frameCount, pyramidHeight, int(channels),
            int(dataType));
        return;
    }
    {
        std::lock_guard lock(m_indexMutex);
        if (!m_index.Init(kTreeK, frameCount, pyramidHeight))
        {
            return;
        }
        m_header = header;
    }
    if (WriteHeader())
    {
        m_status = PS_CONVERTING;
    }
}

bool ProjectImplStandard::EnsureIndexFor(int frame)
{
    const int64_t perFrame = BlockIndex::BlocksPerFrame(kTreeK, m_header.pyramidHeight);
    if (m_index.GetBlocksPerFrame() != perFrame)
    {
        // The live builder may give an empty project its geometry after opening it.
        const auto& entries = m_index.GetEntries();
        const uint64_t absent = m_index.GetAbsentValue();
        if (std::any_of(entries.begin(), entries.end(),
                        [&](uint64_t e) { return m_maskMode ? e > 1 : e != absent; }) ||
            !m_pending.empty())
        {
            VE_LOG_ERROR("The tree of %s changed while it holds blocks.", m_path.c_str());
            return false;
        }
        return m_index.Init(kTreeK, std::max(frame + 1, m_header.frameCount),
                            m_header.pyramidHeight);
    }
    if (m_status.load() != PS_CONVERTING && frame >= m_index.GetFrameCapacity())
    {
        return m_index.Grow(kTreeK, frame + 1, m_header.pyramidHeight);
    }
    return true;
}

Raster::DataType ProjectImplStandard::RasterType() const
{
    return HeaderRasterType(m_header);
}

uint64_t ProjectImplStandard::RawBlockSize() const
{
    const Raster::DataType type = RasterType();
    return int32_t(type) < 0 ? 0 : PaddedSize(type, m_header.blockSize);
}

bool ProjectImplStandard::AddBlock(Raster raster, int frame, int path,
                                   MemoryReservation reservation, bool keep)
{
    return Add(std::move(raster), frame, path, std::move(reservation), keep, nullptr);
}

bool ProjectImplStandard::CompressesInPieces(uint64_t blockBytes) const
{
    // Mask bodies are the raw labels; a protected body is scrambled as a whole.
    return !m_maskMode && BlockKey() == nullptr && ImagePieceCount(blockBytes) > 1;
}

bool ProjectImplStandard::TakesUnfilledBlocks(uint64_t blockBytes) const
{
    // Only blocks compressed in pieces gain: a block compressed whole waits for all of it.
    return m_status.load() == PS_CONVERTING && CompressesInPieces(blockBytes);
}

bool ProjectImplStandard::AddUnfilledBlock(Raster raster, int frame, int path,
                                           MemoryReservation reservation,
                                           std::shared_ptr<const BlockFill> fill)
{
    return Add(std::move(raster), frame, path, std::move(reservation), false, std::move(fill));
}

bool ProjectImplStandard::Add(Raster raster, int frame, int path, MemoryReservation reservation,
                              bool keep, std::shared_ptr<const BlockFill> fill)
{
    const ProjectStatus status = m_status.load();
    if (status == PS_CLOSED || m_readOnly)
    {
        VE_LOG_ERROR("Blocks cannot be added to %s: it is %s.", m_path.c_str(),
                     m_readOnly ? "read-only" : "closed");
        return false;
    }
    VEASSERT(raster.Valid() || GetBlockSize() == glm::ivec3(), "Got invalid raster block");
    if (!raster.Valid())
    {
        return false;
    }
    if (m_maskMode && raster.GetDataType() == Raster::R8)
    {
        raster = raster.ConvertTo16Bit();
    }
    uint64_t block = 0;
    uint64_t sequence = 0;
    {
        std::lock_guard lock(m_indexMutex);
        if (raster.GetDataType() != RasterType() || raster.GetSize() != m_header.blockSize)
        {
            VE_LOG_ERROR(
                "Block %d of frame %d does not have the type and size of the blocks of %s.", path,
                frame, m_path.c_str());
            return false;
        }
        if (!EnsureIndexFor(frame))
        {
            return false;
        }
        const uint64_t i = uint64_t(m_index.BlockNumber(frame, path));
        const uint64_t size = uint64_t(m_index.GetCapacity());
        VEASSERT(i < size, "Out of index.");
        if (i >= size)
        {
            return false;
        }
        block = i;
        sequence = ++m_sequence;
        m_pending[block] = Pending{sequence, raster, fill};
    }
    if (keep && !fill)
    {
        m_memory.GetCache().Put(block, raster);
    }
    else
    {
        m_memory.GetCache().Remove(block); // never show an older version of it
    }
    m_pool->AddTask(TaskManager::Task(
        [this, frame, path, block, sequence, raster, reservation, fill]() mutable
        {
            Encode(frame, path, block, sequence, std::move(raster), std::move(reservation),
                   std::move(fill));
        }));
    return true;
}

struct ProjectImplStandard::PieceJob
{
    int frame = 0;
    int path = 0;
    uint64_t block = 0;
    uint64_t sequence = 0;
    Raster raster;
    // Until the planes of a piece are in, for a block handed over before.
    std::shared_ptr<const BlockFill> fill;
    MemoryReservation reservation;
    std::shared_ptr<BufferPool> buffers;
    std::vector<CompressedPiece> pieces;
    // May hold the file's end and write the pieces as they come.
    bool progressive = false;

    std::mutex mutex;
    // Guarded by the mutex: which pieces are compressed, how many are joined (in order),
    // and whether a thread is joining them.
    std::vector<char> done;
    int joined = 0;
    bool joining = false;

    // Only the joining thread uses these (handed on under the mutex).
    PieceJoiner joiner;
    bool missing = false;
    // Joined and not written yet, and for each range the pieces that may go once it is
    // written (those before the number; -1: none yet).
    std::vector<std::pair<const char*, size_t>> unwritten;
    std::vector<int> releases;
    // Holding the file's end from `offset`, with `written` bytes of the LZ4 block in it.
    bool open = false;
    bool writeFailed = false;
    uint64_t offset = 0;
    uint64_t written = 0;
    // Pieces before this one are written and their buffers given back.
    int released = 0;
    char prefix[4] = {};
};

void ProjectImplStandard::Encode(int frame, int path, uint64_t block, uint64_t sequence,
                                 Raster raster, MemoryReservation reservation,
                                 std::shared_ptr<const BlockFill> fill)
{
    const uint64_t rawSize = raster.GetDataSize();
    const bool inPieces = CompressesInPieces(rawSize);
    if (fill && !inPieces)
    {
        fill->WaitForAll();
    }
    if (m_maskMode)
    {
        // Mask bodies are the raw labels: the raster itself is written.
        const auto* data = reinterpret_cast<const char*>(raster.GetData());
        const auto size = int32_t(raster.GetDataSize());
        WriteRecord(frame, path, block, sequence, {{data, size_t(size)}}, size,
                    std::make_shared<Raster>(std::move(raster)), std::move(reservation));
        return;
    }
    if (inPieces)
    {
        // A large block on several workers at once: one worker compressing it alone would
        // keep it and its body in memory for as long as the pool takes for many blocks, and
        // the last blocks of a conversion (the coarse ones, one after another) alone.
        auto job = std::make_shared<PieceJob>();
        job->frame = frame;
        job->path = path;
        job->block = block;
        job->sequence = sequence;
        job->raster = std::move(raster);
        job->fill = std::move(fill);
        job->reservation = std::move(reservation);
        const int pieceCount = ImagePieceCount(rawSize);
        job->pieces.resize(size_t(pieceCount));
        job->done.assign(size_t(pieceCount), 0);
        // Only a conversion writes records as they are made: its index is saved once all
        // are written, while an open project's saves may come between any two records.
        job->progressive = m_status.load() == PS_CONVERTING;
        {
            const uint64_t bytes = ImagePieceBufferBytes(rawSize);
            std::lock_guard lock(m_bodyBuffersMutex);
            if (!m_pieceBuffers || m_pieceBuffers->GetBufferBytes() != bytes)
            {
                // As many wait for the next blocks as a block and the workers may hold at
                // once (pieces of the next block wait while one is written): a buffer
                // given back beyond them is faulted in afresh for the next block. Each is
                // sized for a piece that does not shrink and filled as far as its piece
                // shrinks to: in ordinary pages, only those take memory, where the huge
                // page of a 2 MB buffer is all taken whatever the piece's size.
                const size_t cores = std::max(2u, std::thread::hardware_concurrency());
                m_pieceBuffers =
                    std::make_shared<BufferPool>(bytes, size_t(pieceCount) + cores, false);
                m_pieceBuffers->Prepare(size_t(pieceCount) + cores);
            }
            job->buffers = m_pieceBuffers;
        }
        // In order behind the blocks queued before, so that blocks finish in the order they
        // came: a block whose pieces overtook those of the block before would wait for it
        // to be written, holding all of its pieces meanwhile.
        // The pieces of blocks handed over together do not mix in the queue either.
        // Three quarters of the cores compress them: the bodies go into one file, whose
        // writes the system makes one after another, and these keep it busy. More only
        // hold more pieces waiting for the file, and take the processor from the thread
        // writing it and from the reads of the next blocks (on 15 cores, 11 compressors
        // converted a fifth faster than 7, and 13 no faster, with more memory).
        const int runners = PieceRunnerCount();
        std::lock_guard lock(m_pieceQueueMutex);
        for (int i = 0; i < pieceCount; ++i)
        {
            m_pieceQueue.emplace_back(job, i);
        }
        for (; m_pieceRunners < runners; ++m_pieceRunners)
        {
            m_pool->AddTask(TaskManager::Task([this] { RunPieces(); }));
        }
        return;
    }
    std::shared_ptr<BufferPool> buffers;
    {
        const uint64_t bytes = EncodeBufferBytes(rawSize);
        std::lock_guard lock(m_bodyBuffersMutex);
        if (!m_bodyBuffers || m_bodyBuffers->GetBufferBytes() != bytes)
        {
            // Released buffers wait for the next encoders, as many as may encode at once:
            // memory that is not the process's yet costs more to touch than to keep, and no
            // more wait than were in use together before. Wait lets them go.
            const size_t cores = std::max(2u, std::thread::hardware_concurrency());
            m_bodyBuffers = std::make_shared<BufferPool>(bytes, cores);
        }
        buffers = m_bodyBuffers;
    }
    EncodedBody body = EncodeImageBody(raster.GetData(), rawSize, BlockKey(), frame, path,
                                       buffers.get(), ComponentBytes(m_header));
    raster = Raster();
    if (!body.bytes)
    {
        VE_LOG_ERROR("Block %d of frame %d is too large to be stored.", path, frame);
        MarkUnstored(block, sequence);
        return;
    }
    // Written at once by the encoding thread: one thread writing for all of them was
    // slower than they encode, and the bodies queued for it held their memory.
    const char* data = body.bytes.get();
    WriteRecord(frame, path, block, sequence, {{data, size_t(body.size)}}, body.size,
                std::move(body.bytes), std::move(reservation));
}

int ProjectImplStandard::PieceRunnerCount()
{
    // Asked for every piece: the system is asked once.
    static const int count = int(std::max(2u, std::thread::hardware_concurrency() * 3 / 4));
    return count;
}

void ProjectImplStandard::RunPieces()
{
    for (;;)
    {
        // Compressed pieces hold their buffers until the file has them. While more than
        // four times as many are held as are compressed at once, the writers get a moment
        // first: compressing further ahead of the file only holds more memory (a tenth of
        // a conversion's peak, and no faster). Never for long, though: the pieces a writer
        // waits for may be queued behind this one.
        std::shared_ptr<BufferPool> buffers;
        {
            std::lock_guard lock(m_bodyBuffersMutex);
            buffers = m_pieceBuffers;
        }
        if (buffers)
        {
            buffers->WaitUntilHeldAtMost(size_t(4 * PieceRunnerCount()),
                                         std::chrono::milliseconds(20));
        }
        std::shared_ptr<PieceJob> job;
        int piece = 0;
        {
            std::lock_guard lock(m_pieceQueueMutex);
            if (m_pieceQueue.empty())
            {
                --m_pieceRunners;
                return;
            }
            std::tie(job, piece) = std::move(m_pieceQueue.front());
            m_pieceQueue.pop_front();
        }
        EncodePiece(job, piece);
    }
}

void ProjectImplStandard::EncodePiece(const std::shared_ptr<PieceJob>& job, int piece)
{
    if (job->fill)
    {
        const uint64_t planeBytes =
            job->raster.GetDataSize() / uint64_t(std::max(job->raster.GetSize().z, 1));
        const uint64_t end =
            std::min(uint64_t(piece + 1) * ImagePieceBytes, job->raster.GetDataSize());
        job->fill->WaitForPlanes(int((end + planeBytes - 1) / std::max<uint64_t>(planeBytes, 1)));
    }
    std::shared_ptr<uint8_t[]> buffer = job->buffers->Take();
    if (buffer)
    {
        job->pieces[size_t(piece)] = CompressImagePiece(
            job->raster.GetData(), job->raster.GetDataSize(), piece,
            std::shared_ptr<char[]>(buffer, reinterpret_cast<char*>(buffer.get())),
            ComponentBytes(m_header));
    }
    {
        std::lock_guard lock(job->mutex);
        job->done[size_t(piece)] = 1;
        if (job->joining)
        {
            return; // the joining thread takes it
        }
        job->joining = true;
    }
    JoinPieces(job);
}

namespace
{
uint64_t RangeBytes(const std::vector<std::pair<const char*, size_t>>& ranges)
{
    uint64_t bytes = 0;
    for (const auto& range : ranges)
    {
        bytes += range.second;
    }
    return bytes;
}
} // namespace

void ProjectImplStandard::JoinPieces(const std::shared_ptr<PieceJob>& job)
{
    std::shared_ptr<const Platform::PositionalFile> file;
    {
        std::lock_guard lock(m_indexMutex);
        file = m_reader;
    }
    const int count = int(job->pieces.size());
    const uint64_t rawSize = job->raster.GetDataSize();
    // Never more than the raw bytes: should the block not shrink after all, its raw form
    // is written over all of it.
    const auto writable = [&job, rawSize]
    {
        return job->open && !job->writeFailed && !job->unwritten.empty() &&
               job->written + RangeBytes(job->unwritten) <= rawSize;
    };
    for (;;)
    {
        std::vector<std::pair<const char*, size_t>> ranges;
        std::vector<int> releases;
        {
            std::lock_guard lock(job->mutex);
            const int from = job->joined;
            for (; job->joined < count && job->done[size_t(job->joined)]; ++job->joined)
            {
                job->missing =
                    !job->joiner.Add(job->pieces[size_t(job->joined)], ranges) || job->missing;
                releases.resize(ranges.size(), -1);
                if (!releases.empty())
                {
                    releases.back() = job->joiner.FirstPieceHeld();
                }
            }
            if (job->joined == from && !writable())
            {
                job->joining = false;
                return;
            }
        }
        job->unwritten.insert(job->unwritten.end(), ranges.begin(), ranges.end());
        job->releases.insert(job->releases.end(), releases.begin(), releases.end());
        if (job->progressive && !job->open && !job->missing && file)
        {
            {
                std::lock_guard lock(m_fileMutex);
                if (!m_openRecord)
                {
                    m_openRecord = true;
                    job->open = true;
                    job->offset = m_appendOffset;
                }
            }
            if (job->open)
            {
                // Its size is not known yet: room for the largest it can be.
                AllocateAhead(*file, job->offset, job->offset + IO_RECORD_OVERHEAD + 4 + rawSize);
            }
        }
        if (job->joined == count)
        {
            FinishPieces(job);
            return;
        }
        if (!writable())
        {
            continue;
        }
        // About one piece's bytes, then back to the pieces compressed meanwhile: once the
        // last one is joined the record's size is known, and the next record takes its
        // place after it while the rest is written.
        size_t n = 0;
        uint64_t bytes = 0;
        for (; n < job->unwritten.size() && bytes < ImagePieceBytes; ++n)
        {
            bytes += job->unwritten[n].second;
        }
        if (m_writeHook)
        {
            m_writeHook(job->path);
        }
        job->writeFailed = !BlockRecord::WriteBodyAt(
            *file, job->offset + IO_RECORD_HEADER_SIZE + 4 + job->written,
            {job->unwritten.begin(), job->unwritten.begin() + std::ptrdiff_t(n)});
        job->written += bytes;
        for (size_t i = 0; i < n; ++i)
        {
            for (; job->released < job->releases[i]; ++job->released)
            {
                job->pieces[size_t(job->released)].bytes.reset();
            }
        }
        job->unwritten.erase(job->unwritten.begin(), job->unwritten.begin() + std::ptrdiff_t(n));
        job->releases.erase(job->releases.begin(), job->releases.begin() + std::ptrdiff_t(n));
    }
}

void ProjectImplStandard::FinishPieces(const std::shared_ptr<PieceJob>& job)
{
    std::shared_ptr<const Platform::PositionalFile> file;
    {
        std::lock_guard lock(m_indexMutex);
        file = m_reader;
    }
    const uint64_t rawSize = job->raster.GetDataSize();
    job->joiner.Finish(job->unwritten);
    const uint64_t lz4 = job->joiner.Size();
    const bool compressed = lz4 < rawSize;
    const uint64_t bodySize = 4 + (compressed ? lz4 : rawSize);
    const int32_t prefix = compressed ? int32_t(lz4) : -1;
    std::memcpy(job->prefix, &prefix, 4);
    const bool usable = !job->missing && bodySize <= uint64_t(IO_MAX_BODY_SIZE);
    if (compressed && usable)
    {
        // From here on the record is the compressed pieces: the raw block goes back while
        // they are written, so that the next block is read into its memory meanwhile. A
        // converter that waited for the writes of one block before reading the next left
        // the compressing cores idle, and one that read beside it held a third block.
        Raster released;
        {
            std::lock_guard lock(m_indexMutex);
            if (auto it = m_pending.find(job->block);
                it != m_pending.end() && it->second.sequence == job->sequence)
            {
                released = std::move(it->second.raster);
                it->second.raster = Raster();
            }
        }
        job->raster = Raster();
    }
    if (!job->open)
    {
        if (!usable)
        {
            VE_LOG_ERROR("Block %d of frame %d could not be compressed.", job->path, job->frame);
            MarkUnstored(job->block, job->sequence);
            return;
        }
        // It never held the file's end: the whole record now, or once the end is free.
        std::vector<std::pair<const char*, size_t>> parts{{job->prefix, 4}};
        if (compressed)
        {
            parts.insert(parts.end(), job->unwritten.begin(), job->unwritten.end());
        }
        else
        {
            parts.emplace_back(reinterpret_cast<const char*>(job->raster.GetData()), rawSize);
        }
        MemoryReservation reservation = std::move(job->reservation);
        WriteRecord(job->frame, job->path, job->block, job->sequence, parts, int32_t(bodySize), job,
                    std::move(reservation));
        return;
    }
    const uint64_t body = job->offset + IO_RECORD_HEADER_SIZE;
    const uint64_t end = job->offset + IO_RECORD_OVERHEAD + bodySize;
    bool written = usable && !job->writeFailed;
    // The record's place is known as soon as its size is: the records that waited, and the
    // next block written as it is made, take theirs after it while its last bytes are
    // written. Waiting for those bytes left the file idle between two blocks, and the
    // records that waited were then written alone, with no compression beside them.
    std::vector<std::pair<uint64_t, WaitingRecord>> placed;
    {
        std::lock_guard lock(m_fileMutex);
        m_appendOffset = written ? end : job->offset;
        m_openRecord = false;
        for (WaitingRecord& w : m_waitingRecords)
        {
            const uint64_t at = m_appendOffset;
            m_appendOffset += IO_RECORD_OVERHEAD + uint64_t(w.bodySize);
            placed.emplace_back(at, std::move(w));
        }
        m_waitingRecords.clear();
    }
    if (written && compressed)
    {
        if (m_writeHook)
        {
            m_writeHook(job->path);
        }
        written = BlockRecord::WriteBodyAt(*file, body + 4 + job->written, job->unwritten);
    }
    else if (written)
    {
        written = BlockRecord::WriteBodyAt(
            *file, body + 4, {{reinterpret_cast<const char*>(job->raster.GetData()), rawSize}});
    }
    written = written && file->WriteAt(body, job->prefix, 4) &&
              BlockRecord::WriteFrameAt(*file, job->offset, job->frame, job->path, RecordKind(),
                                        int32_t(bodySize)) &&
              IsOnDisk(end);
    if (!usable)
    {
        VE_LOG_ERROR("Block %d of frame %d could not be compressed.", job->path, job->frame);
    }
    if (!written)
    {
        ReleasePlace(job->offset, end);
    }
    MemoryReservation reservation = std::move(job->reservation);
    CompleteRecord(job->frame, job->path, job->block, job->sequence, job->offset, written, job,
                   std::move(reservation));
    for (auto& [at, w] : placed)
    {
        WriteRecordAt(at, std::move(w));
    }
}

void ProjectImplStandard::ReleasePlace(uint64_t offset, uint64_t end)
{
    // Unless a later record or the index took the place after it, the next record takes
    // its place again.
    std::lock_guard lock(m_fileMutex);
    if (m_appendOffset == end)
    {
        m_appendOffset = offset;
    }
}

void ProjectImplStandard::MarkUnstored(uint64_t block, uint64_t sequence)
{
    {
        std::lock_guard lock(m_indexMutex);
        if (auto it = m_pending.find(block);
            it != m_pending.end() && it->second.sequence == sequence)
        {
            m_pending.erase(it);
            m_unstored.insert(block);
        }
    }
    m_recordsDone.notify_all();
}

void ProjectImplStandard::WriteRecord(int frame, int path, uint64_t block, uint64_t sequence,
                                      const std::vector<std::pair<const char*, size_t>>& parts,
                                      int32_t size, std::shared_ptr<const void> holder,
                                      MemoryReservation reservation)
{
    WaitingRecord record{
        frame, path, block, sequence, parts, size, std::move(holder), std::move(reservation)};
    // Each record takes its place at the end first, so that several threads write theirs
    // at once.
    uint64_t offset = 0;
    {
        std::lock_guard lock(m_fileMutex);
        if (m_openRecord)
        {
            m_waitingRecords.push_back(std::move(record));
            return;
        }
        offset = m_appendOffset;
        m_appendOffset = offset + IO_RECORD_OVERHEAD + uint64_t(size);
    }
    WriteRecordAt(offset, std::move(record));
}

void ProjectImplStandard::AllocateAhead(const Platform::PositionalFile& file, uint64_t offset,
                                        uint64_t end)
{
    // A file that grows one write after another has the system find room for each page as
    // it is written: the one file of a conversion took its bodies about a third faster
    // into room allocated ahead, a few tens of MB at a time.
    constexpr uint64_t ahead = uint64_t(64) << 20;
    uint64_t from = 0;
    uint64_t to = 0;
    {
        std::lock_guard lock(m_fileMutex);
        if (m_status.load() != PS_CONVERTING || end <= m_preallocatedEnd)
        {
            return;
        }
        from = std::max(offset, m_preallocatedEnd);
        to = m_preallocatedEnd = end + ahead;
    }
    file.Preallocate(from, to - from);
}

void ProjectImplStandard::WriteRecordAt(uint64_t offset, WaitingRecord record)
{
    std::shared_ptr<const Platform::PositionalFile> file;
    {
        std::lock_guard lock(m_indexMutex);
        file = m_reader;
    }
    // The whole record is in the file before its offset is published.
    const uint64_t end = offset + IO_RECORD_OVERHEAD + uint64_t(record.bodySize);
    if (file)
    {
        AllocateAhead(*file, offset, end);
    }
    const bool written = file &&
                         BlockRecord::WriteAt(*file, offset, record.frame, record.path,
                                              RecordKind(), record.parts, record.bodySize) &&
                         IsOnDisk(end);
    if (!written)
    {
        ReleasePlace(offset, end);
    }
    CompleteRecord(record.frame, record.path, record.block, record.sequence, offset, written,
                   std::move(record.holder), std::move(record.reservation));
}

void ProjectImplStandard::CompleteRecord(int frame, int path, uint64_t block, uint64_t sequence,
                                         uint64_t offset, bool written,
                                         std::shared_ptr<const void> holder,
                                         MemoryReservation reservation)
{
    if (!written)
    {
        VE_LOG_ERROR("Block %d of frame %d could not be written to %s.", path, frame,
                     m_path.c_str());
    }
    bool persist = false;
    Raster released;
    {
        std::lock_guard lock(m_indexMutex);
        auto it = m_pending.find(block);
        // Only the latest version of a block enters the index.
        if (it != m_pending.end() && it->second.sequence == sequence)
        {
            if (written)
            {
                m_index.SetOffset(frame, path, offset);
                m_unstored.erase(block);
                m_failedReads.erase(block);
            }
            else
            {
                m_unstored.insert(block);
            }
            released = std::move(it->second.raster);
            m_pending.erase(it);
            m_recordsDone.notify_all();
            if (written && path == 0 && m_status.load() != PS_CONVERTING)
            {
                // A root block completes a time point (or an edit) of an open project;
                // its index is saved once the blocks added before the root are written.
                m_header.frameCount = std::max(m_header.frameCount, frame + 1);
                m_persistAfter = std::max(m_persistAfter, sequence);
            }
        }
        if (m_persistAfter != 0 &&
            std::none_of(m_pending.begin(), m_pending.end(),
                         [this](const auto& p) { return p.second.sequence <= m_persistAfter; }))
        {
            m_persistAfter = 0;
            persist = true;
        }
    }
    holder.reset();
    reservation = MemoryReservation();
    if (persist)
    {
        PersistIndex();
    }
}

bool ProjectImplStandard::PersistIndex()
{
    if (m_readOnly)
    {
        return false;
    }
    std::lock_guard indexLock(m_indexMutex);
    std::lock_guard fileLock(m_fileMutex);
    if (m_index.GetCapacity() == 0 &&
        !m_index.Init(kTreeK, m_header.frameCount, m_header.pyramidHeight))
    {
        return false;
    }
    // The index is appended after the last record, never written over the previous
    // one: until the new one is complete, a crash leaves the previous index for the
    // backward search at the next open.
    const uint64_t offset = m_appendOffset;
    m_index.SetIndexOffset(offset);
    try
    {
        m_file.Seek(offset);
        m_index.Write(m_file);
        m_file.Flush();
        if (!IsOnDisk(offset + m_index.GetByteSize()))
        {
            throw std::runtime_error("the file did not take all of it");
        }
        // Only once the index is complete does the header admit to it.
        m_appendOffset = offset + m_index.GetByteSize();
        m_versionWord &= ~IO_FLAG_INCOMPLETE;
        m_file.Seek(4);
        QeSerialisation::WriteUInt(m_file, m_versionWord);
        QeSerialisation::WriteProjectHeader(m_file, m_header);
        m_file.Flush();
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR("The index of %s could not be written: %s", m_path.c_str(), e.what());
        return false;
    }
    m_persistedChanges = m_index.GetChangeCount();
    m_persistedHeader = m_header;
    return true;
}

void ProjectImplStandard::Wait()
{
    if (m_pool)
    {
        m_pool->WaitForAll();
    }
    // A conversion's next frame reuses them; otherwise the idle ones go back.
    if (m_status.load() != PS_CONVERTING)
    {
        DropBodyBuffers();
    }
}

void ProjectImplStandard::DropBodyBuffers()
{
    std::lock_guard lock(m_bodyBuffersMutex);
    m_bodyBuffers.reset();
    m_pieceBuffers.reset();
}

void ProjectImplStandard::FinilizeConversion()
{
    if (m_status.load() != PS_CONVERTING)
    {
        VE_LOG_WARNING("%s is not being converted; there is nothing to finish.", m_path.c_str());
        return;
    }
    Wait();
    size_t unstored = 0;
    {
        std::lock_guard lock(m_indexMutex);
        unstored = m_unstored.size();
    }
    if (unstored != 0)
    {
        // An index now would make a container that claims to be whole but lacks blocks.
        VE_LOG_ERROR("The conversion of %s cannot be finished: %zu blocks could not be stored.",
                     m_path.c_str(), unstored);
    }
    else if (PersistIndex() && ReplaceWithFinishedMask())
    {
        m_status = PS_CONVERSION_DONE;
    }
    DropBodyBuffers();
    if (m_meta)
    {
        m_meta->Save();
    }
}

void ProjectImplStandard::Close()
{
    const ProjectStatus status = m_status.load();
    if (status == PS_CLOSED)
    {
        return;
    }
    Wait();
    // A mask that was not finished never replaces the saved one.
    const bool unfinishedMask = !m_writePath.empty();
    if (!m_readOnly && status != PS_CONVERTING && !unfinishedMask)
    {
        bool changed = false;
        {
            std::lock_guard lock(m_indexMutex);
            changed = m_index.GetChangeCount() != m_persistedChanges ||
                      m_header != m_persistedHeader || (m_versionWord & IO_FLAG_INCOMPLETE) != 0;
        }
        if (changed)
        {
            PersistIndex();
        }
    }
    if (m_meta)
    {
        m_meta->Close();
    }
    m_status = PS_CLOSED;
    m_pool->Stop();
    {
        // Pieces whose runners the stop dropped are not compressed any more.
        std::lock_guard lock(m_pieceQueueMutex);
        m_pieceQueue.clear();
        m_pieceRunners = 0;
    }
    bool preallocated = false;
    {
        std::lock_guard lock(m_fileMutex);
        m_file.Close();
        preallocated = std::exchange(m_preallocatedEnd, 0) != 0;
    }
    {
        std::lock_guard lock(m_indexMutex);
        // Room allocated ahead of records that never came is not kept.
        if (m_reader && preallocated)
        {
            m_reader->ReleaseBeyondEnd();
        }
        m_reader.reset();
    }
    m_memory.GetCache().Clear();
    if (unfinishedMask)
    {
        VE_LOG_WARNING("The mask %s was closed before it was finished; the mask file that was "
                       "there is kept.",
                       m_path.c_str());
        DiscardUnfinishedMask();
    }
}

std::filesystem::path ProjectImplStandard::WritePath() const
{
    return m_writePath.empty() ? m_path : m_writePath;
}

bool ProjectImplStandard::ReplaceWithFinishedMask()
{
    if (m_writePath.empty())
    {
        return true;
    }
    std::error_code error;
    {
        std::lock_guard lock(m_fileMutex);
        m_file.Flush();
        if (m_reader && !m_reader->Sync())
        {
            VE_LOG_WARNING("%s could not be flushed to the disk before it replaces %s.",
                           m_writePath.c_str(), m_path.c_str());
        }
        std::filesystem::rename(m_writePath, m_path, error);
    }
    if (error)
    {
        VE_LOG_ERROR("The finished mask %s could not replace %s: %s; the mask file that was "
                     "there is kept.",
                     m_writePath.c_str(), m_path.c_str(), error.message().c_str());
        return false;
    }
    Platform::SyncFolder(m_path.parent_path());
    m_writePath.clear();
    return true;
}

void ProjectImplStandard::DiscardUnfinishedMask()
{
    if (m_writePath.empty())
    {
        return;
    }
    std::error_code error;
    std::filesystem::remove(m_writePath, error);
    m_writePath.clear();
}

bool ProjectImplStandard::CanReadBlocks() const
{
    const ProjectStatus status = m_status.load();
    return status == PS_OPEN || status == PS_CONVERTING || status == PS_CONVERSION_DONE ||
           status == PS_CREATED;
}

Raster ProjectImplStandard::ReadBlock(int frame, int path, const MemoryReservation* reservation,
                                      OnReadFailure onFailure)
{
    uint64_t entry = 0;
    uint64_t raw = 0;
    glm::ivec3 blockSize(0);
    Raster::DataType type = Raster::R8;
    int shuffleBytes = 1;
    std::shared_ptr<const Platform::PositionalFile> reader;
    {
        std::lock_guard lock(m_indexMutex);
        const int64_t block = m_index.BlockNumber(frame, path);
        if (block < 0)
        {
            return {};
        }
        entry = m_index.GetEntry(uint64_t(block));
        raw = RawBlockSize();
        blockSize = m_header.blockSize;
        type = RasterType();
        shuffleBytes = ComponentBytes(m_header);
        reader = m_reader;
    }
    const bool absent = m_maskMode ? entry <= 1 : entry == BlockIndex::kAbsentInContainer;
    if (absent || raw == 0 || !reader)
    {
        return {};
    }
    const ProtectionKey* key = BlockKey();
    if (!m_maskMode && IsProtected() && key == nullptr)
    {
        if (!m_keyMissingReported.exchange(true))
        {
            VE_LOG_ERROR(
                "%s is protected and no usable key file \"encryptionKey.txt\" was found; its "
                "blocks cannot be read.",
                m_path.c_str());
        }
        return {};
    }
    BlockRecord record;
    if (m_readHook)
    {
        m_readHook(true);
    }
    // A time point may repeat an earlier one's records (a dropped frame of a live
    // project), so the record's frame may be below the one asked for.
    bool read = record.ReadHeaderAt(*reader, entry) && record.frame >= 0 && record.frame <= frame &&
                record.block == path && IsKindOf(m_maskMode, record.kind) &&
                (m_maskMode ? uint64_t(record.bodySize) == raw
                            : uint64_t(record.bodySize) <= MaxImageBodySize(raw));
    // The body is read into the block's own buffer, so that no second buffer of its size
    // is touched: a mask body is the voxels, an image body decodes in place from the end.
    std::shared_ptr<uint8_t[]> voxels;
    uint8_t* body = nullptr;
    if (read)
    {
        const uint64_t bodyBytes = uint64_t(record.bodySize) + 4;
        const uint64_t bytes =
            m_maskMode ? bodyBytes : InPlaceDecodeBytes(raw, uint64_t(record.bodySize));
        voxels = std::make_shared_for_overwrite<uint8_t[]>(bytes);
        body = voxels.get() + (bytes - bodyBytes);
        read = record.ReadBodyAt(*reader, entry, body);
    }
    if (m_readHook)
    {
        m_readHook(false);
    }
    Raster block;
    if (read)
    {
        if (!m_maskMode)
        {
            read = DecodeImageBody(body, uint64_t(record.bodySize), voxels.get(), raw, key,
                                   record.frame, path,
                                   record.kind == IO_KIND_IMAGE_SHUFFLED ? shuffleBytes : 1);
        }
        if (read)
        {
            block = Raster::ConstructFromData(type, blockSize, std::move(voxels));
        }
    }
    if (!read)
    {
        if (onFailure == OnReadFailure::Log)
        {
            VE_LOG_ERROR("Block %d of frame %d of %s could not be read.", path, frame,
                         m_path.c_str());
        }
        else
        {
            CountFailedRead(frame, path);
        }
        return {};
    }
    if (reservation != nullptr && reservation->GetSize() >= block.GetDataSize())
    {
        block.AssignMemoryReservation(*reservation);
    }
    return block;
}

void ProjectImplStandard::CountFailedRead(int frame, int path)
{
    int failures = 0;
    {
        std::lock_guard lock(m_indexMutex);
        const int64_t block = m_index.BlockNumber(frame, path);
        if (block < 0)
        {
            return;
        }
        failures = ++m_failedReads[uint64_t(block)];
    }
    // Streaming asks again every frame until the block arrives: a damaged one is reported
    // once, when it is given up, so that the view can count it as done.
    if (failures == kReadAttempts)
    {
        VE_LOG_ERROR("Block %d of frame %d of %s could not be read in %d attempts; it is left "
                     "out as if absent.",
                     path, frame, m_path.c_str(), kReadAttempts);
    }
}

bool ProjectImplStandard::IsGivenUp(uint64_t block) const
{
    const auto it = m_failedReads.find(block);
    return it != m_failedReads.end() && it->second >= kReadAttempts;
}

Raster ProjectImplStandard::GetBlockSynchronous(int frame, int path, MemoryReservation reservation,
                                                bool keep)
{
    const bool readable = CanReadBlocks();
    VEASSERT(readable, "Project is not in correct state for getting block");
    if (!readable)
    {
        return {};
    }
    int64_t block = -1;
    Raster pending;
    std::shared_ptr<const BlockFill> fill;
    {
        std::unique_lock lock(m_indexMutex);
        block = m_index.BlockNumber(frame, path);
        if (block < 0)
        {
            return {};
        }
        // A block whose raw form went back while its record is written is read from the
        // record once it is.
        m_recordsDone.wait(lock,
                           [&]
                           {
                               const auto it = m_pending.find(uint64_t(block));
                               return it == m_pending.end() || it->second.raster.Valid();
                           });
        if (auto it = m_pending.find(uint64_t(block)); it != m_pending.end())
        {
            pending = it->second.raster;
            fill = it->second.fill;
        }
    }
    if (fill)
    {
        fill->WaitForAll();
    }
    Raster result = m_memory.GetCache().Get(uint64_t(block));
    if (!result.Valid())
    {
        result =
            pending.Valid() ? pending : ReadBlock(frame, path, &reservation, OnReadFailure::Log);
    }
    if (keep && result.Valid())
    {
        m_memory.GetCache().Put(uint64_t(block), result);
    }
    else if (!keep)
    {
        m_memory.GetCache().Remove(uint64_t(block));
    }
    return result;
}

Raster ProjectImplStandard::GetBlock(int frame, int blockPath, bool request,
                                     std::function<bool()> stillWanted)
{
    const bool readable = CanReadBlocks();
    VEASSERT(readable, "Project is not in correct state for getting block");
    if (!readable)
    {
        return {};
    }
    uint64_t block = 0;
    uint64_t reservationSize = 0;
    {
        std::lock_guard lock(m_indexMutex);
        const int64_t number = m_index.BlockNumber(frame, blockPath);
        if (number < 0)
        {
            return {};
        }
        block = uint64_t(number);
        if (auto it = m_pending.find(block); it != m_pending.end())
        {
            // Not yet, while its planes are still read.
            const Pending& p = it->second;
            return p.fill && !p.fill->IsComplete() ? Raster() : p.raster;
        }
        const uint64_t entry = m_index.GetEntry(block);
        if (m_maskMode ? entry <= 1 : entry == BlockIndex::kAbsentInContainer)
        {
            return {};
        }
        if (IsGivenUp(block))
        {
            return {};
        }
        reservationSize = RawBlockSize() + (m_maskMode ? 0 : MaxImageBodySize(RawBlockSize()));
    }
    return m_memory.GetOrQueue(
        *m_pool, block, request, reservationSize, std::move(stillWanted),
        [this, frame, blockPath](MemoryReservation& reservation)
        { return ReadBlock(frame, blockPath, &reservation, OnReadFailure::CountAttempt); });
}

bool ProjectImplStandard::DoesBlockExist(int frame, int blockPath) const
{
    std::lock_guard lock(m_indexMutex);
    const int64_t block = m_index.BlockNumber(frame, blockPath);
    if (block < 0)
    {
        return false;
    }
    const uint64_t entry = m_index.GetEntry(uint64_t(block));
    const bool absent = m_maskMode ? entry <= 1 : entry == BlockIndex::kAbsentInContainer;
    return (!absent && !IsGivenUp(uint64_t(block))) || m_pending.count(uint64_t(block)) != 0;
}

glm::ivec3 ProjectImplStandard::GetBlockSize() const
{
    if (m_status.load() == PS_CLOSED)
    {
        return glm::ivec3(0);
    }
    std::lock_guard lock(m_indexMutex);
    return m_header.blockSize;
}

int ProjectImplStandard::GetPyramidHeight() const
{
    std::lock_guard lock(m_indexMutex);
    return m_header.pyramidHeight;
}

int ProjectImplStandard::GetFrameCount() const
{
    std::lock_guard lock(m_indexMutex);
    return m_header.frameCount;
}

DataType ProjectImplStandard::GetDataType() const
{
    std::lock_guard lock(m_indexMutex);
    return m_header.dataType;
}

Channels ProjectImplStandard::GetChannelCount() const
{
    std::lock_guard lock(m_indexMutex);
    return m_header.channels;
}

bool ProjectImplStandard::IsOwnThread() const
{
    if (!m_pool)
    {
        return false;
    }
    const uint32_t self = Profiler::CurrentThreadId();
    const std::vector<uint32_t> pool = m_pool->GetThreadIds();
    return std::find(pool.begin(), pool.end(), self) != pool.end();
}

void ProjectImplStandard::ClearCache()
{
    m_memory.GetCache().Clear();
}

size_t ProjectImplStandard::GetCachedBlockCount() const
{
    return m_memory.GetCache().GetHeldCount();
}

void ProjectImplStandard::SetRecordReadHook(std::function<void(bool starting)> hook)
{
    m_readHook = std::move(hook);
}

void ProjectImplStandard::SetRecordWriteHook(std::function<void(int path)> hook)
{
    m_writeHook = std::move(hook);
}

DBAccessor ProjectImplStandard::GetDBAccessor() const
{
    return m_meta ? m_meta->GetAccessor() : DBAccessor();
}

Raster ProjectImplStandard::GetMaskBlockRaster(int frame, int block)
{
    return m_maskMode ? Raster() : ProjectImplCommon::GetMaskBlockRaster(frame, block);
}

Raster ProjectImplStandard::GetBlockWithMask(int frame, int block, uint64_t maskEntry, bool request,
                                             std::function<bool()> stillWanted)
{
    // A mask-mode project is itself a mask file: it has no mask blocks of its own.
    return m_maskMode ? Raster()
                      : ProjectImplCommon::GetBlockWithMask(frame, block, maskEntry, request,
                                                            std::move(stillWanted));
}

std::string ProjectImplStandard::CreateBlockHash()
{
    Wait();
    std::vector<uint64_t> entries;
    std::shared_ptr<const Platform::PositionalFile> reader;
    {
        std::lock_guard lock(m_indexMutex);
        entries = m_index.GetEntries();
        reader = m_reader;
    }
    if (!reader)
    {
        return {};
    }
    XXH64_state_t* state = XXH64_createState();
    XXH64_reset(state, 0);
    bool any = false;
    for (uint64_t number = 0; number < entries.size(); ++number)
    {
        const uint64_t entry = entries[number];
        if (m_maskMode ? entry <= 1 : entry == BlockIndex::kAbsentInContainer)
        {
            continue;
        }
        BlockRecord record;
        if (!record.ReadHeaderAt(*reader, entry) || !record.ReadBodyAt(*reader, entry))
        {
            continue;
        }
        // Block number and stored body: equal projects hash alike, any change shows.
        XXH64_update(state, &number, sizeof(number));
        XXH64_update(state, record.body.get(), size_t(record.bodySize));
        any = true;
    }
    const uint64_t hash = XXH64_digest(state);
    XXH64_freeState(state);
    if (!any)
    {
        return {};
    }
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", (unsigned long long)hash);
    GetDBAccessor().SetValue<std::string>("blockHash", text);
    return text;
}
} // namespace ProjectIO
