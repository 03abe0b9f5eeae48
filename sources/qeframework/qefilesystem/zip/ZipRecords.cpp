#include "qeframework/qefilesystem/zip/ZipRecords.h"

#include "qeframework/qefilesystem/file/IFile.h"

#include <initializer_list>

namespace Qe
{
namespace
{
struct Field
{
    uint64_t value;
    int width;
};

bool WriteFields(FileHandle& file, std::initializer_list<Field> fields)
{
    const IFilePtr& target = file.GetFile();
    if (!target)
        return false;
    for (const Field& field : fields)
    {
        char bytes[8];
        uint64_t v = field.value;
        for (int i = 0; i < field.width; ++i, v >>= 8)
            bytes[i] = static_cast<char>(v & 0xFF);
        if (!target->Write(bytes, size_t(field.width)))
            return false;
    }
    return true;
}
} // namespace

bool WriteRecordFields(const LocalFileHeaderRest& r, FileHandle& file)
{
    return WriteFields(file, {{r.generalPurposeBitFlag, 2},
                              {r.compressionMethod, 2},
                              {r.lastModFileTime, 2},
                              {r.lastModFileDate, 2},
                              {r.crc32, 4},
                              {r.compressedSize, 4},
                              {r.uncompressedSize, 4},
                              {r.fileNameLength, 2},
                              {r.extraFieldLength, 2}});
}

bool WriteRecordFields(const CentralFileHeaderRest& r, FileHandle& file)
{
    return WriteFields(file, {{r.compressedSize, 4},
                              {r.uncompressedSize, 4},
                              {r.fileNameLength, 2},
                              {r.extraFieldLength, 2},
                              {r.fileCommentLength, 2},
                              {r.diskNumberStart, 2},
                              {r.internalFileAttributes, 2},
                              {r.externalFileAttributes, 4},
                              {r.localHeaderOffset, 4}});
}

bool WriteRecordFields(const Zip64EndOfCentralDirectoryRest& r, FileHandle& file)
{
    return WriteFields(file, {{r.recordSize, 8},
                              {r.versionMadeBy, 2},
                              {r.versionNeededToExtract, 2},
                              {r.diskNumber, 4},
                              {r.centralDirectoryStartDisk, 4},
                              {r.entriesOnThisDisk, 8},
                              {r.totalEntries, 8},
                              {r.centralDirectorySize, 8},
                              {r.centralDirectoryOffset, 8}});
}
} // namespace Qe
