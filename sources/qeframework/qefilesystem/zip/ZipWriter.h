#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Qe
{
// Writes a ZIP archive in one pass: each entry's local header, name and data go
// out as it is added, and the central directory with the ZIP64 end records is
// written by the destructor (there is no separate finishing call). Every file
// entry carries ZIP64 sizes and zero timestamps, which is the layout ZipReader
// reads. Methods: 0 stored, 8 raw deflate at level 9, 30 one LZ4 block at high
// compression level 9. Entries added with scramble have their name and data
// scrambled with the archive's password (Qe::Scramble).
//
// A folder entry must come before the entries inside it for ZipReader to place
// them. Offsets count from the start of the file, so the archive may start at
// any position of the handle. Write failures are not reported; the archive is
// then incomplete. A writer belongs to one thread at a time.
class VE_API ZipWriter
{
public:
    // archive: opened for writing; password may be empty.
    explicit ZipWriter(FileHandle archive, const char* password = "");
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // name carries its trailing '/'.
    void AddDirectory(const char* name, bool scramble = false);

    // Reads data from its current position for GetSize bytes. method is 0, 8 or
    // 30; names are Latin-1 text, 1 to 1023 bytes.
    void AddFile(const char* name, FileHandle data, int method, bool scramble = false);
    void AddFile(const std::string& name, FileHandle data, int method, bool scramble = false);
    void AddFile(const std::filesystem::path& name, FileHandle data, int method,
                 bool scramble = false);

private:
    struct CentralEntry
    {
        uint16_t flags = 0;
        uint16_t method = 0;
        uint32_t crc = 0;
        bool isFolder = false;
        std::string storedName; // converted and, when flagged, scrambled
        uint64_t uncompressedSize = 0;
        uint64_t compressedSize = 0;
        uint64_t localOffset = 0;
    };

    // The name in code page 437, or "" (with an error) when it cannot be stored.
    std::string ConvertName(const char* name) const;
    void WriteCentralDirectory();

    FileHandle m_archive;
    std::string m_password;
    std::vector<CentralEntry> m_entries;
    uint64_t m_offset = 0;
    uint64_t m_centralSize = 0;
};
} // namespace Qe
