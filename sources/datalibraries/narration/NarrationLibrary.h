#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "datalibraries/indexedlibrary/FolderCatalogue.h"
#include "datalibraries/indexedlibrary/PathList.h"
#include "datalibraries/narration/NarrationFile.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CSharpCallback;

// The catalogue of the narrations (".ven") and learning modules (".vea") below the folder
// "narration" of the ProgramData root, grouped in folders. Every file and folder has an
// index: its place in the order of the folder that holds it, the order the host lists it
// in. The index map lives in "narrationLibrary.json" in the root, a JSON array of
// {"index", "path"} objects (null when empty).
//
// Library paths are relative to the root and begin with "narration"; they are written
// with '/' and read with either separator. A path that would leave the folder (absolute,
// "..", empty or control characters) is refused with a log line. An entry is a file when
// its extension is ".ven" or ".vea" in any case, a folder otherwise, on load and on a scan
// alike. Every save is a durable replace; a library file that does not load is kept as it
// is, the library opens empty, and the damaged file is set aside as
// "narrationLibrary.json.damaged" before the first change is saved over it.
//
// A crash never costs an acknowledged change: every load drops entries whose file is gone,
// lists the narrations and folders on disk that the catalogue misses after the others of
// their folder, and removes the temporaries of writes that a crash cut; new names are
// chosen free on disk as well as in the catalogue.
//
// Core owns one instance and reloads it at once; the host calls everything through the
// binding on the frame thread. The mutex guards the library file only.
//
//   NarrationLibrary library;
//   library.ReloadLibrary();
//   std::string name = "Tour";
//   std::filesystem::path saved = library.CreateNarrationFile(file, name);
class VE_API NarrationLibrary
{
public:
    NarrationLibrary();
    NarrationLibrary(const NarrationLibrary&) = delete;
    NarrationLibrary& operator=(const NarrationLibrary&) = delete;

    // Creates the library file from a scan of the folder when missing, then loads it; 0.
    int ReloadLibrary();

    PathList GetFiles() const { return m_files; }
    PathList GetFolders() const { return m_folders; }
    // Every file's last component without its extension, in list order.
    std::vector<std::string> GetFileNames() const;
    // The stored index; a path without one gets index 0 (saved with the next save).
    int32_t GetIndexByPath(const std::filesystem::path& path);
    // The first file whose last component is name; empty when none is.
    std::filesystem::path GetPathFromFilename(const std::string& name) const;
    bool HasFile(const std::string& name) const;
    // Byte-for-byte comparison with the files' last components.
    bool HasCollision(const std::string& name) const;
    // True when some file is not a readable narration of version 5 or more.
    bool DoOldFormatNarrationsExist() const;

    // One narration by library path: its format version (0 when unreadable), its preview
    // (empty when it has none or cannot be read) and a new preview (the file rewritten
    // durably in its own version; false when it cannot be read or written).
    static int GetNarrationFormatVersion(const std::filesystem::path& path);
    static Raster GetThumbnailImage(const std::filesystem::path& path);
    static bool SetThumbnailImage(const std::filesystem::path& path, const Raster& image);

    // Saves a new version-5 narration under a free name (name, name2, name3, ... across the
    // whole library), first in "narration"; name receives the name used. The string-saved
    // callback receives the path. Empty when the file could not be written.
    std::filesystem::path
    CreateNarrationFile(int32_t minBuildNumber, std::string& narrationName,
                        const Qe::FileHandle& recording, int32_t narrationDurationSeconds,
                        const std::vector<std::string>& projectNames,
                        const std::vector<std::string>& supplementaryFilePaths,
                        const Qe::FileHandle& preview, const Qe::FileHandle& audioTrack,
                        const std::map<double, NarrationFile::NarrationIndexEntry>& narrationIndex,
                        const std::map<double, Raster>& seekThumbnails);
    // Saves the file unchanged under a free name.
    std::filesystem::path CreateNarrationFile(const NarrationFile& file, std::string narrationName);
    // Rewrites the library's narration of that name durably; it keeps its place. False when
    // no file has the name or the file could not be written (the old one then stays).
    bool UpdateNarrationFile(const NarrationFile& file, const std::string& narrationName);
    // Registers a file already written into "narration", last in that folder.
    void AddLearningModuleFile(const std::filesystem::path& path);
    // Creates a folder given as an absolute path below "narration" and registers it last
    // in its parent. False for a path outside the folder.
    bool CreateFolder(const std::filesystem::path& path);
    // Copies source into "narration" as prefix + its name and registers it last.
    bool ImportFile(const std::filesystem::path& source, const std::string& prefix);
    // Copies the library file at from to the path to, used as given.
    bool ExportNarration(const std::filesystem::path& from, const std::filesystem::path& to);
    // Moves the entry at oldIndex of path's folder to newIndex, shifting those between.
    void UpdateIndex(int32_t newIndex, int32_t oldIndex, const std::filesystem::path& path);
    // After an entry moved from one path to another: closes its gap in the old folder and
    // opens one at newIndex in the new folder.
    void MoveFilePath(const std::filesystem::path& from, const std::filesystem::path& to,
                      int32_t newIndex);
    // Removes a file or a folder with its contents from disk and library; false when the
    // path has no index.
    bool RemoveFile(const std::filesystem::path& path);
    // Renames a file or folder on disk and in the library; 0, or -1 when refused.
    int RenameFile(const std::filesystem::path& oldPath, const std::filesystem::path& newPath);

    void SetNarrationSavedCallback(CSharpCallback* callback) { m_savedCallback = callback; }
    void SetNarrationStrSavedCallback(CSharpCallback* callback) { m_strSavedCallback = callback; }
    void SetNarrationVRDeleteCallback(CSharpCallback* callback) { m_vrDeleteCallback = callback; }
    // Tells the host, through the VR-delete callback, that a narration was removed in VR.
    void NarrationDeletedFromVR();

    // The index map, for hosts and tests that show the whole catalogue.
    std::map<std::filesystem::path, int32_t> GetIndexMap() const { return m_catalogue.Indices(); }

private:
    bool SaveLibrary();
    std::string FreeName(const std::string& wished) const;
    std::filesystem::path FinishCreate(const std::filesystem::path& path);

    PathList m_files;
    PathList m_folders;
    // The index map with the steps that keep it and the folder on disk in step.
    FolderCatalogue m_catalogue;
    CSharpCallback* m_savedCallback = nullptr;
    CSharpCallback* m_strSavedCallback = nullptr;
    CSharpCallback* m_vrDeleteCallback = nullptr;
};
