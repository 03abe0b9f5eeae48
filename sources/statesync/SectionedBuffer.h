#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <array>
#include <cstdint>
#include <functional>

namespace StateSync
{
// The 31 variable-size values of the world state, kept encoded one after another in one
// growable memory stream, with the offset where each starts. Setting a value moves the
// sections behind it; the stream is never shortened, so bytes past the last section may
// be stale and travel along. Holding the state as bytes lets a snapshot be a copy and two
// snapshots be diffed byte for byte. The typed access is WorldStateFields.
//
// Copy construction copies the bytes (the two are independent); copy assignment shares
// the stream with the source, as the world state's copies share it.
class VE_API SectionedBuffer
{
public:
    static constexpr int k_sectionCount = 31;
    using Offsets = std::array<uint64_t, k_sectionCount>;

    // The default of every section (empty strings and lists, 32 empty strings per slot
    // list, an empty raster, 32 zero drawing nodes): 2,516 bytes.
    SectionedBuffer();
    SectionedBuffer(const SectionedBuffer& other);
    SectionedBuffer& operator=(const SectionedBuffer& other) = default;

    // Replaces section `index` by `size` bytes that `write` produces at the stream's
    // position (the section's start). False, and nothing changed, for an index outside
    // 0-30 or a stream that cannot grow; the caller must write exactly `size` bytes.
    bool SetSection(int index, uint64_t size, const std::function<void(Qe::FileHandle&)>& write);
    // Seeks the stream to section `index` and returns true, or returns false when the
    // section holds nothing (a record with fewer sections lacked it) or index is outside.
    bool SeekSection(int index) const;
    // Where section `index` ends: the next start beyond its own, or the stream's end.
    uint64_t SectionEnd(int index) const;

    const Offsets& GetOffsets() const { return m_offsets; }
    const Qe::FileHandle& GetStream() const { return m_stream; }
    uint64_t GetStreamSize() const { return m_stream.GetSize(); }
    // Adopts a serialised buffer's offsets and bytes (the reader checked them).
    void Assign(const Offsets& offsets, const char* bytes, uint64_t size);

private:
    Offsets m_offsets{};
    Qe::FileHandle m_stream;
};
} // namespace StateSync
