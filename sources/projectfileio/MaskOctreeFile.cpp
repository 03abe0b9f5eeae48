#include "projectfileio/MaskOctreeFile.h"

#include "platform/DurableFile.h"
#include "platform/ReadWriteFully.h"
#include "platform/SystemError.h"
#include "projectfileio/detail/FileFormat.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ProjectIO
{
namespace
{
// An open descriptor that closes itself.
class Fd
{
public:
    Fd(const std::filesystem::path& path, int flags) : m_fd(::open(path.c_str(), flags | O_CLOEXEC))
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    uint64_t Size() const
    {
        struct stat st
        {
        };
        return ::fstat(m_fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    }

private:
    int m_fd;
};

std::string IndexBytes(const BlockIndex& index)
{
    Qe::FileHandle memory(std::make_unique<MemoryFileAppenable>(), {});
    index.Write(memory);
    return std::string(memory.GetPointerConst(), memory.GetSize());
}

// The index written at the start of `bytes` (which must hold exactly it, offset and
// trailer included), or false.
bool ParseIndex(std::string& bytes, BlockIndex& index)
{
    if (bytes.size() < 24)
        return false;
    try
    {
        Qe::FileHandle view(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
        BlockIndex parsed(BlockIndex::kAbsentInMaskFile);
        if (!parsed.Read(view) || parsed.GetByteSize() != bytes.size())
            return false;
        index = std::move(parsed);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Every entry names a record between the header and the index.
bool EntriesInside(const BlockIndex& index, uint64_t indexOffset, uint64_t recordSize)
{
    for (uint64_t entry : index.GetEntries())
    {
        const uint64_t offset = entry & ~uint64_t(1);
        if (offset < 2)
            continue;
        if (offset < IO_HEADER_SIZE || offset + recordSize > indexOffset)
            return false;
    }
    return true;
}

// The index has the shape the header gives: blocks per frame of an octree of that
// height, room for every frame.
bool IndexFitsHeader(const BlockIndex& index, const MaskOctreeFile::Header& header)
{
    const int64_t perFrame = BlockIndex::BlocksPerFrame(8, header.pyramidHeight);
    return perFrame > 0 && index.GetBlocksPerFrame() == perFrame &&
           int64_t(index.GetCapacity()) >= perFrame * std::max<int64_t>(header.frameCount, 1);
}

Ve::Status WriteBackup(const std::filesystem::path& path, uint64_t indexOffset, uint64_t fileSize,
                       const std::string& index)
{
    std::string bytes(16, '\0');
    std::memcpy(bytes.data(), &indexOffset, 8);
    std::memcpy(bytes.data() + 8, &fileSize, 8);
    bytes += index;
    const std::filesystem::path backup = MaskOctreeFile::BackupPath(path);
    std::filesystem::path temp = backup;
    temp += ".tmp";
    return Platform::ReplaceFileDurably(backup, temp, bytes);
}

struct FileHeader
{
    uint32_t magic = 0;
    uint32_t version = 0;
    int32_t fields[7] = {};
};
} // namespace

std::filesystem::path MaskOctreeFile::BackupPath(const std::filesystem::path& maskFile)
{
    std::filesystem::path backup = maskFile;
    backup.replace_extension(".mib");
    return backup;
}

uint64_t MaskOctreeFile::BodySize(const glm::ivec3& blockSize)
{
    if (blockSize.x <= 0 || blockSize.y <= 0 || blockSize.z <= 0)
        return 0;
    return ((2 * uint64_t(blockSize.x) + 3) & ~uint64_t(3)) * uint64_t(blockSize.y) *
           uint64_t(blockSize.z);
}

Ve::Status MaskOctreeFile::Create(const std::filesystem::path& path, const Header& header,
                                  BlockIndex& index)
{
    FileHeader h;
    h.magic = IO_MAGIC_INT_MASK;
    h.version = IO_VERSION;
    const int32_t fields[7] = {header.blockSize.x,
                               header.blockSize.y,
                               header.blockSize.z,
                               header.frameCount,
                               header.pyramidHeight,
                               1,
                               1};
    std::memcpy(h.fields, fields, sizeof(fields));
    index.SetIndexOffset(IO_HEADER_SIZE);
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof(h));
    const std::string indexBytes = IndexBytes(index);
    bytes += indexBytes;
    std::filesystem::path temp = path;
    temp += ".tmp";
    if (Ve::Status written = Platform::ReplaceFileDurably(path, temp, bytes); !written)
        return written;
    return WriteBackup(path, IO_HEADER_SIZE, bytes.size(), indexBytes);
}

MaskOctreeFile::Opened MaskOctreeFile::Open(const std::filesystem::path& path, Header& header,
                                            BlockIndex& index, std::string& error)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return Opened::Missing;
    uint64_t size = 0;
    bool intact = false;
    BlockIndex parsed(BlockIndex::kAbsentInMaskFile);
    std::string indexBytes;
    {
        Fd file(path, O_RDONLY);
        if (!file.Valid())
        {
            error = Platform::LastSystemError().Reason();
            return Opened::Broken;
        }
        size = file.Size();
        FileHeader h;
        if (size < IO_HEADER_SIZE || !Platform::ReadFully(file.Get(), &h, sizeof(h), 0))
        {
            error = "the file holds no header";
            return Opened::Broken;
        }
        header.blockSize = glm::ivec3(h.fields[0], h.fields[1], h.fields[2]);
        header.frameCount = h.fields[3];
        header.pyramidHeight = h.fields[4];
        const uint64_t recordSize = RecordSize(header.blockSize);
        uint64_t indexOffset = 0;
        uint32_t tag = 0;
        if (size >= IO_HEADER_SIZE + 24 &&
            Platform::ReadFully(file.Get(), &indexOffset, 8, size - 12) &&
            Platform::ReadFully(file.Get(), &tag, 4, size - 4) && tag == IO_INDEX_TABLE_DONE &&
            indexOffset >= IO_HEADER_SIZE && indexOffset < size)
        {
            indexBytes.resize(size - indexOffset);
            intact = Platform::ReadFully(file.Get(), indexBytes.data(), indexBytes.size(),
                                         indexOffset) &&
                     ParseIndex(indexBytes, parsed) && parsed.GetIndexOffset() == indexOffset &&
                     IndexFitsHeader(parsed, header) &&
                     EntriesInside(parsed, indexOffset, recordSize);
        }
    }
    if (intact)
    {
        index = std::move(parsed);
        if (Ve::Status backup = WriteBackup(path, index.GetIndexOffset(), size, indexBytes);
            !backup)
            error = "the index backup could not be written: " + backup.Reason();
        return Opened::Intact;
    }

    // An interrupted save: back to the last committed index.
    const std::filesystem::path backupPath = BackupPath(path);
    std::string backup;
    {
        Fd file(backupPath, O_RDONLY);
        if (!file.Valid())
        {
            error = "the file has no complete index and no backup";
            return Opened::Broken;
        }
        backup.resize(file.Size());
        if (!Platform::ReadFully(file.Get(), backup.data(), backup.size(), 0))
        {
            error = "the backup cannot be read";
            return Opened::Broken;
        }
    }
    uint64_t indexOffset = 0, recordedSize = 0;
    std::string backedUp;
    if (backup.size() > 16)
    {
        std::memcpy(&indexOffset, backup.data(), 8);
        std::memcpy(&recordedSize, backup.data() + 8, 8);
        backedUp = backup.substr(16);
    }
    if (!ParseIndex(backedUp, parsed) || !IndexFitsHeader(parsed, header) ||
        indexOffset < IO_HEADER_SIZE || indexOffset + backedUp.size() != recordedSize ||
        !EntriesInside(parsed, indexOffset, RecordSize(header.blockSize)))
    {
        error = "the backup holds no usable index";
        return Opened::Broken;
    }
    Fd file(path, O_RDWR);
    if (!file.Valid())
    {
        error = Platform::LastSystemError().Reason();
        return Opened::Broken;
    }
    Ve::Status status = Ve::Status::Ok();
    if (::ftruncate(file.Get(), off_t(recordedSize)) != 0)
        status = Platform::LastSystemError();
    if (status)
        status = Platform::WriteFully(file.Get(), backedUp.data(), backedUp.size(), indexOffset);
    if (status && ::fsync(file.Get()) != 0)
        status = Platform::LastSystemError();
    if (!status)
    {
        error = "the file could not be cut back to its backup: " + status.Reason();
        return Opened::Broken;
    }
    parsed.SetIndexOffset(indexOffset);
    index = std::move(parsed);
    return Opened::Recovered;
}

Ve::Status MaskOctreeFile::ReadBody(const std::filesystem::path& path, uint64_t offset,
                                    int32_t frame, int32_t block, void* body, uint64_t bodySize)
{
    Fd file(path, O_RDONLY);
    if (!file.Valid())
        return Platform::LastSystemError();
    uint32_t head[5] = {};
    if (!Platform::ReadFully(file.Get(), head, sizeof(head), offset) || head[0] != IO_BLOCK_START ||
        uint64_t(head[1]) != bodySize || int32_t(head[2]) > frame || int32_t(head[3]) != block ||
        int32_t(head[4]) != IO_KIND_MASK)
        return Ve::Status::Error("header");
    uint32_t end = 0;
    if (!Platform::ReadFully(file.Get(), body, bodySize, offset + IO_RECORD_HEADER_SIZE) ||
        !Platform::ReadFully(file.Get(), &end, 4, offset + IO_RECORD_HEADER_SIZE + bodySize) ||
        end != IO_BLOCK_END)
        return Ve::Status::Error("body");
    return Ve::Status::Ok();
}

Ve::Status MaskOctreeFile::WriteRecord(const std::filesystem::path& path, uint64_t offset,
                                       int32_t frame, int32_t block, const void* body,
                                       uint64_t bodySize)
{
    Fd file(path, O_WRONLY);
    if (!file.Valid())
        return Platform::LastSystemError();
    std::vector<uint8_t> record(bodySize + IO_RECORD_OVERHEAD);
    const uint32_t head[5] = {IO_BLOCK_START, uint32_t(bodySize), uint32_t(frame), uint32_t(block),
                              uint32_t(IO_KIND_MASK)};
    const uint32_t end = IO_BLOCK_END;
    std::memcpy(record.data(), head, sizeof(head));
    if (body)
        std::memcpy(record.data() + IO_RECORD_HEADER_SIZE, body, bodySize);
    std::memcpy(record.data() + IO_RECORD_HEADER_SIZE + bodySize, &end, 4);
    return Platform::WriteFully(file.Get(), record.data(), record.size(), offset);
}

Ve::Status MaskOctreeFile::Commit(const std::filesystem::path& path, const BlockIndex& index)
{
    Fd file(path, O_RDWR);
    if (!file.Valid())
        return Platform::LastSystemError();
    // The records the index names reach the disk before the index does.
    if (::fsync(file.Get()) != 0)
        return Platform::LastSystemError();
    const std::string bytes = IndexBytes(index);
    const uint64_t end = index.GetIndexOffset() + bytes.size();
    if (Ve::Status written =
            Platform::WriteFully(file.Get(), bytes.data(), bytes.size(), index.GetIndexOffset());
        !written)
        return written;
    if (file.Size() > end && ::ftruncate(file.Get(), off_t(end)) != 0)
        return Platform::LastSystemError();
    if (::fsync(file.Get()) != 0)
        return Platform::LastSystemError();
    return WriteBackup(path, index.GetIndexOffset(), end, bytes);
}
} // namespace ProjectIO
