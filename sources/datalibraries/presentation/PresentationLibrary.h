#pragma once
#include "common/VeApi.h"
#include "datalibraries/LibraryFile.h"
#include "datalibraries/presentation/PresentationFile.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class VolumeLibrary;

// The catalogue of the presentations on this machine: ".vep" files in the folder
// "presentation" below the ProgramData root, listed in "presentationLibrary.json"
// ({"Presentations": [{"FileName", "Thumbnail" (base64 PNG)}] or null, "Version": "1.0"})
// with a cached thumbnail each. It creates, imports (".vep" files and ZIP archives of them
// and of projects), exports, removes, re-writes and protects presentations and reads them,
// unscrambling protected ones with the key the host sets. The protection is a scramble
// keyed with that key; it keeps casual readers out and is no encryption.
//
// Names and paths given or stored are used only inside "presentation": a name with a
// separator, "..", a drive or a control character is refused with a log line. The index is
// saved at every change by the durable replace; one that cannot be read is kept and set
// aside before the next change is saved. Re-written presentations are written beside the
// old file and then replace it. All members may be called from any thread: one lock guards
// the entries and the files.
class VE_API PresentationLibrary
{
public:
    struct PresentationEntry
    {
        // The file's name inside "presentation", extension included.
        std::string fileName;
        std::string thumbnailString;
    };

    // Imported archives' projects go to `volumes` (Core's library); without one a library
    // of its own is loaded for each import.
    explicit PresentationLibrary(VolumeLibrary* volumes = nullptr);

    void ReloadLibrary();
    // False, with the reason logged, when the index could not be written.
    bool SaveLibrary();
    std::vector<PresentationEntry> GetEntries() const;
    bool HasFile(const std::string& fileName) const;

    std::string GetEncryptionKey() const;
    void SetEncryptionKey(const std::string& key);

    // By the file name's extension (".png", ".jpg", ".pdf", ".vex", ".mp4" in any case);
    // Unknown for any other, ".jpeg" included.
    static PresentationFile::SupplementaryFileFormat
    GetFileFormat(const std::filesystem::path& path);

    // Writes a new format-5 presentation "presentation/<title>.vep" (a separator, "..", a
    // drive colon or a control character of the title becomes "_" in the file's name),
    // lists it and returns its library path; empty, with the reason logged, when it could
    // not be written.
    std::filesystem::path CreatePresentationFile(
        const std::string& title, const std::string& author, const std::string& description,
        uint32_t minBuildNumber, const std::vector<PresentationFile::NarrationProject>& projects,
        const std::vector<PresentationFile::SupplementaryFile>& files,
        const std::vector<PresentationFile::PresentationItemType>& presentationOrder,
        const std::vector<PresentationFile::Narration>& narrations,
        const std::vector<LearningModule>& learningModules);
    // Writes an edited presentation back under its title, replacing the old file only once
    // the new one is written; a protected one is scrambled again with the key (without a
    // key it is refused). False, with the reason logged, when nothing was replaced.
    bool UpdatePresentationFile(const PresentationFile& file);
    // The listed presentation of the name (without extension), unscrambled; what was read
    // before a damaged part, or an empty presentation, with the reason logged.
    PresentationFile GetPresentationFile(const std::string& name);
    // The listed file opened for reading as it is on disk; an empty handle otherwise.
    Qe::FileHandle GetPresentationFileHandle(const std::string& name);
    // Removes the entry of the path's file name and deletes the file "presentation/<file
    // name>".
    void RemoveFile(const std::filesystem::path& path);
    // Copies "presentation/<from's file name>" to `to` (relative to the working folder).
    bool ExportPresentation(const std::filesystem::path& from, const std::filesystem::path& to);

    // The thumbnail of "presentation/<path's file name>": the cached one when the entry has
    // one, else the file's preview; an empty raster when there is none.
    Raster GetThumbnailImage(const std::filesystem::path& path);
    // Stores the raster as the preview of that file (not protected ones).
    void SetThumbnailImage(const std::filesystem::path& path, const Raster& raster);

    // Copies the file (relative to the working folder) into "presentation" and lists it.
    bool ImportFile(const std::filesystem::path& path);
    // False when an entry has the path's file name; otherwise imports it.
    bool ImportVEPIfNotImported(const std::filesystem::path& path);
    // Imports a ".vep" file or a ".vez"/".zip" archive of presentations and projects and
    // returns the message for the user, which says what was imported. An archive unpacks
    // into the folder named after it beside it; files already there are never replaced,
    // and those that differ from the archive's are named in the message and not imported.
    // An archive that would unpack past the import limits is refused with the reason.
    std::string ImportPresentation(const std::string& path);

    // Protects the listed presentation of the name in place; true when it did.
    bool EncryptPresentationFile(const std::string& name);
    // The same for any file (relative to the working folder), without messages.
    bool EncryptPresentationFileByPath(const std::filesystem::path& path);
    // True when a listed presentation is stored in a format below 5 (protected or not).
    bool DoOldFormatPresentationsExist();

private:
    std::string ThumbnailOf(const std::filesystem::path& libraryPath);
    void AppendEntry(const PresentationEntry& entry);
    bool ImportFileLocked(const std::filesystem::path& path);
    Raster ThumbnailFromFile(const std::filesystem::path& libraryPath);

    mutable std::recursive_mutex m_mutex;
    std::vector<PresentationEntry> m_entries;
    std::string m_encryptionKey;
    VolumeLibrary* m_volumes;
    DataLibraries::LibraryFile m_index{"presentationLibrary.json"};
};
