#pragma once
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Platform
{
class PositionalFile;
}

namespace ProjectIO
{
// One block record of a container or mask file, read in two steps:
//
//   BlockRecord record;
//   file.Seek(offset);
//   if (record.ReadHeader(file) && record.ReadBody(file)) { use record.body; }
//
// or, with no shared position (many threads may read one file at once):
//
//   if (record.ReadHeaderAt(file, offset) && record.ReadBodyAt(file, offset)) { ... }
//
// Layout: "fvgu", int32 body size (1 .. 2^30), int32 frame, int32 block, int32 kind,
// the body, "ixhF".
struct BlockRecord
{
    // Records are written in calls of at most this size (a body's ranges and the record's
    // header and end marker gathered into them): for one write of tens of MB the kernel
    // looks for large runs of free pages to cache it in, and on a busy machine compacts
    // memory to find them, which costs more than the copy (such bodies were written 2-5
    // times slower). Pieces of 1 MB were as fast as one write on an idle machine, and a
    // conversion wrote its bodies a fifth faster in them than in pieces of 256 kB; in
    // pieces of 2 MB, one thread writing 660 MB was at times 2-4 times slower.
    static constexpr uint64_t WritePieceBytes = uint64_t(1) << 20;

    std::shared_ptr<uint8_t[]> body;
    int32_t bodySize = 0;
    int32_t frame = 0;
    int32_t block = 0;
    int32_t kind = 0;

    // The marker and the four fields at the file's position. False, with an error
    // logged, for a wrong marker or a body size outside 1 .. 2^30; a short read of
    // the four fields throws the QeSerialisation ReadInt error.
    bool ReadHeader(Qe::FileHandle file);

    // The body and the end marker. False for a short read, a body longer than what
    // is left of the file (nothing is allocated then) or a wrong end marker.
    bool ReadBody(Qe::FileHandle file);

    // The same two steps for the record that begins at `offset`. A short read of the
    // header is reported like a wrong marker.
    bool ReadHeaderAt(const Platform::PositionalFile& file, uint64_t offset);
    bool ReadBodyAt(const Platform::PositionalFile& file, uint64_t offset);
    // ReadBodyAt into the caller's bodySize + 4 bytes at `destination` (the body, then the
    // end marker) instead of `body`.
    bool ReadBodyAt(const Platform::PositionalFile& file, uint64_t offset, uint8_t* destination);

    // Writes marker, fields, body and end marker at the file's position. False when
    // a write fails.
    static bool Write(Qe::FileHandle& file, int32_t frame, int32_t block, int32_t kind,
                      const void* body, int32_t bodySize);
    // The same at `offset`, without a shared position: records may be written at once
    // from several threads, each at its own offset.
    static bool WriteAt(const Platform::PositionalFile& file, uint64_t offset, int32_t frame,
                        int32_t block, int32_t kind, const void* body, int32_t bodySize);
    // The same with the body gathered from `parts`, bodySize bytes together.
    static bool WriteAt(const Platform::PositionalFile& file, uint64_t offset, int32_t frame,
                        int32_t block, int32_t kind,
                        const std::vector<std::pair<const char*, size_t>>& parts, int32_t bodySize);

    // Bytes of a body gathered from `parts`, one after another from `offset`, as the other
    // writes write a body: for a body written in steps, framed by WriteFrameAt.
    static bool WriteBodyAt(const Platform::PositionalFile& file, uint64_t offset,
                            const std::vector<std::pair<const char*, size_t>>& parts);

    // The marker and fields before a body of bodySize bytes that is written (or being
    // written) at offset + IO_RECORD_HEADER_SIZE by other means, and the end marker after it.
    static bool WriteFrameAt(const Platform::PositionalFile& file, uint64_t offset, int32_t frame,
                             int32_t block, int32_t kind, int32_t bodySize);

private:
    // The body size read is within 1 .. 2^30; logs an error naming `position` if not.
    bool CheckBodySize(uint64_t position) const;
};
} // namespace ProjectIO
