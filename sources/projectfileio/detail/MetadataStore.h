#pragma once
#include "common/Result.h"
#include "projectfileio/DBAccessor.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ProjectIO
{
// The metadata of one container: the LevelDB store `<stem>_meta/` (the working copy)
// and the archive `<stem>.vem` with its backup `<stem>.bak`, all beside the container.
// The store is used as it is while it matches the archive it last wrote or read;
// otherwise it is rebuilt from the archive (or from the backup when the archive is
// missing or damaged). The archive is replaced durably, the previous good one
// becoming the backup.
class MetadataStore
{
public:
    explicit MetadataStore(const std::filesystem::path& containerPath);

    // A new, empty store (an old store folder or archive of that stem is removed).
    Ve::Status Create();
    // Opens the store, rebuilding it from the archive when needed. A container without
    // any metadata gets an empty store.
    Ve::Status Open();
    // Writes the archive when the store changed since it was opened, rebuilt or last
    // saved, or when no good archive exists. True when nothing had to be written.
    bool Save();
    // Save, then close the store.
    void Close();

    // Writes each record whose key the store lacks: defaults a back end derives from
    // its file. Seeding alone does not count as a change of the store.
    void Seed(const std::vector<std::pair<std::string, std::string>>& records);
    // The project's folder cannot be written: the store lives in a temporary folder
    // and nothing is saved beside the project.
    bool IsTemporary() const { return m_temporaryStore; }

    DBAccessor& GetAccessor() { return m_db; }
    const std::filesystem::path& GetStoreFolder() const { return m_storeFolder; }
    const std::filesystem::path& GetArchivePath() const { return m_archivePath; }
    const std::filesystem::path& GetBackupPath() const { return m_backupPath; }

    // The archive's bytes for a list of records (sorted by key); and back. Reading
    // is false for anything that is not exactly such an archive.
    static std::string
    BuildArchive(const std::vector<std::pair<std::string, std::string>>& records);
    static bool ParseArchive(const std::filesystem::path& path,
                             std::vector<std::pair<std::string, std::string>>& records);

private:
    Ve::Status OpenStore(bool create);
    Ve::Status Rebuild(const std::vector<std::pair<std::string, std::string>>& records);
    std::string ReadStamp() const;
    void WriteStamp(const std::string& stamp) const;

    std::filesystem::path m_storeFolder;
    std::filesystem::path m_archivePath;
    std::filesystem::path m_backupPath;
    DBAccessor m_db;
    // Change count of the store when it last matched the archive; dirty otherwise.
    uint64_t m_savedChanges = 0;
    bool m_archiveGood = false;
    // The container's folder cannot be written: the store lives in a temporary folder.
    bool m_temporaryStore = false;
};
} // namespace ProjectIO
