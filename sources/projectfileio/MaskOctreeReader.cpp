#include "projectfileio/MaskOctreeReader.h"

#include "projectfileio/Project.h"
#include "projectfileio/detail/BlockRecord.h"
#include "projectfileio/detail/FileFormat.h"
#include "projectfileio/detail/ProjectHeader.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/file/CFile.h"

#include <climits>
#include <cmath>
#include <memory>

namespace ProjectIO
{
namespace
{
// Each side rounded up to a multiple of four. A side that is no block's (a damaged
// header's, up to the int limit) gives 0, which matches no project's blocks.
glm::ivec3 MaskBlockSize(const glm::ivec3& blockSize)
{
    glm::ivec3 rounded(0);
    for (int axis = 0; axis < 3; ++axis)
    {
        if (blockSize[axis] > 0 && blockSize[axis] <= INT_MAX - 3)
        {
            rounded[axis] = (blockSize[axis] + 3) & ~3;
        }
    }
    return rounded;
}

uint64_t MaskBodySize(const glm::ivec3& size)
{
    return ((2 * uint64_t(size.x) + 3) & ~uint64_t(3)) * uint64_t(size.y) * uint64_t(size.z);
}
} // namespace

bool MaskOctreeReader::Init(const Project& project, DataType, Channels, const glm::ivec3& blockSize,
                            int, int pyramidHeight)
{
    m_valid = false;
    m_fileBlockSize = glm::ivec3(0);
    m_filePyramidHeight = -1;
    m_blockSize = MaskBlockSize(blockSize);
    m_pyramidHeight = pyramidHeight;
    const std::filesystem::path path = project.GetPathToVekFile();
    if (path.empty())
    {
        return false;
    }
    m_file = Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path);
    if (!m_file.Valid())
    {
        return false;
    }
    const uint64_t size = m_file.GetSize();
    uint64_t indexOffset = 0;
    uint32_t tag = 0;
    bool trailer = size >= IO_HEADER_SIZE + 32;
    if (trailer)
    {
        m_file.Seek(size - 12);
        trailer = m_file.ReadUInt64(indexOffset) && m_file.ReadUInt(tag) &&
                  tag == IO_INDEX_TABLE_DONE && indexOffset <= size - 32;
    }
    if (trailer)
    {
        try
        {
            ProjectHeader header;
            m_file.Seek(8);
            QeSerialisation::ReadProjectHeader(m_file, header);
            m_fileBlockSize = MaskBlockSize(header.blockSize);
            m_filePyramidHeight = header.pyramidHeight;
            m_file.Seek(indexOffset);
            trailer = m_index.Read(m_file);
        }
        catch (const std::exception&)
        {
            trailer = false;
        }
    }
    VEASSERT(trailer, "Vek file is broken.");
    m_valid = trailer && m_blockSize.x > 0 && m_blockSize.y > 0 && m_blockSize.z > 0;
    return m_valid;
}

bool MaskOctreeReader::MatchesGeometry() const
{
    return m_valid && m_fileBlockSize == m_blockSize && m_filePyramidHeight == m_pyramidHeight;
}

bool MaskOctreeReader::DoesBlockExist(int frame, int block) const
{
    const int64_t number = m_index.BlockNumber(frame, block);
    return m_valid && number >= 0 && m_index.GetEntry(uint64_t(number)) > 1;
}

Raster MaskOctreeReader::ReadBlock(int frame, int block) const
{
    if (!m_valid)
    {
        return {};
    }
    const long long number = (long long)m_index.BlockNumber(frame, block);
    const uint64_t entry = m_index.GetOffset(frame, block);
    const uint64_t bodySize = MaskBodySize(m_blockSize);
    BlockRecord record;
    bool read = entry >= IO_HEADER_SIZE && entry != m_index.GetAbsentValue();
    try
    {
        if (read)
        {
            m_file.Seek(entry);
            read = record.ReadHeader(m_file) && uint64_t(record.bodySize) == bodySize &&
                   record.ReadBody(m_file);
        }
    }
    catch (const std::exception&)
    {
        read = false;
    }
    VEASSERT(read, "Failed to read block %lld", number);
    if (!read)
    {
        return {};
    }
    VEASSERT(record.block == block, "Block path %d is not valid", record.block);
    VEASSERT(record.frame == frame, "Time point %d is not valid", record.frame);
    if (record.block != block || record.frame != frame)
    {
        return {};
    }
    // The body is exactly the padded R16 block: the raster takes it over.
    return Raster::ConstructFromData(Raster::R16, m_blockSize, std::move(record.body));
}

MaskBlock MaskOctreeReader::GetBlockByPoint(int frame, int& level, const glm::vec3& point) const
{
    const int asked = level;
    if (!m_valid || asked < 0 || asked > m_pyramidHeight || asked > 9)
    {
        return {};
    }
    glm::ivec3 grid(glm::floor(point / glm::vec3(m_blockSize)));
    const int side = 1 << asked;
    if (glm::any(glm::lessThan(grid, glm::ivec3(0))) ||
        glm::any(glm::greaterThanEqual(grid, glm::ivec3(side))))
    {
        return {};
    }
    // Path of the block: first path of the level plus the grid's z-order index.
    int path = ((1 << (3 * asked)) - 1) / 7;
    for (int d = 1; d <= asked; ++d)
    {
        const int bit = asked - d;
        const int digit =
            ((grid.x >> bit) & 1) + 2 * ((grid.y >> bit) & 1) + 4 * ((grid.z >> bit) & 1);
        path += digit << (3 * (asked - d));
    }
    int at = asked;
    int64_t number = m_index.BlockNumber(frame, path);
    if (number < 0)
    {
        return {};
    }
    uint64_t entry = m_index.GetEntry(uint64_t(number));
    while ((entry & 1) != 0 && path > 0)
    {
        path = (path - 1) / 8;
        grid /= 2;
        --at;
        entry = m_index.GetEntry(uint64_t(m_index.BlockNumber(frame, path)));
    }
    const glm::vec3 offset = glm::vec3(grid * m_blockSize) * float(1 << (asked - at));
    if (entry == 0 || (entry & 1) != 0)
    {
        return MaskBlock(Raster(), offset, frame);
    }
    level = at;
    return MaskBlock(ReadBlock(frame, path), offset, frame);
}
} // namespace ProjectIO
