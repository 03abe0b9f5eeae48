#include "projectfileio/detail/MaskBlocks.h"

#include "logging/Print.h"
#include "projectfileio/BlockIndex.h"
#include "projectfileio/detail/BlockRecord.h"
#include "projectfileio/detail/FileFormat.h"
#include "qeframework/qefilesystem/file/CFile.h"

#include <cstring>
#include <memory>

namespace ProjectIO
{
struct MaskBlocks::FileView
{
    std::filesystem::path path;
    uint64_t size = 0;
    std::filesystem::file_time_type written;
    Qe::FileHandle file;
    BlockIndex index{BlockIndex::kAbsentInMaskFile};
};

MaskBlocks::MaskBlocks() = default;
MaskBlocks::~MaskBlocks() = default;

std::filesystem::path MaskBlocks::PathFor(const std::filesystem::path& projectFile,
                                          const std::string& experiment)
{
    const std::string stem = projectFile.stem().string();
    return projectFile.parent_path() /
           (experiment == "default" ? stem + ".vek" : stem + "_" + experiment + ".vek");
}

Raster MaskBlocks::Get(const std::filesystem::path& path, const glm::ivec3& projectBlockSize,
                       int frame, int block)
{
    const glm::ivec3 blockSize = (projectBlockSize + 3) & ~3;
    std::lock_guard lock(m_mutex);
    if (auto it = m_blocks.find({frame, block}); it != m_blocks.end())
    {
        return it->second;
    }
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    const auto written = std::filesystem::last_write_time(path, error);
    if (error)
    {
        return {};
    }
    if (!m_file || m_file->path != path || m_file->size != size || m_file->written != written)
    {
        auto view = std::make_unique<FileView>();
        view->path = path;
        view->size = size;
        view->written = written;
        view->file = Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path);
        uint64_t indexOffset = 0;
        uint32_t tag = 0;
        bool ok = view->file.Valid() && size >= IO_HEADER_SIZE + 32;
        try
        {
            if (ok)
            {
                view->file.Seek(size - 12);
                ok = view->file.ReadUInt64(indexOffset) && view->file.ReadUInt(tag) &&
                     tag == IO_INDEX_TABLE_DONE && indexOffset <= size - 32;
            }
            if (ok)
            {
                view->file.Seek(indexOffset);
                ok = view->index.Read(view->file);
            }
        }
        catch (const std::exception&)
        {
            ok = false;
        }
        if (!ok)
        {
            return {};
        }
        m_file = std::move(view);
    }
    const int64_t number = m_file->index.BlockNumber(frame, block);
    const uint64_t entry = number < 0 ? 0 : m_file->index.GetEntry(uint64_t(number));
    if (entry <= 1)
    {
        return {};
    }
    Raster mask = ReadRecord(m_file->file, path, blockSize, frame, block, entry);
    if (mask.Valid())
    {
        m_blocks[{frame, block}] = mask;
    }
    return mask;
}

Raster MaskBlocks::GetAt(const std::filesystem::path& path, const glm::ivec3& projectBlockSize,
                         int frame, int block, uint64_t entry)
{
    const glm::ivec3 blockSize = (projectBlockSize + 3) & ~3;
    std::lock_guard lock(m_mutex);
    if (auto it = m_blocks.find({frame, block}); it != m_blocks.end())
    {
        return it->second;
    }
    if (blockSize.x <= 0 || blockSize.y <= 0 || blockSize.z <= 0)
    {
        return {};
    }
    Raster mask;
    if (entry <= 1)
    {
        mask = Raster::ConstructEmpty(Raster::R16, blockSize);
        std::memset(mask.GetData(), 0, mask.GetDataSize());
    }
    else
    {
        // Opened for each read: the mask editor may have replaced the file since.
        Qe::FileHandle file(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path);
        if (!file.Valid())
        {
            VE_LOG_ERROR("Mask block %d of frame %d could not be read: %s cannot be opened.", block,
                         frame, path.c_str());
            return {};
        }
        mask = ReadRecord(file, path, blockSize, frame, block, entry & ~uint64_t(1));
    }
    if (mask.Valid())
    {
        m_blocks[{frame, block}] = mask;
    }
    return mask;
}

Raster MaskBlocks::Held(int frame, int block)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_blocks.find({frame, block});
    return it == m_blocks.end() ? Raster() : it->second;
}

Raster MaskBlocks::ReadRecord(Qe::FileHandle& file, const std::filesystem::path& path,
                              const glm::ivec3& blockSize, int frame, int block, uint64_t entry)
{
    const uint64_t bodySize = ((2 * uint64_t(blockSize.x) + 3) & ~uint64_t(3)) *
                              uint64_t(blockSize.y) * uint64_t(blockSize.z);
    if (bodySize == 0)
    {
        return {};
    }
    BlockRecord record;
    bool read = false;
    try
    {
        // A body is only allocated once its size is the mask block's, so a damaged
        // record cannot ask for more memory than one block.
        file.Seek(entry);
        read = record.ReadHeader(file) && record.frame == frame && record.block == block &&
               record.kind == IO_KIND_MASK && uint64_t(record.bodySize) == bodySize &&
               record.ReadBody(file);
    }
    catch (const std::exception&)
    {
        read = false;
    }
    if (!read)
    {
        VE_LOG_ERROR("Mask block %d of frame %d could not be read from %s.", block, frame,
                     path.c_str());
        return {};
    }
    std::shared_ptr<uint8_t[]> voxels = std::make_shared_for_overwrite<uint8_t[]>(bodySize);
    std::memcpy(voxels.get(), record.body.get(), bodySize);
    return Raster::ConstructFromData(Raster::R16, blockSize, std::move(voxels));
}

void MaskBlocks::Drop(const std::vector<int>& blocks, int frame)
{
    std::lock_guard lock(m_mutex);
    for (const int block : blocks)
    {
        m_blocks.erase({frame, block});
    }
}

void MaskBlocks::DropAll()
{
    std::lock_guard lock(m_mutex);
    m_blocks.clear();
}
} // namespace ProjectIO
