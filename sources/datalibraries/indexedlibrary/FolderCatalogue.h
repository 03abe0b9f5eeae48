#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/indexedlibrary/PathList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The index map of a folder catalogue (the narration and the supplemental libraries) with
// the steps that keep it and the folder on disk in step: loading, scanning, saving, moving an
// entry within or between folders, removing and renaming entries on disk.
//
// The steps are ordered so that a crash at any point leaves a catalogue that the next load
// makes whole again: a removal is saved before the disk changes (a crash leaves a file that
// is not listed, never an entry without a file), and a rename is saved holding both names
// while the disk changes. A load drops entries whose file is gone, adopts files and folders
// that the catalogue does not hold with indices of their own after those of their folder,
// numbers the folders it changed 0, 1, 2, ... in their order, and removes the temporaries
// that writers which have ended left behind.
//
//   FolderCatalogue catalogue("narration", "narrationLibrary.json", accepts);
//   catalogue.CreateIfMissing([](const std::filesystem::path& path, bool folder) {});
//   if (Ve::Status loaded = catalogue.Load(); !loaded) ...
//   catalogue.UpdateIndex(0, 3, "narration/Tour.ven");
//   catalogue.Save();
class VE_API FolderCatalogue
{
public:
    // Whether the catalogue holds the entry `name` of the absolute folder (temporaries of
    // durable writes are never held, whatever this says).
    using Filter =
        std::function<bool(const std::filesystem::path& absoluteFolder, const std::string& name)>;
    // What a scan or a repair found: a library path and whether it is a folder.
    using Found = std::function<void(const std::filesystem::path& path, bool isFolder)>;

    struct Entries
    {
        PathList folders;
        PathList files;
    };
    // The library paths a rename moved, old and new.
    struct Moves
    {
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> folders;
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files;
    };

    FolderCatalogue(std::string topFolder, std::string libraryFile, Filter filter);
    FolderCatalogue(const FolderCatalogue&) = delete;
    FolderCatalogue& operator=(const FolderCatalogue&) = delete;

    LibraryIndexFile::IndexMap& Indices() { return m_indices; }
    const LibraryIndexFile::IndexMap& Indices() const { return m_indices; }
    const std::string& TopFolder() const { return m_top; }

    // The catalogued names of an absolute folder, in the file system's order or newest first.
    std::vector<std::string> Names(const std::filesystem::path& absoluteFolder,
                                   bool newestFirst = false) const;
    int32_t EntriesOf(const std::filesystem::path& libraryFolder) const;
    // The library paths of the other catalogued entries of path's folder.
    std::vector<std::filesystem::path> SiblingsOf(const std::filesystem::path& path) const;
    // Every folder and file below an absolute folder (not the folder itself), depth first.
    void Collect(const std::filesystem::path& absoluteFolder, PathList& folders, PathList& files,
                 bool newestFirst = false) const;
    // True when a file or folder is on disk at the library path.
    static bool OnDisk(const std::filesystem::path& libraryPath);

    // When the library file is missing: indexes the folder by listing position (found hears
    // of every entry, depth first) and saves. True when it did.
    bool CreateIfMissing(const Found& found);
    // Loads the library file and repairs the catalogue against the disk (see above). When
    // the file does not load the map is empty, the reason is returned, and the file is set
    // aside before the next save writes over it.
    Ve::Status Load();
    // False, with the reason logged, when the file could not be written.
    bool Save();

    // The index arithmetic of the editing operations; neither saves.
    void UpdateIndex(int32_t newIndex, int32_t oldIndex, const std::filesystem::path& path);
    // After an entry moved from one path to another: closes its gap in the old folder and
    // opens one at newIndex in the new. An entry not yet under its new path brings the old
    // path's index; without either it is taken to have been last.
    void MoveFilePath(const std::filesystem::path& from, const std::filesystem::path& to,
                      int32_t newIndex);
    // The two above for paths a caller hands the library: false, with nothing changed, when
    // a path leaves the top folder (logged) or the indices are equal; neither saves.
    bool UpdateGivenIndex(int32_t newIndex, int32_t oldIndex, const std::filesystem::path& path);
    bool MoveGivenPath(const std::filesystem::path& from, const std::filesystem::path& to,
                       int32_t newIndex);
    // Removes the entry (its folder closes the gap) and everything below it from the map,
    // saves, then deletes it on disk. The entries removed below it.
    Entries Remove(const std::filesystem::path& path);
    // Renames a file or folder with everything below it on disk and in the map and saves;
    // nothing when the new name is taken or the disk refuses (logged; nothing changed).
    std::optional<Moves> Rename(const std::filesystem::path& from, const std::filesystem::path& to);

private:
    // Drops entries without a file, adopts what the map does not hold, removes the
    // temporaries of ended writers.
    void Repair();

    std::string m_top;
    std::string m_file;
    Filter m_filter;
    LibraryIndexFile::IndexMap m_indices;
    // The library file did not load: it is set aside before anything is saved over it.
    bool m_loadFailed = false;
    // Serialises the library file's reads and writes.
    std::mutex m_mutex;
};
