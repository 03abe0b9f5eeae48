#include "projectfileio/BlockIndex.h"

#include "logging/Print.h"
#include "projectfileio/detail/FileFormat.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <bit>
#include <cstring>

namespace ProjectIO
{
BlockIndex::BlockIndex(uint64_t absentValue) : m_absentValue(absentValue) {}

int64_t BlockIndex::BlocksPerFrame(int treeK, int pyramidHeight)
{
    if (treeK < 2 || pyramidHeight < 0)
    {
        return 0;
    }
    // Sum of K^l for l = 0..h, stopping as soon as it cannot be an int32 count.
    int64_t sum = 0;
    int64_t power = 1;
    for (int level = 0; level <= pyramidHeight; ++level)
    {
        sum += power;
        if (sum > INT32_MAX)
        {
            return -1;
        }
        power *= treeK;
    }
    return sum;
}

bool BlockIndex::Init(int treeK, int frames, int pyramidHeight)
{
    BlockIndex fresh(m_absentValue);
    fresh.m_indexOffset = m_indexOffset;
    fresh.m_changes = m_changes + 1;
    if (!fresh.Grow(treeK, frames, pyramidHeight))
    {
        return false;
    }
    *this = std::move(fresh);
    return true;
}

bool BlockIndex::Grow(int branching, int frames, int pyramidHeight)
{
    const int64_t perFrame = BlocksPerFrame(branching, pyramidHeight);
    const int64_t wanted = int64_t(frames < 1 ? 1 : frames) * (perFrame < 1 ? 1 : perFrame);
    if (perFrame < 0 || perFrame > kCapacityLimit || wanted >= kCapacityLimit)
    {
        const int64_t v = kCapacityLimit;
        VEASSERT(v < (1 << 30), "Something went wrong, index is too big.");
        return false;
    }
    if (!m_entries.empty() && m_blocksPerFrame != perFrame)
    {
        VE_LOG_ERROR("A block index of %d blocks per frame cannot take a tree of %lld.",
                     m_blocksPerFrame, (long long)perFrame);
        return false;
    }
    m_blocksPerFrame = int32_t(perFrame);
    if (uint64_t(wanted) <= m_entries.size())
    {
        return true;
    }
    const uint64_t v = std::bit_ceil(uint64_t(wanted));
    VEASSERT(v < (1 << 30), "Something went wrong, index is too big.");
    if (v >= uint64_t(kCapacityLimit))
    {
        return false;
    }
    Print(LogLevel::Info, "Creating index table sized for %llu blocks.", (unsigned long long)v);
    m_entries.resize(v, m_absentValue);
    ++m_changes;
    return true;
}

int64_t BlockIndex::BlockNumber(int frame, int path) const
{
    if (frame < 0 || path < 0 || path >= m_blocksPerFrame)
    {
        return -1;
    }
    const int64_t i = int64_t(frame) * m_blocksPerFrame + path;
    return i < int64_t(m_entries.size()) ? i : -1;
}

uint64_t BlockIndex::GetEntry(uint64_t blockNumber) const
{
    return blockNumber < m_entries.size() ? m_entries[blockNumber] : m_absentValue;
}

int32_t BlockIndex::GetFrameCapacity() const
{
    return m_blocksPerFrame > 0 ? int32_t(m_entries.size() / uint64_t(m_blocksPerFrame)) : 0;
}

uint64_t BlockIndex::GetOffset(int frame, int path) const
{
    // A block outside the table, negative numbers included, is past its end.
    const uint64_t i = uint64_t(BlockNumber(frame, path));
    const uint64_t size = m_entries.size();
    VEASSERT(i < size, "Out of index.");
    if (i >= size)
    {
        return m_absentValue;
    }
    const uint64_t offset = m_entries[i];
    if (offset == 0)
    {
        VE_LOG_ERROR(
            "Out of order block processing: tried to get offset of block at path %d, but it "
            "was zero.",
            path);
    }
    return offset;
}

void BlockIndex::SetOffset(int frame, int path, uint64_t offset)
{
    const uint64_t i = uint64_t(BlockNumber(frame, path));
    const uint64_t size = m_entries.size();
    VEASSERT(i < size, "Out of index.");
    if (i >= size)
    {
        return;
    }
    Print(LogLevel::Info, "Offset for block %d set to %llu.", int(i), (unsigned long long)offset);
    m_entries[i] = offset;
    ++m_changes;
}

void BlockIndex::Write(Qe::FileHandle file) const
{
    const int32_t capacity = int32_t(m_entries.size());
    QeSerialisation::WriteInt(file, capacity);
    QeSerialisation::WriteInt(file, m_blocksPerFrame);
    QeSerialisation::WriteInt(file, capacity);
    // One write for the table: a large index must not cost one call per entry.
    if (capacity > 0 && !file.Write(reinterpret_cast<const char*>(m_entries.data()),
                                    m_entries.size() * sizeof(uint64_t)))
    {
        QeSerialisation::ThrowIOError("WriteUInt64", 118);
    }
    QeSerialisation::WriteUInt64(file, m_indexOffset);
    QeSerialisation::WriteUInt(file, IO_INDEX_TABLE_DONE);
}

bool BlockIndex::Read(Qe::FileHandle file)
{
    int32_t capacity = 0;
    int32_t perFrame = 0;
    int32_t count = 0;
    QeSerialisation::ReadInt(file, capacity);
    QeSerialisation::ReadInt(file, perFrame);
    QeSerialisation::ReadInt(file, count);
    if (capacity < 1 || capacity >= kCapacityLimit || !std::has_single_bit(uint32_t(capacity)) ||
        count != capacity || perFrame < 1)
    {
        return false;
    }
    // Nothing is allocated for a table that the file cannot hold.
    const uint64_t position = file.Tell();
    const uint64_t size = file.GetSize();
    const uint64_t tableBytes = uint64_t(count) * sizeof(uint64_t) + 12;
    if (position > size || size - position < tableBytes)
    {
        return false;
    }
    std::vector<uint64_t> entries(static_cast<size_t>(count));
    if (!file.Read(reinterpret_cast<char*>(entries.data()), entries.size() * sizeof(uint64_t)))
    {
        QeSerialisation::ThrowIOError("ReadUInt64", 231);
    }
    uint64_t indexOffset = 0;
    uint32_t trailer = 0;
    QeSerialisation::ReadUInt64(file, indexOffset);
    QeSerialisation::ReadUInt(file, trailer);
    if (trailer != IO_INDEX_TABLE_DONE)
    {
        return false;
    }
    m_blocksPerFrame = perFrame;
    m_entries = std::move(entries);
    m_indexOffset = indexOffset;
    m_trailer = trailer;
    ++m_changes;
    return true;
}
} // namespace ProjectIO
