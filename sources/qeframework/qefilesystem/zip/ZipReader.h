#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Qe
{
// Reads a ZIP archive (with the ZIP64 extensions) through a FileHandle: the
// central directory is read once, in the constructor, into a folder tree, and
// entries come out as MemoryFiles holding their decompressed bytes. Methods: 0
// stored, 8 raw deflate, 30 one LZ4 block; entries whose flag bit 0 is set have
// their name and data scrambled with the archive's password (Qe::Scramble).
//
// Entry names are stored in code page 437 and kept in the tree as Latin-1; every
// lookup sends the requested name through the same two maps, so a name is found
// under the spelling ZipWriter was given. A file is placed in the tree only when
// its folder's entry came before it; otherwise it is reachable by index alone. Nothing throws: a
// malformed archive leaves IsValid false, and an entry that cannot be produced gives an empty
// handle, each with a logged error.
//
// After construction any number of threads may look up and open entries at once:
// the tree is only read, and reading an entry's bytes from the archive is
// serialised by the reader's own mutex. The archive's file stays open while the
// reader lives; entries handed out outlive it.
class VE_API ZipReader
{
public:
    struct Directory
    {
        std::map<std::string, Directory> m_subdirectories;
        // Name to entry index; a later entry of the same name takes it over.
        std::map<std::string, int> m_files;
    };

    // Reads the archive's directory; password may be empty.
    explicit ZipReader(FileHandle archive, const char* password = "");
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool IsValid() const { return m_valid; }

    bool FileExists(const std::filesystem::path& path) const;
    bool DirExists(const std::filesystem::path& path) const;
    // The folder at path, or null; the empty path, "." and "./" give the root, and
    // a trailing separator names the folder itself.
    const Directory* GetDirectory(const std::filesystem::path& path) const;

    // An empty handle when there is no such file or it cannot be decompressed.
    FileHandle OpenFile(const std::filesystem::path& path) const;
    FileHandle OpenFile(const char* path) const;
    // Entries are numbered in central-directory order, files only.
    FileHandle OpenFile(int index) const;

    // The archive's own path.
    const std::filesystem::path& GetFilePath() const { return m_archive.GetPath(); }

    // Writes every file of the tree below folder, creating folders as needed. Names
    // that would leave the folder ("..", a drive, an absolute path) are skipped
    // with an error.
    void UnzipTo(const std::filesystem::path& folder) const;

private:
    struct Entry
    {
        std::string name; // Latin-1, with its folder path
        uint64_t dataOffset = 0;
        uint64_t uncompressedSize = 0;
        uint64_t compressedSize = 0;
        uint32_t crc = 0;
        uint16_t extraLength = 0;
        uint16_t nameLength = 0;
        uint16_t date = 0;
        uint16_t time = 0;
        uint16_t method = 0;
        uint16_t flags = 0;
        uint16_t version = 0;
    };
    struct CentralRecord;

    void ReadDirectory();
    void ReadLocalHeader(const CentralRecord& central);
    // Same as GetDirectory, for names already in the tree's form.
    const Directory* FindDirectory(const std::string& path) const;
    Directory* FindDirectory(const std::string& path);
    // The file's index, or -1.
    int FindFile(const std::filesystem::path& path) const;
    bool ReadAt(uint64_t offset, void* destination, size_t length) const;
    FileHandle Decode(const Entry& entry) const;
    void UnzipDirectory(const Directory& directory, const std::filesystem::path& folder,
                        const std::string& inArchive) const;

    Directory m_root;
    std::vector<Entry> m_entries;
    FileHandle m_archive;
    uint64_t m_archiveSize = 0;
    std::string m_password;
    mutable std::mutex m_mutex;
    bool m_valid = false;
};

using ZipReaderPtr = std::shared_ptr<ZipReader>;
} // namespace Qe
