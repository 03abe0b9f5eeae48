#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "statesync/SectionedBuffer.h"
#include "statesync/WorldState.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The entries through which world-state bytes from peers and files come in. Each checks
// the whole input (every length, offset and section encoding) before it changes anything:
// damaged input is refused with a reason and the target is left as it was. Nothing throws.
namespace StateSync
{
// A world-state record (as WriteWorldState writes it) at the start of data. On success
// the target becomes an independent copy of it (its audio block zero) and consumed, when
// given, receives the record's length.
VE_API Ve::Status DecodeWorldStateRecord(const void* data, size_t size, WorldState& target,
                                         size_t* consumed = nullptr);

// A serialised section buffer filling data exactly.
VE_API Ve::Status DecodeSectionedBuffer(const void* data, size_t size, SectionedBuffer& target);

// The encoding of section `index`'s kind at the start of data (a message body, say);
// consumed receives its length.
VE_API Ve::Status CheckSectionEncoding(int index, const void* data, size_t size,
                                       size_t* consumed = nullptr);

// The serialised form of a section buffer: the second half of every snapshot.
VE_API std::vector<uint8_t> SerialiseSections(const SectionedBuffer& buffer);

// The two patches a snapshot travels as: over the field block and over the serialised
// sections, each from base to current.
struct VE_API SnapshotDelta
{
    std::vector<uint8_t> fields;
    std::vector<uint8_t> sections;
};
VE_API Ve::Result<SnapshotDelta> MakeSnapshotDelta(const WorldState& base,
                                                   const WorldState& current);

// Applies the two patches to base. The patched field block must be 8,210 bytes and the
// patched sections a sound section buffer, or the delta was made for another base and is
// refused. On success target is reset and holds the patched fields and sections and base's
// supplemental image.
VE_API Ve::Status ApplySnapshotDelta(const WorldState& base, const void* fieldPatch,
                                     size_t fieldPatchSize, const void* sectionPatch,
                                     size_t sectionPatchSize, WorldState& target);
} // namespace StateSync
