#pragma once
#include "common/Result.h"
#include "projectfileio/BlockIndex.h"

#include <cstdint>
#include <filesystem>
#include <glm/vec3.hpp>
#include <string>

namespace ProjectIO
{
// The mask editor's side of a mask file (.vek, docs/project-storage.md): creating it,
// opening it with recovery from the index backup, writing block records and committing
// the index. The file is an append-only log: a block saved again gets a new record, the
// index is written after every record it names, and the backup "<stem>.mib" (uint64
// index offset, uint64 file size, the index) is replaced beside-and-renamed once the
// file is on disk. So at every moment either the file's own index or the backup's
// describes a complete, readable mask: a process killed while saving reopens with the
// last committed mask or the one it was saving, never a broken one.
//
// Every operation opens the file itself; the owner serialises them.
class MaskOctreeFile
{
public:
    // The mask file's header record: block size (each axis a multiple of 4), frames and
    // pyramid height; channels 1 and type UINT16 are implied.
    struct Header
    {
        glm::ivec3 blockSize{0};
        int32_t frameCount = 0;
        int32_t pyramidHeight = 0;
    };

    enum class Opened
    {
        Missing,   // no regular file at the path
        Intact,    // the file's own index; the backup now matches it
        Recovered, // the file was cut back to the backup and the backup's index written
        Broken     // neither the file nor a backup holds a usable index
    };

    // Folder, stem and ".mib".
    static std::filesystem::path BackupPath(const std::filesystem::path& maskFile);
    // Bytes of one record body of a block of that size: rows of 2 x width bytes, padded
    // to 4, times height times depth.
    static uint64_t BodySize(const glm::ivec3& blockSize);
    // Bytes of one record (header, body, end marker).
    static uint64_t RecordSize(const glm::ivec3& blockSize) { return BodySize(blockSize) + 24; }

    // A new file holding the header and the index (whose offset becomes 36), replacing
    // any file there as a whole; then the backup.
    static Ve::Status Create(const std::filesystem::path& path, const Header& header,
                             BlockIndex& index);

    // Reads header and index; a file whose trailer or index is damaged (an interrupted
    // save) is cut back to the backup's size and gets the backup's index. The backup is
    // refreshed from a usable file. `error` receives the reason of a failure.
    static Opened Open(const std::filesystem::path& path, Header& header, BlockIndex& index,
                       std::string& error);

    // The body of the record at `offset`, checked: markers, body size, frame, block, kind.
    // The failure names the part that failed ("header" or "body").
    static Ve::Status ReadBody(const std::filesystem::path& path, uint64_t offset, int32_t frame,
                               int32_t block, void* body, uint64_t bodySize);

    // A record (header, body, end marker) at `offset`.
    static Ve::Status WriteRecord(const std::filesystem::path& path, uint64_t offset, int32_t frame,
                                  int32_t block, const void* body, uint64_t bodySize);

    // Makes the records on disk, then writes the index at its offset as the file's end
    // and, once that is on disk, replaces the backup.
    static Ve::Status Commit(const std::filesystem::path& path, const BlockIndex& index);
};
} // namespace ProjectIO
