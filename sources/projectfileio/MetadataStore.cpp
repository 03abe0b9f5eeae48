#include "projectfileio/detail/MetadataStore.h"

#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <xxhash.h>

namespace ProjectIO
{
namespace
{
constexpr uint32_t kArchiveMagic = 0x4B4D4556; // "VEMK"
constexpr uint32_t kArchiveVersion = 1;
const char* const kArchiveEntry = "metadata.kv";
const char* const kStampFile = "vem.stamp";
// An archive is read whole into memory; anything beyond this is not one of ours.
constexpr uint64_t kMaxArchiveBytes = uint64_t(4) << 30;

void Append(std::string& out, const void* data, size_t size)
{
    out.append(static_cast<const char*>(data), size);
}

bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
    {
        return false;
    }
    const uint64_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxArchiveBytes)
    {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.resize(size);
    return in.read(bytes.data(), std::streamsize(size)) && uint64_t(in.gcount()) == size;
}

// Size and content hash of a file, "" when it cannot be read.
std::string StampOf(const std::filesystem::path& path)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
    {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%zu %016llx", bytes.size(),
                  (unsigned long long)XXH64(bytes.data(), bytes.size(), 0));
    return text;
}

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix)
{
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

bool FolderIsWritable(const std::filesystem::path& folder)
{
    return ::access(folder.c_str(), W_OK) == 0;
}
} // namespace

MetadataStore::MetadataStore(const std::filesystem::path& containerPath)
{
    const std::filesystem::path folder = containerPath.parent_path();
    const std::string stem = containerPath.stem().string();
    m_storeFolder = folder / (stem + "_meta");
    m_archivePath = folder / (stem + ".vem");
    m_backupPath = folder / (stem + ".bak");
}

std::string
MetadataStore::BuildArchive(const std::vector<std::pair<std::string, std::string>>& records)
{
    std::string payload;
    const uint64_t count = records.size();
    Append(payload, &kArchiveMagic, 4);
    Append(payload, &kArchiveVersion, 4);
    Append(payload, &count, 8);
    for (const auto& [key, value] : records)
    {
        const uint32_t keySize = uint32_t(key.size());
        const uint32_t valueSize = uint32_t(value.size());
        Append(payload, &keySize, 4);
        payload += key;
        Append(payload, &valueSize, 4);
        payload += value;
    }
    const uint64_t checksum = XXH64(payload.data(), payload.size(), 0);
    Append(payload, &checksum, 8);

    Qe::FileHandle archive(std::make_unique<MemoryFileAppenable>(), {});
    {
        Qe::ZipWriter writer(archive);
        writer.AddFile(
            kArchiveEntry,
            Qe::FileHandle(std::make_unique<Qe::MemoryFile>(payload.data(), payload.size()), {}),
            8);
    }
    return std::string(archive.GetPointerConst(), archive.GetSize());
}

bool MetadataStore::ParseArchive(const std::filesystem::path& path,
                                 std::vector<std::pair<std::string, std::string>>& records)
{
    Qe::FileHandle file(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path);
    if (!file.Valid() || file.GetSize() > kMaxArchiveBytes)
    {
        return false;
    }
    Qe::ZipReader reader(file);
    if (!reader.IsValid())
    {
        return false;
    }
    const Qe::FileHandle entry = reader.OpenFile(kArchiveEntry);
    const char* bytes = entry.Valid() ? entry.GetPointerConst() : nullptr;
    if (bytes == nullptr)
    {
        return false;
    }
    const uint64_t size = entry.GetSize();
    if (size < 24)
    {
        return false;
    }
    uint32_t magic = 0;
    uint32_t version = 0;
    uint64_t count = 0;
    uint64_t checksum = 0;
    std::memcpy(&magic, bytes, 4);
    std::memcpy(&version, bytes + 4, 4);
    std::memcpy(&count, bytes + 8, 8);
    std::memcpy(&checksum, bytes + size - 8, 8);
    const uint64_t end = size - 8;
    if (magic != kArchiveMagic || version != kArchiveVersion || XXH64(bytes, end, 0) != checksum ||
        count > (end - 16) / 8)
    {
        return false;
    }
    std::vector<std::pair<std::string, std::string>> read;
    read.reserve(count);
    uint64_t at = 16;
    for (uint64_t i = 0; i < count; ++i)
    {
        std::string parts[2];
        for (std::string& part : parts)
        {
            uint32_t length = 0;
            if (end - at < 4)
            {
                return false;
            }
            std::memcpy(&length, bytes + at, 4);
            at += 4;
            if (end - at < length)
            {
                return false;
            }
            part.assign(bytes + at, length);
            at += length;
        }
        read.emplace_back(std::move(parts[0]), std::move(parts[1]));
    }
    if (at != end)
    {
        return false;
    }
    records = std::move(read);
    return true;
}

std::string MetadataStore::ReadStamp() const
{
    std::ifstream in(m_storeFolder / kStampFile);
    std::string line;
    std::getline(in, line);
    return line;
}

void MetadataStore::WriteStamp(const std::string& stamp) const
{
    const std::filesystem::path path = m_storeFolder / kStampFile;
    if (!Platform::ReplaceFileDurably(path, WithSuffix(path, ".tmp"), stamp + "\n"))
    {
        VE_LOG_WARNING("Could not record the state of the metadata store in %s.", path.c_str());
    }
}

Ve::Status MetadataStore::OpenStore(bool create)
{
    std::string reason;
    m_db = DBAccessor::Open(m_storeFolder, create, &reason);
    return m_db.IsOpen() ? Ve::Status::Ok() : Ve::Status::Error(reason);
}

Ve::Status MetadataStore::Create()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_storeFolder, ignored);
    std::filesystem::remove(m_archivePath, ignored);
    std::filesystem::remove(m_backupPath, ignored);
    if (Ve::Status opened = OpenStore(true); !opened)
    {
        return opened;
    }
    m_savedChanges = m_db.GetChangeCount();
    m_archiveGood = false;
    return Ve::Status::Ok();
}

Ve::Status MetadataStore::Rebuild(const std::vector<std::pair<std::string, std::string>>& records)
{
    m_db.Close();
    std::error_code ignored;
    std::filesystem::remove_all(m_storeFolder, ignored);
    if (Ve::Status opened = OpenStore(true); !opened)
    {
        return opened;
    }
    return m_db.PutAll(records)
               ? Ve::Status::Ok()
               : Ve::Status::Error("the records could not be written to the rebuilt store");
}

Ve::Status MetadataStore::Open()
{
    std::error_code ignored;
    bool haveFolder = std::filesystem::is_directory(m_storeFolder, ignored);
    const bool haveArchive = std::filesystem::exists(m_archivePath, ignored);
    const bool haveBackup = std::filesystem::exists(m_backupPath, ignored);

    if (!FolderIsWritable(m_storeFolder.parent_path()))
    {
        // Read-only media: work on a private copy that goes away with the project. The
        // store cannot be opened where it is (it takes a lock file in its folder), so an
        // existing one is copied; without it the archive fills the copy as usual.
        const std::filesystem::path original = m_storeFolder;
        m_storeFolder =
            std::filesystem::temp_directory_path() /
            ("veltrin-" + std::to_string(::getpid()) + "-" +
             std::to_string(XXH64(original.c_str(), std::strlen(original.c_str()), 0)) + "_meta");
        std::filesystem::remove_all(m_storeFolder, ignored);
        m_temporaryStore = true;
        if (haveFolder)
        {
            std::error_code copied;
            std::filesystem::copy(original, m_storeFolder, std::filesystem::copy_options::recursive,
                                  copied);
            std::filesystem::remove(m_storeFolder / "LOCK", ignored);
            if (copied)
            {
                std::filesystem::remove_all(m_storeFolder, ignored);
                haveFolder = false;
            }
        }
    }

    const Ve::Status store =
        haveFolder ? OpenStore(false) : Ve::Status::Error("the store folder is missing");
    const bool storeOpen = store.IsOk();
    const std::string archiveStamp = haveArchive ? StampOf(m_archivePath) : std::string();
    // The stamp names the archive the store was last in step with. Another archive came
    // from elsewhere (the project was copied or synchronised): it wins over the store.
    if (storeOpen && (!haveArchive || ReadStamp() == archiveStamp))
    {
        m_savedChanges = m_db.GetChangeCount();
        m_archiveGood = haveArchive;
        return Ve::Status::Ok();
    }
    if (haveFolder && !storeOpen)
    {
        VE_LOG_WARNING(
            "The metadata store %s could not be opened (%s); it is rebuilt from its archive.",
            m_storeFolder.c_str(), store.Reason().c_str());
    }

    std::vector<std::pair<std::string, std::string>> records;
    if (haveArchive && ParseArchive(m_archivePath, records))
    {
        if (Ve::Status rebuilt = Rebuild(records); !rebuilt)
        {
            return rebuilt;
        }
        WriteStamp(archiveStamp);
        m_savedChanges = m_db.GetChangeCount();
        m_archiveGood = true;
        return Ve::Status::Ok();
    }
    if (haveBackup && ParseArchive(m_backupPath, records))
    {
        VE_LOG_WARNING("The metadata archive %s is missing or damaged; the backup %s is used.",
                       m_archivePath.c_str(), m_backupPath.c_str());
        if (Ve::Status rebuilt = Rebuild(records); !rebuilt)
        {
            return rebuilt;
        }
        WriteStamp("");
        m_savedChanges = m_db.GetChangeCount();
        m_archiveGood = false; // a good archive is written at the next save
        return Ve::Status::Ok();
    }
    if (haveArchive || haveBackup)
    {
        VE_LOG_ERROR("The metadata archive %s and its backup could not be read.",
                     m_archivePath.c_str());
    }
    if (storeOpen)
    {
        m_savedChanges = m_db.GetChangeCount();
        m_archiveGood = false;
        return Ve::Status::Ok();
    }
    // No metadata at all: start an empty store.
    if (Ve::Status rebuilt = Rebuild({}); !rebuilt)
    {
        return rebuilt;
    }
    m_savedChanges = m_db.GetChangeCount();
    m_archiveGood = false;
    return Ve::Status::Ok();
}

bool MetadataStore::Save()
{
    if (!m_db.IsOpen())
    {
        return false;
    }
    const uint64_t changes = m_db.GetChangeCount();
    if (m_archiveGood && changes == m_savedChanges)
    {
        return true;
    }
    if (m_temporaryStore)
    {
        if (changes != m_savedChanges)
        {
            VE_LOG_WARNING("The metadata changes of %s are not kept: its folder cannot be "
                           "written.",
                           m_archivePath.parent_path().c_str());
            m_savedChanges = changes;
        }
        return false;
    }
    std::vector<std::pair<std::string, std::string>> records;
    if (!m_db.ForEach(
            [&records](const std::string& key, const std::string& value)
            {
                records.emplace_back(key, value);
                return true;
            }))
    {
        VE_LOG_ERROR("The metadata store %s could not be read for saving.", m_storeFolder.c_str());
        return false;
    }
    const std::string bytes = BuildArchive(records);

    // The current archive becomes the backup only when it is a good one.
    std::string current;
    std::vector<std::pair<std::string, std::string>> ignored;
    if (ReadFileBytes(m_archivePath, current) && ParseArchive(m_archivePath, ignored))
    {
        if (const Ve::Status kept = Platform::ReplaceFileDurably(
                m_backupPath, WithSuffix(m_backupPath, ".tmp"), current);
            !kept)
        {
            VE_LOG_WARNING("Could not keep the metadata backup %s: %s.", m_backupPath.c_str(),
                           kept.Reason().c_str());
        }
    }
    if (const Ve::Status written =
            Platform::ReplaceFileDurably(m_archivePath, WithSuffix(m_archivePath, ".tmp"), bytes);
        !written)
    {
        VE_LOG_ERROR("Could not write the metadata archive %s: %s.", m_archivePath.c_str(),
                     written.Reason().c_str());
        return false;
    }
    // Only once the archive is safely down: a crash before this leaves the old stamp,
    // and the next open rebuilds the store from the new archive, which it matches anyway.
    WriteStamp(StampOf(m_archivePath));
    m_savedChanges = changes;
    m_archiveGood = true;
    return true;
}

void MetadataStore::Seed(const std::vector<std::pair<std::string, std::string>>& records)
{
    const bool clean = m_db.GetChangeCount() == m_savedChanges;
    for (const auto& [key, value] : records)
    {
        if (!m_db.Exists(key))
        {
            m_db.PutRaw(key, value);
        }
    }
    if (clean)
    {
        m_savedChanges = m_db.GetChangeCount();
    }
}

void MetadataStore::Close()
{
    Save();
    m_db.Close();
    if (m_temporaryStore)
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_storeFolder, ignored);
    }
}
} // namespace ProjectIO
