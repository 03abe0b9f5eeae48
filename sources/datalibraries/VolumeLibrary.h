#pragma once
#include "common/VeApi.h"
#include "datalibraries/detail/LibraryFiles.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CSharpCallback;

// The catalogue of the user's volume projects: one entry per project (its name is the
// key), a map from project content hashes to project names, and the user's and the
// synced library folders, all kept in "VeltrinProjectsLibrary.json" below the
// program-data root. The older "VeltrinLibrary.json" and "ProjectLibrary.json" are taken
// over while that file is missing, and projects in the folder "mandatory" join by
// themselves. Every change is saved before the operation returns.
//
// Library folders are names, not folders on disk: "A\B" is the folder B inside A. A
// library file that cannot be read (not JSON, members of the wrong type, a name that
// could leave its folder) is kept untouched and the library stays empty; the next
// change keeps it beside as "<name>.damaged" and writes a new file.
//
// The maps and lists are used on the thread that owns the engine; only the file work
// holds the library's mutex.
//
//   VolumeLibrary library;
//   library.ReloadLibrary();
//   VolumeLibrary::LibraryEntry entry = library.GetEntry("Mouse");
class VE_API VolumeLibrary
{
public:
    struct VE_API LibraryEntry
    {
        int32_t type = 0;        // 0 dense, 1 sparse
        std::string path;        // absolute path of the project file, UTF-8
        std::string displayPath; // library folder; empty is the top level
        std::string notes;
        std::string name; // the key
        std::string voxelSize;
        std::string thumbnail;
        std::string creationDate;
        std::string dataType;
        int32_t isSigned = 2; // 0 no, 1 yes, 2 not determined yet
        int32_t grade = 0;
        bool mandatory = false;
        bool local = true; // false: opening it fires the remote-project callback

        // "dense" for 0, "sparse" for 1, "" otherwise.
        static std::string GetTypeString(int32_t type);
    };

    VolumeLibrary();
    ~VolumeLibrary();
    VolumeLibrary(const VolumeLibrary&) = delete;
    VolumeLibrary& operator=(const VolumeLibrary&) = delete;

    // Brings the library file into place when it is missing, loads it, adds the
    // mandatory projects and saves. A file that cannot be read leaves the library empty
    // (the reason logged) and is not saved over.
    void ReloadLibrary();
    void SaveLibrary();
    // The absolute path of the library file (brought into place first).
    std::string GetFilePath();

    std::vector<LibraryEntry> GetLibraryEntries() const;
    LibraryEntry GetEntry(const std::string& name) const;
    LibraryEntry GetEntryFromPath(const std::string& path) const;
    bool HasEntry(const std::string& name) const;
    bool HasProjectFile(const std::string& path) const;
    LibraryEntry GetProjectByHash(const std::string& hash) const;
    std::string GetHashByProject(const std::string& name) const;

    // Stores the entry under its name (an empty name changes nothing) and maps the hash
    // to it when given; other hashes of the name stay.
    void PutEntry(const LibraryEntry& entry, const std::string& hash = "", bool save = true);
    // Removes the entry and the first hash that names it; the project's files stay.
    void DeleteEntry(const std::string& name);
    // Renames the project whose entry has `path`, with its metadata archive, its backup,
    // its store and its mask files; the new project path, or "" when no entry has the
    // path or the rename is refused (a new name that is taken, that a file of the
    // project's folder has, or that is no plain file name). An Imaris file keeps its
    // name and path.
    std::string RenameEntry(const std::string& newName, const std::string& path);
    // Adds the project file under its stem at the top level; false when it is no
    // project file. A project listed already keeps its entry (folder, notes, grade); another
    // project of that name joins beside it under the first free name stem2, stem3, ...
    bool ImportProject(const std::string& path);
    bool ImportProject(const std::filesystem::path& path);
    // An entry for the project file in `folder` (not stored); the folder joins the list
    // when it is not in it.
    LibraryEntry CreateEntryFromPath(std::string path, std::string name, std::string folder = "",
                                     bool synced = false);

    std::vector<std::string> GetFolders(bool synced = false) const;
    // Removes the folder and the folders in it from the list first, then appends it.
    void AddFolder(const std::string& folder, bool synced = false, bool save = true);
    // Removes the folder and those in it; with removeEntries the entries in them go too
    // (a mandatory one moves to the top level unless the list is the synced one).
    void DeleteFolder(const std::string& folder, bool removeEntries = true, bool synced = false,
                      bool save = true);
    // Renames a folder, the folders in it and the display paths of their entries;
    // nothing when newFolder is in the list.
    void UpdateFolder(const std::string& oldFolder, const std::string& newFolder,
                      bool synced = false);

    // Not owned; null clears it.
    void SetRemoteProjectOpenedCallback(CSharpCallback* callback);
    void TriggerRemoteProjectOpenedCallback(const std::string& text);

private:
    void InitLibrary();
    void AddMandatoryProjects();
    // Saves unless the text to write equals *unchanged.
    void SaveUnless(const std::string* unchanged);
    std::vector<std::string>& FolderList(bool synced);

    bool m_isOldestFormat = false;
    std::map<std::string, LibraryEntry> m_entries;
    std::map<std::string, std::string> m_hashes;
    std::vector<std::string> m_folders;
    std::vector<std::string> m_syncedFolders;
    std::mutex m_mutex;
    CSharpCallback* m_remoteProjectOpenedCallback = nullptr;
    // Citations of the file that could not be stored in their project yet, by entry
    // name: written back until a load stores them.
    std::map<std::string, std::string> m_pendingCitations;
    DataLibraries::LibraryFile m_file;
};
