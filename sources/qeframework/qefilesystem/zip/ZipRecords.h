#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>

// The fixed-size records of a ZIP archive as the writer hands them on, from the
// field after the ones it writes itself; each field little-endian at its width, in
// the order of the ZIP format (APPNOTE), nothing between them.
namespace Qe
{
// The local file header from its general purpose bit flag on (24 bytes).
struct LocalFileHeaderRest
{
    uint16_t generalPurposeBitFlag = 0;
    uint16_t compressionMethod = 0;
    uint16_t lastModFileTime = 0;
    uint16_t lastModFileDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t fileNameLength = 0;
    uint16_t extraFieldLength = 0;
};

// The central directory file header from its compressed size on (26 bytes).
struct CentralFileHeaderRest
{
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t fileNameLength = 0;
    uint16_t extraFieldLength = 0;
    uint16_t fileCommentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalFileAttributes = 0;
    uint32_t externalFileAttributes = 0;
    uint32_t localHeaderOffset = 0;
};

// The ZIP64 end of central directory record after its signature (52 bytes).
struct Zip64EndOfCentralDirectoryRest
{
    uint64_t recordSize = 44;
    uint16_t versionMadeBy = 0;
    uint16_t versionNeededToExtract = 0;
    uint32_t diskNumber = 0;
    uint32_t centralDirectoryStartDisk = 0;
    uint64_t entriesOnThisDisk = 0;
    uint64_t totalEntries = 0;
    uint64_t centralDirectorySize = 0;
    uint64_t centralDirectoryOffset = 0;
};

// Writes the record's fields one write each at the file's position; false at the
// first field the file refuses (the later ones are not attempted, nothing written is
// taken back). Logs nothing, throws nothing.
VE_API bool WriteRecordFields(const LocalFileHeaderRest& record, FileHandle& file);
VE_API bool WriteRecordFields(const CentralFileHeaderRest& record, FileHandle& file);
VE_API bool WriteRecordFields(const Zip64EndOfCentralDirectoryRest& record, FileHandle& file);
} // namespace Qe
