#pragma once
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <vector>

namespace ProjectIO
{
// The block index of a container or mask file: one uint64 record offset per block
// of every frame, block number = frame * blocks per frame + path. An absent block
// holds the index's absent value (INT64_MAX in containers, 0 in mask files).
//
// Written form, which ends the file: int32 capacity C, int32 blocks per frame B,
// int32 entry count N (= C), N uint64 entries, uint64 index offset (where this
// index begins, the next free record offset), uint32 "INDX".
//
// The index has no lock of its own: its owner guards it (the project's index mutex).
class BlockIndex
{
public:
    static constexpr uint64_t kAbsentInContainer = 0x7FFFFFFFFFFFFFFFull;
    static constexpr uint64_t kAbsentInMaskFile = 0;
    // Capacities from here on are refused.
    static constexpr int64_t kCapacityLimit = int64_t(1) << 30;

    explicit BlockIndex(uint64_t absentValue = kAbsentInContainer);

    // (K^(h+1) - 1) / (K - 1): the nodes of one frame of a K-ary tree of height h;
    // 0 for an arity below 2 or a negative height, -1 when it does not fit 31 bits.
    static int64_t BlocksPerFrame(int treeK, int pyramidHeight);

    // A fresh table for frames of a K-ary tree of the given height, every entry
    // absent. False (and the table unchanged) when the size is refused.
    bool Init(int treeK, int frames, int pyramidHeight);

    // Makes room for `frames` frames: nothing when the capacity already suffices;
    // otherwise the capacity becomes the smallest power of two not below
    // frames * blocks per frame and the new entries are absent. A capacity of 2^30
    // or more raises "Something went wrong, index is too big." and changes nothing.
    bool Grow(int branching, int frames, int pyramidHeight);

    // The stored offset of (frame, path); raises "Out of index." and gives the absent
    // value for a block outside the table, and reports a stored 0 as out of order.
    uint64_t GetOffset(int frame, int path) const;
    // Stores the offset of (frame, path); raises "Out of index." for a block outside
    // the table and stores nothing then.
    void SetOffset(int frame, int path, uint64_t offset);

    // The entry of a block number, or the absent value outside the table. Quiet.
    uint64_t GetEntry(uint64_t blockNumber) const;
    // Block number of (frame, path), or -1 outside the table. Quiet.
    int64_t BlockNumber(int frame, int path) const;

    int32_t GetBlocksPerFrame() const { return m_blocksPerFrame; }
    int32_t GetCapacity() const { return int32_t(m_entries.size()); }
    uint64_t GetAbsentValue() const { return m_absentValue; }
    // Frames the table has room for.
    int32_t GetFrameCapacity() const;
    const std::vector<uint64_t>& GetEntries() const { return m_entries; }

    // Where the index begins in its file (the next free record offset).
    uint64_t GetIndexOffset() const { return m_indexOffset; }
    void SetIndexOffset(uint64_t offset) { m_indexOffset = offset; }
    uint32_t GetTrailer() const { return m_trailer; }

    // Bytes of the written form.
    uint64_t GetByteSize() const { return 24 + 8 * uint64_t(m_entries.size()); }

    // Grows with every change of the table; lets the owner see unsaved changes.
    uint64_t GetChangeCount() const { return m_changes; }

    // The written form at the file's current position. I/O failures throw as the
    // QeSerialisation writes do.
    void Write(Qe::FileHandle file) const;

    // Reads the written form at the file's current position. False, with the index
    // unchanged, for a layout that cannot be an index (a capacity that is not a
    // power of two below 2^30, an entry count other than the capacity, an index
    // longer than what is left of the file, a missing "INDX"); short reads throw as
    // the QeSerialisation reads do.
    bool Read(Qe::FileHandle file);

private:
    uint64_t m_absentValue;
    int32_t m_blocksPerFrame = 0;
    std::vector<uint64_t> m_entries;
    uint64_t m_indexOffset = 0;
    uint32_t m_trailer = 0;
    uint64_t m_changes = 0;
};
} // namespace ProjectIO
