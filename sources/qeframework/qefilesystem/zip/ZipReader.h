#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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

    // Takes an entry's bytes a piece at a time; a failure stops the reading with its reason.
    using Sink = std::function<Ve::Status(const void* bytes, size_t length)>;
    // Hands the entry's bytes to sink in pieces of at most k_pieceBytes, so that an entry
    // of any size costs little memory (scrambled and LZ4 entries, which the engine's own
    // archives use, are decoded whole first). Exactly the size the directory records comes
    // out, or the reading fails: an entry that inflates to more or less is damaged.
    Ve::Status ReadEntry(int index, const Sink& sink) const;
    static constexpr size_t k_pieceBytes = size_t(1) << 20;

    // The size the directory records for a file entry, 0 for no such entry; and the sum
    // over all file entries, what unpacking the whole archive writes.
    uint64_t GetUnpackedSize(int index) const;
    uint64_t GetUnpackedSize() const;
    // Refuses, with the reason, an archive that unpacks to more than maxBytes, or to more
    // than maxRatio times its own size once past floorBytes (a small archive of text may
    // shrink well; a large one that does is a decompression bomb).
    Ve::Status CheckUnpackedSize(uint64_t maxBytes, uint64_t maxRatio, uint64_t floorBytes) const;

    // The archive's own path.
    const std::filesystem::path& GetFilePath() const { return m_archive.GetPath(); }

    // Writes every file of the tree below folder, creating folders as needed, each entry
    // streamed to its file. Names that would leave the folder ("..", a drive, an absolute
    // path) are skipped with an error.
    void UnzipTo(const std::filesystem::path& folder) const;
    // What to do with a file already in the folder: replace it, or leave it alone (its
    // owner did not ask for it to change).
    enum class Existing
    {
        Replace,
        Keep
    };
    // What UnzipTo did with the archive's files, by their '/'-joined paths in the archive.
    struct UnzipReport
    {
        std::vector<std::string> written;   // new files, or replaced ones
        std::vector<std::string> unchanged; // kept, already holding the entry's bytes
        std::vector<std::string> kept;      // kept, holding other bytes
        std::vector<std::string> failed;    // refused names, entries not read or written
    };
    UnzipReport UnzipTo(const std::filesystem::path& folder, Existing existing) const;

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
    // Whether the entry's recorded sizes fit the archive and the method's ratio.
    bool Plausible(const Entry& entry) const;
    Ve::Status InflatePieces(const Entry& entry, const Sink& sink) const;
    void UnzipDirectory(const Directory& directory, const std::filesystem::path& folder,
                        const std::string& inArchive, Existing existing, UnzipReport& report) const;
    // Whether the file holds exactly the entry's bytes.
    bool HoldsEntry(const std::filesystem::path& file, int index) const;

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
