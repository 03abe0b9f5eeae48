#include "qeframework/qefilesystem/FileSystem.h"

#include "logging/Print.h"
#include "platform/FileStatus.h"
#include "platform/KnownFolders.h"
#include "qeframework/qefilesystem/detail/WildCmp.h"
#include "qeframework/qefilesystem/file/TextEncodings.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace Qe
{
namespace
{
const fs::path kProductFolder = L"Veltrin";

// Filled at start-up and only read afterwards, so it has no lock.
struct ResourceRegistry
{
    std::vector<fs::path> searchPaths;
    std::vector<ZipReaderPtr> archives;
};

ResourceRegistry& Registry()
{
    static ResourceRegistry* registry = new ResourceRegistry(); // lives until exit
    return *registry;
}

bool ArchiveHolds(const ZipReader& archive, const fs::path& path)
{
    return archive.FileExists(path) || archive.DirExists(path);
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::time_t ToTimeT(fs::file_time_type time)
{
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
}

std::string FormatNow(bool utc)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (utc)
    {
        gmtime_r(&now, &parts);
    }
    else
    {
        localtime_r(&now, &parts);
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u_%02u-%02u-%02u",
                  unsigned(parts.tm_year + 1900), unsigned(parts.tm_mon + 1),
                  unsigned(parts.tm_mday), unsigned(parts.tm_hour), unsigned(parts.tm_min),
                  unsigned(parts.tm_sec));
    return text;
}

// Orders the names by the creation time of folder / name, oldest first. Names
// whose time cannot be read (archive entries, vanished files) go last, in the
// order they had.
void SortByCreationTime(std::vector<std::string>& names, const fs::path& folder)
{
    std::vector<std::pair<int64_t, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names)
    {
        const int64_t created = Platform::GetFileCreationTime(folder / name)
                                    .ValueOr(std::numeric_limits<int64_t>::max());
        keyed.emplace_back(created, std::move(name));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < names.size(); ++i)
    {
        names[i] = std::move(keyed[i].second);
    }
}

bool IsFullyQualified(const fs::path& path)
{
    return path.is_absolute();
}
} // namespace

fs::path FileSystem::GetLocationRoot(Location::Type location)
{
    fs::path root;
    switch (location)
    {
    case Location::Resources:
    case Location::WorkingDir:
        return {};
    case Location::RoamingAppData:
        root = Platform::GetKnownFolder(Platform::KnownFolder::Config);
        break;
    case Location::LocalAppData:
        root = Platform::GetKnownFolder(Platform::KnownFolder::State);
        break;
    case Location::UserPictures:
        root = Platform::GetKnownFolder(Platform::KnownFolder::Pictures);
        break;
    case Location::UserVideos:
        root = Platform::GetKnownFolder(Platform::KnownFolder::Videos);
        break;
    case Location::ProgramData:
        root = Platform::GetKnownFolder(Platform::KnownFolder::Data);
        break;
    case Location::ProgramFiles:
        root = Platform::GetKnownFolder(Platform::KnownFolder::Programs);
        break;
    case Location::Documents:
        root = Platform::GetKnownFolder(Platform::KnownFolder::Documents);
        break;
    case Location::UserMusic:
        root = Platform::GetKnownFolder(Platform::KnownFolder::Music);
        break;
    case Location::User:
        root = Platform::GetKnownFolder(Platform::KnownFolder::Home);
        break;
    case Location::Temp:
        for (const char* variable : {"TEMP", "TMPDIR"})
        {
            if (const char* value = std::getenv(variable); value && *value)
            {
                return fs::path(value);
            }
        }
        return "/tmp";
    case Location::InstallationDir:
        return fs::absolute("../..").lexically_normal();
    }
    return root.empty() ? fs::path(".") : root;
}

fs::path FileSystem::GetLocationFolder(Location::Type location)
{
    return GetLocationRoot(location) / kProductFolder;
}

FileHandle FileSystem::OpenFile(const fs::path& path, IFile::MODE mode, Location::Type location)
{
    if (location == Location::WorkingDir)
    {
        return FileHandle(std::make_unique<CFile>(path, mode), path);
    }
    if (location != Location::Resources)
    {
        const fs::path folder = GetLocationFolder(location);
        // Unlike the system folders of other platforms, the base folders here may
        // not exist yet on a fresh account, so the whole chain is made.
        if (!fs::exists(folder))
        {
            fs::create_directories(folder);
        }
        const fs::path full = folder / path;
        if (full.has_parent_path())
        {
            fs::create_directories(full.parent_path());
        }
        FileHandle handle(std::make_unique<CFile>(full, mode), full);
        if (!path.has_extension())
        {
            fs::create_directory(full);
        }
        return handle;
    }
    const ResourceRegistry& registry = Registry();
    for (const ZipReaderPtr& archive : registry.archives)
    {
        FileHandle entry = archive->OpenFile(path);
        if (entry.Valid())
        {
            return entry;
        }
    }
    for (const fs::path& searchPath : registry.searchPaths)
    {
        const fs::path candidate = searchPath / path;
        if (Exists(candidate))
        {
            return FileHandle(std::make_unique<CFile>(candidate, mode), candidate);
        }
    }
    return FileHandle();
}

FileHandle FileSystem::OpenFile(const std::string& path, IFile::MODE mode, Location::Type location)
{
    return OpenFile(fs::path(path), mode, location);
}

FileHandle FileSystem::OpenFile(const char* path, IFile::MODE mode, Location::Type location)
{
    return OpenFile(fs::path(path), mode, location);
}

FileHandle FileSystem::OpenFileAuto(const fs::path& path, IFile::MODE mode)
{
    FileHandle handle = OpenFile(path, mode, Location::Resources);
    if (handle.Valid())
    {
        return handle;
    }
    handle = OpenFile(path, mode, Location::WorkingDir);
    if (handle.Valid())
    {
        return handle;
    }
    return OpenFile(path, mode, Location::LocalAppData);
}

void FileSystem::AddArchive(ZipReaderPtr archive)
{
    Registry().archives.push_back(std::move(archive));
}

void FileSystem::AddResourcesSearchPath(const fs::path& path)
{
    Registry().searchPaths.push_back(path);
}

void FileSystem::SwapResources(std::vector<fs::path>& searchPaths,
                               std::vector<ZipReaderPtr>& archives)
{
    Registry().searchPaths.swap(searchPaths);
    Registry().archives.swap(archives);
}

fs::path FileSystem::GetAbsolutePath(const fs::path& path, Location::Type location)
{
    if (IsFullyQualified(path))
    {
        return path;
    }
    if (location == Location::WorkingDir)
    {
        std::error_code ec;
        if (fs::is_regular_file(path, ec) || fs::is_directory(path, ec))
        {
            return fs::absolute(path);
        }
        return {};
    }
    if (location != Location::Resources)
    {
        return GetLocationFolder(location) / path;
    }
    const ResourceRegistry& registry = Registry();
    for (const ZipReaderPtr& archive : registry.archives)
    {
        if (ArchiveHolds(*archive, path))
        {
            return path;
        }
    }
    for (const fs::path& searchPath : registry.searchPaths)
    {
        const fs::path candidate = searchPath / path;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) || fs::is_directory(candidate, ec))
        {
            return candidate;
        }
    }
    return {};
}

bool FileSystem::IsFile(const fs::path& path, Location::Type location)
{
    if (location == Location::WorkingDir)
    {
        try
        {
            return fs::is_regular_file(path);
        }
        catch (const fs::filesystem_error&)
        {
            return false;
        }
    }
    if (location != Location::Resources)
    {
        return fs::is_regular_file(GetLocationFolder(location) / path);
    }
    const ResourceRegistry& registry = Registry();
    for (const ZipReaderPtr& archive : registry.archives)
    {
        if (archive->FileExists(path))
        {
            return true;
        }
    }
    for (const fs::path& searchPath : registry.searchPaths)
    {
        if (fs::is_regular_file(searchPath / path))
        {
            return true;
        }
    }
    return false;
}

bool FileSystem::IsDirectory(const fs::path& path, Location::Type location)
{
    if (location == Location::WorkingDir)
    {
        return fs::is_directory(path);
    }
    if (location != Location::Resources)
    {
        return fs::is_directory(GetLocationFolder(location) / path);
    }
    const ResourceRegistry& registry = Registry();
    for (const ZipReaderPtr& archive : registry.archives)
    {
        if (archive->GetDirectory(path))
        {
            return true;
        }
    }
    for (const fs::path& searchPath : registry.searchPaths)
    {
        if (fs::is_directory(searchPath / path))
        {
            return true;
        }
    }
    return false;
}

bool FileSystem::IsNonEmptyFile(const fs::path& path, Location::Type location)
{
    if (!IsFile(path, location))
    {
        return false;
    }
    if (location == Location::Resources)
    {
        // An entry of an archive has no size on disk: the archive tells it.
        for (const ZipReaderPtr& archive : Registry().archives)
        {
            if (archive->FileExists(path))
            {
                return archive->OpenFile(path).GetSize() != 0;
            }
        }
    }
    return fs::file_size(GetAbsolutePath(path, location)) != 0;
}

bool FileSystem::IsLocal(const fs::path& path, Location::Type location)
{
    // Content here is on this machine whenever the file system can describe it;
    // there are no placeholders that fetch their content on first access.
    std::error_code ec;
    const fs::file_status status = fs::status(GetAbsolutePath(path, location), ec);
    return !ec && fs::exists(status);
}

bool FileSystem::IsBeingWritten(const fs::path& path)
{
    if (!Exists(path))
    {
        return true;
    }
    return Platform::IsFileOpenForWriting(path);
}

void FileSystem::Copy(const fs::path& source, Location::Type sourceLocation,
                      const fs::path& destination, Location::Type destinationLocation)
{
    if (IsFile(source, sourceLocation))
    {
        FileHandle in = OpenFile(source, IFile::FILE_READ, sourceLocation);
        if (!in.Valid())
        {
            return;
        }
        const size_t position = in.Tell();
        in.Seek(0);
        std::string bytes(in.GetSize(), '\0');
        size_t count = 0;
        in.Read(bytes.data(), bytes.size(), &count);
        bytes.resize(count);
        in.Seek(position);
        FileHandle out = OpenFile(destination, IFile::FILE_WRITE, destinationLocation);
        if (out.Valid())
        {
            out.Write(bytes.data(), bytes.size());
        }
        return;
    }
    if (IsDirectory(source, sourceLocation))
    {
        const fs::path parent = destination.parent_path();
        if (parent.empty() || fs::exists(parent))
        {
            MkDir(destination);
        }
        std::vector<std::string> names;
        GetFileList((GetAbsolutePath(source, sourceLocation) / "*").string(), names, false);
        for (const std::string& name : names)
        {
            Copy(source / name, sourceLocation, destination / name, destinationLocation);
        }
    }
}

void FileSystem::Delete(const fs::path& path, Location::Type location)
{
    if (location == Location::Resources)
    {
        return;
    }
    const fs::path target =
        location == Location::WorkingDir ? path : GetLocationFolder(location) / path;
    if (fs::is_directory(target))
    {
        fs::remove_all(target);
    }
    else if (fs::is_regular_file(target))
    {
        fs::remove(target);
    }
}

bool FileSystem::Rename(const fs::path& from, const fs::path& to, Location::Type location)
{
    if (location == Location::Resources)
    {
        return false;
    }
    fs::path source = from;
    fs::path destination = to;
    if (location != Location::WorkingDir)
    {
        const fs::path folder = GetLocationFolder(location);
        source = folder / from;
        destination = folder / to;
    }
    std::error_code ec;
    if (!fs::is_regular_file(source, ec) && !fs::is_directory(source, ec))
    {
        return false;
    }
    fs::rename(source, destination, ec);
    return !ec;
}

bool FileSystem::MkDir(const fs::path& path)
{
    fs::path parent = path.parent_path();
    const fs::path canonicalParent = fs::canonical(parent.empty() ? fs::current_path() : parent);
    return fs::create_directory(canonicalParent / path.filename());
}

bool FileSystem::GetFileList(const std::string& pattern, std::vector<std::string>& list,
                             bool sortByCreationTime)
{
    fs::path folder;
    std::string wildcard = "*";
    if (!pattern.empty())
    {
        const fs::path patternPath(pattern);
        wildcard = patternPath.filename().string();
        folder = patternPath.parent_path();
    }

    std::error_code ec;
    if (fs::is_directory(folder, ec))
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        {
            const std::string name = entry.path().filename().string();
            // Files another process is still writing are not ready to be listed.
            if (WildCmp(name.c_str(), wildcard.c_str()) &&
                !(entry.is_regular_file(ec) && Platform::IsFileOpenForWriting(entry.path())))
            {
                list.push_back(name);
            }
        }
        if (sortByCreationTime)
        {
            SortByCreationTime(list, folder);
        }
        return true;
    }

    const ResourceRegistry& registry = Registry();
    for (const ZipReaderPtr& archive : registry.archives)
    {
        if (const ZipReader::Directory* directory = archive->GetDirectory(folder))
        {
            for (const auto& file : directory->m_files)
            {
                if (WildCmp(file.first.c_str(), wildcard.c_str()))
                {
                    list.push_back(file.first);
                }
            }
            if (sortByCreationTime)
            {
                SortByCreationTime(list, folder);
            }
            return true;
        }
    }

    for (const fs::path& searchPath : registry.searchPaths)
    {
        const fs::path candidate = searchPath / folder;
        if (!fs::is_directory(candidate, ec))
        {
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(candidate, ec))
        {
            const std::string name = entry.path().filename().string();
            if (WildCmp(name.c_str(), wildcard.c_str()))
            {
                list.push_back(name);
            }
        }
        if (sortByCreationTime)
        {
            SortByCreationTime(list, candidate);
        }
        return true;
    }
    return false;
}

void FileSystem::GetTimes(const fs::path& path, std::time_t& t1, std::time_t& t2, std::time_t& t3)
{
    fs::path found;
    const ResourceRegistry& registry = Registry();
    for (const ZipReaderPtr& archive : registry.archives)
    {
        if (ArchiveHolds(*archive, path))
        {
            found = archive->GetFilePath();
            break;
        }
    }
    if (found.empty())
    {
        for (const fs::path& searchPath : registry.searchPaths)
        {
            if (Exists(searchPath / path))
            {
                found = searchPath / path;
                break;
            }
        }
    }
    if (found.empty() && Exists(path))
    {
        found = path;
    }
    if (found.empty())
    {
        return;
    }
    t1 = t2 = t3 = ToTimeT(fs::last_write_time(found));
}

std::string FileSystem::GenDateTimeSecStr()
{
    return FormatNow(false);
}

std::string FileSystem::GenDateTimeSecStrGMT()
{
    return FormatNow(true);
}

std::string FileSystem::GetNativePathString(const fs::path& path)
{
    return path.string();
}

std::string FileSystem::GetNativeParentPathString(const fs::path& path)
{
    const std::string separator(1, fs::path::preferred_separator);
    if (path.has_parent_path())
    {
        return GetNativePathString(path.parent_path()) + separator;
    }
    return separator;
}

fs::path FileSystem::GetPathFromBytes(const char* utf8)
{
    // Checked as UTF-8 (malformed bytes throw); the path keeps the bytes
    // themselves, which are its native form here.
    Utf8ToWString(utf8);
    return fs::path(utf8);
}

void FileSystem::GrantAllUsersFilePermission(const fs::path& path)
{
    std::error_code ec;
    fs::perms granted = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    if (fs::is_directory(path, ec))
    {
        granted |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    }
    fs::permissions(path, granted, fs::perm_options::add, ec);
}

void FileSystem::DumpSystemPaths()
{
    const std::string dashes(74, '-');
    Print(LogLevel::Info, "%s", dashes.c_str());
    const std::pair<const char*, Location::Type> roots[] = {
        {"RoamingAppData: %s", Location::RoamingAppData},
        {"LocalAppData: %s", Location::LocalAppData},
        {"UserPictures: %s", Location::UserPictures},
        {"UserVideos: %s", Location::UserVideos},
        {"ProgramData: %s", Location::ProgramData},
        {"ProgramFiles: %s", Location::ProgramFiles},
        {"Temp: %s", Location::Temp},
    };
    for (const auto& [format, location] : roots)
    {
        Print(LogLevel::Info, format, GetLocationRoot(location).string().c_str());
    }
    Print(LogLevel::Info, "%s", dashes.c_str());
}
} // namespace Qe
