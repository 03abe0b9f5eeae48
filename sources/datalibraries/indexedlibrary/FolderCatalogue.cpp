#include "datalibraries/indexedlibrary/FolderCatalogue.h"

#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

FolderCatalogue::FolderCatalogue(std::string topFolder, std::string libraryFile, Filter filter)
    : m_top(std::move(topFolder)), m_file(std::move(libraryFile)), m_filter(std::move(filter))
{
}

std::vector<std::string> FolderCatalogue::Names(const fs::path& absoluteFolder,
                                                bool newestFirst) const
{
    std::vector<std::string> names;
    for (std::string& name : LibraryIndexFile::ListFolder(absoluteFolder, newestFirst))
        if (!Platform::IsTemporaryName(name) && m_filter(absoluteFolder, name))
            names.push_back(std::move(name));
    return names;
}

int32_t FolderCatalogue::EntriesOf(const fs::path& libraryFolder) const
{
    return int32_t(Names(LibraryIndexFile::Absolute(libraryFolder)).size());
}

std::vector<fs::path> FolderCatalogue::SiblingsOf(const fs::path& path) const
{
    std::vector<fs::path> siblings;
    const fs::path folder = path.parent_path();
    for (const std::string& name : Names(LibraryIndexFile::Absolute(folder)))
        if (fs::path(name) != path.filename())
            siblings.push_back(folder / name);
    return siblings;
}

void FolderCatalogue::Collect(const fs::path& absoluteFolder, PathList& folders, PathList& files,
                              bool newestFirst) const
{
    for (const std::string& name : Names(absoluteFolder, newestFirst))
    {
        const fs::path absolute = absoluteFolder / name;
        const fs::path path = LibraryIndexFile::ToLibraryPath(absolute);
        if (path.empty())
            continue;
        std::error_code error;
        if (fs::is_directory(absolute, error))
        {
            folders.push_back(path);
            Collect(absolute, folders, files, newestFirst);
        }
        else
            files.push_back(path);
    }
}

bool FolderCatalogue::OnDisk(const fs::path& libraryPath)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(LibraryIndexFile::Absolute(libraryPath), error));
}

bool FolderCatalogue::CreateIfMissing(const Found& found)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Qe::FileSystem::IsFile(m_file, Qe::Location::ProgramData))
            return false;
        // Each entry's index is its place in its folder's listing, depth first.
        const std::function<void(const fs::path&)> scan = [&](const fs::path& absoluteFolder)
        {
            const std::vector<std::string> names = Names(absoluteFolder);
            for (size_t n = 0; n < names.size(); ++n)
            {
                const fs::path absolute = absoluteFolder / names[n];
                const fs::path path = LibraryIndexFile::ToLibraryPath(absolute);
                if (path.empty())
                    continue;
                m_indices[path] = int32_t(n);
                std::error_code error;
                const bool folder = fs::is_directory(absolute, error);
                found(path, folder);
                if (folder)
                    scan(absolute);
            }
        };
        scan(LibraryIndexFile::Absolute(m_top));
    }
    Save();
    return true;
}

Ve::Status FolderCatalogue::Load()
{
    Ve::Result<LibraryIndexFile::IndexMap> loaded = Ve::Status::Error("not read");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        loaded = LibraryIndexFile::Load(m_file, m_top);
    }
    if (!loaded)
    {
        m_indices.clear();
        m_loadFailed = true;
        return loaded.GetStatus();
    }
    m_loadFailed = false;
    m_indices = std::move(*loaded);
    Repair();
    return Ve::Status::Ok();
}

bool FolderCatalogue::Save()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return LibraryIndexFile::SaveCatalogue(m_file, m_indices, m_loadFailed);
}

void FolderCatalogue::Repair()
{
    const fs::path top(m_top);
    size_t temporaries =
        Platform::RemoveTemporariesOfEndedWriters(LibraryIndexFile::Absolute(m_file).parent_path());

    // Entries whose file or folder is gone: a removal or rename that a crash cut, or a file
    // deleted outside the library. Listed, they would be read as files that do not open.
    std::set<fs::path> changed;
    size_t ghosts = 0;
    for (auto entry = m_indices.begin(); entry != m_indices.end();)
    {
        if (entry->first != top && !OnDisk(entry->first))
        {
            changed.insert(entry->first.parent_path());
            entry = m_indices.erase(entry);
            ++ghosts;
        }
        else
            ++entry;
    }

    // Entries on disk that the map does not hold: a new file or a rename target whose save
    // was cut. They join after the entries of their folder, in the folder's listing order.
    std::map<fs::path, PathList> orphans;
    PathList folders{top}, files;
    Collect(LibraryIndexFile::Absolute(top), folders, files);
    for (const fs::path& folder : folders)
    {
        temporaries +=
            Platform::RemoveTemporariesOfEndedWriters(LibraryIndexFile::Absolute(folder));
        for (const std::string& name : Names(LibraryIndexFile::Absolute(folder)))
        {
            const fs::path path = folder / name;
            if (!m_indices.count(path))
            {
                orphans[folder].push_back(path);
                changed.insert(folder);
            }
        }
    }

    // A folder that lost or gained entries is numbered again in its order, so that no two
    // entries share an index and none is left out of the order.
    size_t adopted = 0;
    for (const fs::path& folder : changed)
    {
        std::vector<std::pair<int32_t, fs::path>> held;
        for (const auto& [path, index] : m_indices)
            if (path != top && path.parent_path() == folder)
                held.emplace_back(index, path);
        std::sort(held.begin(), held.end());
        int32_t next = 0;
        for (const auto& [index, path] : held)
            m_indices[path] = next++;
        for (const fs::path& path : orphans[folder])
        {
            m_indices[path] = next++;
            ++adopted;
        }
    }
    if (ghosts > 0)
        VE_LOG_WARNING("%s: %zu entries name files or folders that are gone; they are dropped",
                       m_file.c_str(), ghosts);
    if (adopted > 0)
        Print(LogLevel::Warning,
              "%s: %zu files or folders below \"%s\" were not listed; they "
              "are listed last in their folders",
              m_file.c_str(), adopted, m_top.c_str());
    if (temporaries > 0)
        Print(LogLevel::Info, "%s: %zu temporary files of interrupted writes were removed",
              m_file.c_str(), temporaries);
}

void FolderCatalogue::UpdateIndex(int32_t newIndex, int32_t oldIndex, const fs::path& path)
{
    if (newIndex == oldIndex)
        return;
    m_indices[path] = newIndex;
    LibraryIndexFile::ShiftForMove(m_indices, SiblingsOf(path), newIndex, oldIndex);
}

void FolderCatalogue::MoveFilePath(const fs::path& from, const fs::path& to, int32_t newIndex)
{
    int32_t oldIndex = INT32_MAX;
    auto held = m_indices.find(to);
    if (held != m_indices.end())
        oldIndex = held->second;
    else if (auto old = m_indices.find(from); old != m_indices.end())
    {
        oldIndex = old->second;
        m_indices.erase(old);
    }
    LibraryIndexFile::CloseGap(m_indices, SiblingsOf(from), oldIndex);
    LibraryIndexFile::OpenGap(m_indices, SiblingsOf(to), newIndex);
    m_indices[to] = newIndex;
}

bool FolderCatalogue::UpdateGivenIndex(int32_t newIndex, int32_t oldIndex, const fs::path& path)
{
    if (newIndex == oldIndex)
        return false;
    const std::optional<fs::path> confined = LibraryIndexFile::Confine(path, m_top);
    if (!confined)
        return false;
    UpdateIndex(newIndex, oldIndex, *confined);
    return true;
}

bool FolderCatalogue::MoveGivenPath(const fs::path& from, const fs::path& to, int32_t newIndex)
{
    const std::optional<fs::path> source = LibraryIndexFile::Confine(from, m_top);
    const std::optional<fs::path> target = LibraryIndexFile::Confine(to, m_top);
    if (!source || !target)
        return false;
    MoveFilePath(*source, *target, newIndex);
    return true;
}

FolderCatalogue::Entries FolderCatalogue::Remove(const fs::path& path)
{
    Entries below;
    if (auto entry = m_indices.find(path); entry != m_indices.end())
    {
        const int32_t gap = entry->second;
        m_indices.erase(entry);
        LibraryIndexFile::CloseGap(m_indices, SiblingsOf(path), gap);
    }
    const fs::path absolute = LibraryIndexFile::Absolute(path);
    std::error_code error;
    if (fs::is_directory(absolute, error))
    {
        Collect(absolute, below.folders, below.files, true);
        for (const fs::path& folder : below.folders)
            m_indices.erase(folder);
        for (const fs::path& file : below.files)
            m_indices.erase(file);
    }
    // Saved first: a crash before the disk follows leaves a file that is not listed, which
    // the next load adopts, never an entry without its file.
    Save();
    fs::remove_all(absolute, error);
    if (error)
        VE_LOG_WARNING("Cannot remove %s from the disk: %s", path.string().c_str(),
                       error.message().c_str());
    return below;
}

std::optional<FolderCatalogue::Moves> FolderCatalogue::Rename(const fs::path& from,
                                                              const fs::path& to)
{
    const fs::path absoluteFrom = LibraryIndexFile::Absolute(from);
    const fs::path absoluteTo = LibraryIndexFile::Absolute(to);
    std::error_code error;
    // Renaming onto an existing entry would replace it and lose its content.
    if (from != to && fs::exists(fs::symlink_status(absoluteTo, error)))
    {
        VE_LOG_WARNING("Cannot rename %s: %s exists already", from.string().c_str(),
                       to.string().c_str());
        return std::nullopt;
    }
    Moves moves;
    const auto rebase = [&](const fs::path& path) { return to / path.lexically_relative(from); };
    if (fs::is_directory(absoluteFrom, error))
    {
        PathList folders, files;
        Collect(absoluteFrom, folders, files, true);
        for (const fs::path& folder : folders)
            moves.folders.emplace_back(folder, rebase(folder));
        for (const fs::path& file : files)
            moves.files.emplace_back(file, rebase(file));
        moves.folders.emplace_back(from, to);
    }
    else
        moves.files.emplace_back(from, to);
    if (from == to)
        return moves;

    // While the disk changes the catalogue holds both names with the same indices: a crash
    // leaves the entries of whichever name is on disk, and the load drops the others.
    std::vector<std::pair<fs::path, fs::path>> all = moves.folders;
    all.insert(all.end(), moves.files.begin(), moves.files.end());
    std::vector<fs::path> added;
    for (const auto& [old, moved] : all)
        if (auto entry = m_indices.find(old); entry != m_indices.end())
        {
            m_indices[moved] = entry->second;
            added.push_back(moved);
        }
    Save();
    fs::rename(absoluteFrom, absoluteTo, error);
    if (error)
    {
        VE_LOG_WARNING("Cannot rename %s on disk: %s", from.string().c_str(),
                       error.message().c_str());
        for (const fs::path& path : added)
            m_indices.erase(path);
        Save();
        return std::nullopt;
    }
    Platform::SyncFolder(absoluteTo.parent_path());
    for (const auto& [old, moved] : all)
        if (std::find(added.begin(), added.end(), moved) != added.end())
            m_indices.erase(old);
    Save();
    return moves;
}
