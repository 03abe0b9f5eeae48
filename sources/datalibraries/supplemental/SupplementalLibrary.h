#pragma once
#include "common/VeApi.h"
#include "datalibraries/indexedlibrary/FolderCatalogue.h"
#include "datalibraries/indexedlibrary/PathList.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The catalogue of the files a presenter shows beside a volume: PNG images, capture cards
// (".vex"), MP4 videos and the folders that group them into slide shows, all below the
// folder "supplemental" of the ProgramData root. Every file and folder has an index, its
// place in its folder's order, which is the order the slides of that folder are shown in;
// the index map lives in "supplementalLibrary.json" (a JSON array of {"index", "path"},
// null when empty). One folder is the active directory (the setting
// "activeSupplementalDirectory"); the files below it, each folder's entries by ascending
// index, depth first, are the active file list the room shows and steps through.
//
// A path's format is told by its name alone (a folder has no extension), on load, on a
// scan and on import alike; a folder whose name has an extension, or a file without one,
// is left out with a log line. Library paths are written with '/' and read with either
// separator; one that would leave "supplemental" is refused. Saves are durable; a library
// file that does not load is kept, the library opens empty and the file is set aside as
// "supplementalLibrary.json.damaged" before the first change is saved. Every load drops
// entries whose file is gone, lists the files and folders on disk that the catalogue misses
// after the others of their folder, and removes the temporaries of writes a crash cut.
//
// Core owns one instance; the host and the frame update use it from one thread. The mutex
// guards the library file only.
//
//   SupplementalLibrary library;
//   library.ReloadLibrary();
//   library.AddFile("/home/me/slide.png", "Lecture/");
//   for (const std::filesystem::path& slide : library.GetActiveFilesList()) ...
class VE_API SupplementalLibrary
{
public:
    enum SupplementalFileFormat : int
    {
        Unknown = 0,
        Image = 1,
        Card = 2,
        Folder = 3,
        Video = 4,
    };

    // A record the host may use to hold one entry; the library keeps its index map.
    struct SupplementalFileEntry
    {
        std::filesystem::path path;
        int32_t index = 0;
    };

    using SupplementalFileMap = std::map<SupplementalFileFormat, PathList>;
    using IndexMap = std::map<std::filesystem::path, int32_t>;

    SupplementalLibrary();
    SupplementalLibrary(const SupplementalLibrary&) = delete;
    SupplementalLibrary& operator=(const SupplementalLibrary&) = delete;

    // Creates the library file from a scan when missing, loads it and applies the
    // configured active directory.
    void ReloadLibrary();

    // Makes directory (relative to "supplemental"; empty for the top folder) active,
    // rebuilds the active list, stores the setting and sets the dirty flag. A directory
    // outside the folder is refused (logged) and the top folder used.
    void SetActiveFilesList(const std::filesystem::path& directory);
    PathList GetActiveFilesList() const { return m_activeFiles; }
    std::filesystem::path GetActivePath() const { return m_activeDirectory; }
    SupplementalFileMap GetFiles() const { return m_files; }
    PathList GetFolders() const { return m_folders; }
    IndexMap GetIndexMap() const { return m_catalogue.Indices(); }
    // The stored index; a path without one gets index 0 (saved with the next save).
    int32_t GetIndexByPath(const std::filesystem::path& path);
    static SupplementalFileFormat GetFileFormat(const std::filesystem::path& path);
    // The first file of name's format whose last component is name ("" when none is).
    std::string GetPath(const std::string& name);
    // True when a file of name's format has name's stem.
    bool HasFile(const std::string& name);
    bool GetIsActiveDirectoryDirty() const { return m_isActiveDirectoryDirty; }
    void SetIsActiveDirectoryDirty(bool dirty) { m_isActiveDirectoryDirty = dirty; }

    // Copies a file from disk into "supplemental" as prefix + its name (a prefix ending in
    // a separator names a subfolder), last in the top folder. A PNG larger than 1080
    // pixels on a side is scaled down to 1080 on its longer side. False when refused or
    // not written.
    bool AddFile(const std::filesystem::path& file, const std::string& prefix);
    // Registers a file already below the root, last in the top folder.
    void AddPath(const std::filesystem::path& path);
    // Creates a folder given as an absolute path below "supplemental"; last in its parent.
    bool AddFolder(const std::filesystem::path& folder);
    void UpdateIndex(int32_t newIndex, int32_t oldIndex, const std::filesystem::path& path);
    // After an entry moved (it stands under to with its old index): closes its gap in the
    // old folder, opens one at newIndex in the new folder.
    void MoveFilePath(const std::filesystem::path& from, const std::filesystem::path& to,
                      int32_t newIndex);
    // Renames a file or a folder with everything below it; false when refused (outside the
    // folder, or onto an existing name).
    bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);
    void RemoveFile(const std::filesystem::path& path);

    // A folder as the archive destination + ".veSlides" (stored entries: the folders, the
    // files, then "indices.json" with their indices); a single file is copied to
    // destination as it is. False when nothing was written.
    bool ExportSlideShow(const std::filesystem::path& folder,
                         const std::filesystem::path& destination);
    // Unpacks an archive into "supplemental/<its name>" and registers its entries with the
    // archive's indices; the new folder first, then the entries. Empty when the file is not
    // an archive; entries whose names would leave the folder are skipped.
    PathList ImportSlideShow(const std::filesystem::path& archive);

private:
    bool SaveLibrary();
    void AppendActiveFiles(const std::filesystem::path& absoluteFolder, int depth);
    void CollectEntries(const std::filesystem::path& absoluteFolder, PathList& folders,
                        PathList& files) const;
    void File(const std::filesystem::path& path);
    void Refresh();
    int32_t EntriesOf(const std::filesystem::path& libraryFolder) const;
    std::vector<std::filesystem::path> SiblingsOf(const std::filesystem::path& path) const;

    SupplementalFileMap m_files;
    // The index map with the steps that keep it and the folder on disk in step.
    FolderCatalogue m_catalogue;
    PathList m_activeFiles;
    PathList m_folders;
    std::filesystem::path m_activeDirectory;
    bool m_isActiveDirectoryDirty = false;
};
