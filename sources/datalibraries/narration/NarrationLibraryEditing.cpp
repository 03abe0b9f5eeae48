#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/narration/NarrationWriters.h"
#include "datalibraries/narration/detail/NarrationLibraryDetail.h"
#include "generated/support/CSharpCallback.h"
#include "logging/Print.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;
using namespace NarrationLibraryDetail;

namespace
{
// The path with its leading part `from` replaced by `to`.
fs::path Rebase(const fs::path& path, const fs::path& from, const fs::path& to)
{
    return to / path.lexically_relative(from);
}

} // namespace

std::string NarrationLibrary::FreeName(const std::string& wished) const
{
    const std::string base = LibraryIndexFile::SafeName(wished);
    std::string candidate = base;
    for (int n = 2; HasCollision(candidate + ".ven"); ++n)
        candidate = base + std::to_string(n);
    return candidate;
}

int32_t NarrationLibrary::EntriesOf(const fs::path& libraryFolder) const
{
    return int32_t(CatalogueNames(LibraryIndexFile::Absolute(libraryFolder), false).size());
}

std::vector<fs::path> NarrationLibrary::SiblingsOf(const fs::path& path) const
{
    std::vector<fs::path> siblings;
    const fs::path folder = path.parent_path();
    for (const std::string& name : CatalogueNames(LibraryIndexFile::Absolute(folder), false))
        if (fs::path(name) != path.filename())
            siblings.push_back(folder / name);
    return siblings;
}

fs::path NarrationLibrary::FinishCreate(const fs::path& path)
{
    if (std::find(m_files.begin(), m_files.end(), path) == m_files.end())
        m_files.push_back(path);
    // The new narration comes first; every other entry of the folder moves down one place.
    const int32_t count = EntriesOf(path.parent_path());
    m_indices[path] = count;
    UpdateIndex(0, count, path);
    ReloadLibrary();
    if (std::find(m_files.begin(), m_files.end(), path) == m_files.end())
        m_files.push_back(path);
    if (m_strSavedCallback)
        m_strSavedCallback->PerformVoidCallbackStringArg(path.generic_string());
    return path;
}

fs::path NarrationLibrary::CreateNarrationFile(
    int32_t minBuildNumber, std::string& narrationName, const Qe::FileHandle& recording,
    int32_t narrationDurationSeconds, const std::vector<std::string>& projectNames,
    const std::vector<std::string>& supplementaryFilePaths, const Qe::FileHandle& preview,
    const Qe::FileHandle& audioTrack,
    const std::map<double, NarrationFile::NarrationIndexEntry>& narrationIndex,
    const std::map<double, Raster>& seekThumbnails)
{
    const std::string name = FreeName(narrationName);
    const fs::path path = fs::path(kTopFolder) / (name + ".ven");
    if (Ve::Status written = NarrationWriters::WriteNewNarrationFile(
            uint32_t(minBuildNumber), name, recording, narrationDurationSeconds, projectNames,
            supplementaryFilePaths, preview, audioTrack, narrationIndex, seekThumbnails);
        !written)
    {
        VE_LOG_ERROR("The narration %s was not saved: %s", name.c_str(), written.Reason().c_str());
        return {};
    }
    FinishCreate(path);
    narrationName = name;
    SaveLibrary();
    return path;
}

fs::path NarrationLibrary::CreateNarrationFile(const NarrationFile& file, std::string narrationName)
{
    const std::string name = FreeName(narrationName);
    const fs::path path = fs::path(kTopFolder) / (name + ".ven");
    if (Ve::Status written = NarrationWriters::WriteNarrationFile(file, path); !written)
    {
        VE_LOG_ERROR("The narration %s was not saved: %s", name.c_str(), written.Reason().c_str());
        return {};
    }
    FinishCreate(path);
    SaveLibrary();
    return path;
}

bool NarrationLibrary::UpdateNarrationFile(const NarrationFile& file,
                                           const std::string& narrationName)
{
    const fs::path wanted(narrationName + ".ven");
    auto found = std::find_if(m_files.begin(), m_files.end(),
                              [&](const fs::path& path) { return path.filename() == wanted; });
    if (found == m_files.end())
        return false;
    const fs::path path = *found;
    // The new bytes replace the old ones whole: a failed write keeps the narration, and the
    // entry keeps its place in its folder.
    if (Ve::Status written = NarrationWriters::WriteNarrationFile(file, path); !written)
    {
        VE_LOG_ERROR("The narration %s was not rewritten: %s", narrationName.c_str(),
                     written.Reason().c_str());
        return false;
    }
    m_indices.try_emplace(path, 0);
    SaveLibrary();
    return true;
}

void NarrationLibrary::AddLearningModuleFile(const fs::path& path)
{
    const std::optional<fs::path> confined = Confine(path);
    if (!confined)
        return;
    if (std::find(m_files.begin(), m_files.end(), *confined) == m_files.end())
        m_files.push_back(*confined);
    // Last in its folder; the file is on disk already, so it is one of the entries counted.
    m_indices[*confined] = std::max(0, EntriesOf(confined->parent_path()) - 1);
    SaveLibrary();
}

bool NarrationLibrary::CreateFolder(const fs::path& path)
{
    const fs::path library = LibraryIndexFile::ToLibraryPath(path);
    const std::optional<fs::path> confined = Confine(library.empty() ? path : library);
    if (library.empty() || !confined || *confined == fs::path(kTopFolder))
        return false;
    const int32_t count = EntriesOf(confined->parent_path());
    std::error_code error;
    fs::create_directories(LibraryIndexFile::Absolute(*confined), error);
    if (error)
    {
        VE_LOG_ERROR("Cannot create the folder %s: %s", confined->string().c_str(),
                     error.message().c_str());
        return false;
    }
    m_indices[*confined] = count;
    if (std::find(m_folders.begin(), m_folders.end(), *confined) == m_folders.end())
        m_folders.push_back(*confined);
    SaveLibrary();
    return true;
}

bool NarrationLibrary::ImportFile(const fs::path& source, const std::string& prefix)
{
    const fs::path path =
        fs::path(kTopFolder) / LibraryIndexFile::SafeName(prefix + source.filename().string());
    const int32_t count = EntriesOf(kTopFolder);
    if (!LibraryIndexFile::CopyReplacing(source, LibraryIndexFile::Absolute(path)))
    {
        VE_LOG_ERROR("Cannot import %s", source.string().c_str());
        return false;
    }
    if (std::find(m_files.begin(), m_files.end(), path) == m_files.end())
    {
        m_files.push_back(path);
        m_indices[path] = count;
    }
    SaveLibrary();
    return true;
}

bool NarrationLibrary::ExportNarration(const fs::path& from, const fs::path& to)
{
    const std::optional<fs::path> confined = Confine(from);
    if (!confined)
        return false;
    std::error_code error;
    fs::copy_file(LibraryIndexFile::Absolute(*confined), to, fs::copy_options::overwrite_existing,
                  error);
    if (error)
        VE_LOG_ERROR("Cannot export %s: %s", confined->string().c_str(), error.message().c_str());
    return !error;
}

void NarrationLibrary::UpdateIndex(int32_t newIndex, int32_t oldIndex, const fs::path& path)
{
    if (newIndex == oldIndex)
        return;
    const std::optional<fs::path> confined = Confine(path);
    if (!confined)
        return;
    m_indices[*confined] = newIndex;
    LibraryIndexFile::ShiftForMove(m_indices, SiblingsOf(*confined), newIndex, oldIndex);
    SaveLibrary();
}

void NarrationLibrary::MoveFilePath(const fs::path& from, const fs::path& to, int32_t newIndex)
{
    const std::optional<fs::path> source = Confine(from);
    const std::optional<fs::path> target = Confine(to);
    if (!source || !target)
        return;
    // The entry stands under its new path; one that is not there yet keeps its old index.
    auto held = m_indices.find(*target);
    if (held == m_indices.end())
    {
        auto old = m_indices.find(*source);
        held = m_indices.emplace(*target, old != m_indices.end() ? old->second : 0).first;
        if (old != m_indices.end())
            m_indices.erase(old);
    }
    LibraryIndexFile::CloseGap(m_indices, SiblingsOf(*source), held->second);
    LibraryIndexFile::OpenGap(m_indices, SiblingsOf(*target), newIndex);
    m_indices[*target] = newIndex;
    SaveLibrary();
}

void NarrationLibrary::CollectEntries(const fs::path& absoluteFolder, PathList& folders,
                                      PathList& files) const
{
    for (const std::string& name : CatalogueNames(absoluteFolder, true))
    {
        const fs::path absolute = absoluteFolder / name;
        const fs::path path = LibraryIndexFile::ToLibraryPath(absolute);
        std::error_code error;
        if (fs::is_directory(absolute, error))
        {
            folders.push_back(path);
            CollectEntries(absolute, folders, files);
        }
        else
            files.push_back(path);
    }
}

bool NarrationLibrary::RemoveFile(const fs::path& path)
{
    const std::optional<fs::path> confined = Confine(path);
    if (!confined || *confined == fs::path(kTopFolder))
        return false;
    auto entry = m_indices.find(*confined);
    if (entry == m_indices.end())
        return false;
    const int32_t h = entry->second;
    m_indices.erase(entry);
    LibraryIndexFile::CloseGap(m_indices, SiblingsOf(*confined), h);
    const fs::path absolute = LibraryIndexFile::Absolute(*confined);
    std::error_code error;
    if (fs::is_directory(absolute, error))
    {
        LibraryIndexFile::ErasePath(m_folders, *confined);
        PathList folders, files;
        CollectEntries(absolute, folders, files);
        for (const fs::path& folder : folders)
        {
            LibraryIndexFile::ErasePath(m_folders, folder);
            m_indices.erase(folder);
        }
        for (const fs::path& file : files)
        {
            LibraryIndexFile::ErasePath(m_files, file);
            m_indices.erase(file);
        }
    }
    else
        LibraryIndexFile::ErasePath(m_files, *confined);
    fs::remove_all(absolute, error);
    SaveLibrary();
    return true;
}

int NarrationLibrary::RenameFile(const fs::path& oldPath, const fs::path& newPath)
{
    const std::optional<fs::path> from = Confine(oldPath);
    const std::optional<fs::path> to = Confine(newPath);
    if (!from || !to || *from == fs::path(kTopFolder) || *to == fs::path(kTopFolder))
        return -1;
    const fs::path absoluteFrom = LibraryIndexFile::Absolute(*from);
    const fs::path absoluteTo = LibraryIndexFile::Absolute(*to);
    std::error_code error;
    // Renaming onto an existing entry would replace it and lose its content.
    if (*from != *to && fs::exists(absoluteTo, error))
    {
        VE_LOG_WARNING("Cannot rename %s: %s exists already", from->string().c_str(),
                       to->string().c_str());
        return -1;
    }
    auto moveIndex = [this](const fs::path& a, const fs::path& b)
    { LibraryIndexFile::MoveEntry(m_indices, a, b); };
    if (fs::is_directory(absoluteFrom, error))
    {
        PathList folders, files;
        CollectEntries(absoluteFrom, folders, files);
        for (const fs::path& folder : folders)
        {
            const fs::path moved = Rebase(folder, *from, *to);
            moveIndex(folder, moved);
            LibraryIndexFile::ErasePath(m_folders, folder);
            m_folders.push_back(moved);
        }
        for (const fs::path& file : files)
        {
            const fs::path moved = Rebase(file, *from, *to);
            moveIndex(file, moved);
            LibraryIndexFile::ErasePath(m_files, file);
            m_files.push_back(moved);
        }
        moveIndex(*from, *to);
        LibraryIndexFile::ErasePath(m_folders, *from);
        m_folders.push_back(*to);
    }
    else
    {
        LibraryIndexFile::ErasePath(m_files, *from);
        m_files.push_back(*to);
        moveIndex(*from, *to);
    }
    fs::rename(absoluteFrom, absoluteTo, error);
    if (error)
        VE_LOG_WARNING("Cannot rename %s on disk: %s", from->string().c_str(),
                       error.message().c_str());
    SaveLibrary();
    return 0;
}
