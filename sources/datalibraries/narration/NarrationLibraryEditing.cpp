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

std::string NarrationLibrary::FreeName(const std::string& wished) const
{
    const std::string base = LibraryIndexFile::SafeName(wished);
    // A narration on disk that the catalogue does not list yet is taken as well: writing
    // over it would lose it.
    const auto taken = [&](const std::string& name)
    {
        return HasCollision(name + ".ven") ||
               FolderCatalogue::OnDisk(fs::path(kTopFolder) / (name + ".ven"));
    };
    std::string candidate = base;
    for (int n = 2; taken(candidate); ++n)
        candidate = base + std::to_string(n);
    return candidate;
}

fs::path NarrationLibrary::FinishCreate(const fs::path& path)
{
    if (std::find(m_files.begin(), m_files.end(), path) == m_files.end())
        m_files.push_back(path);
    // The new narration comes first; every other entry of the folder moves down one place.
    const int32_t count = m_catalogue.EntriesOf(path.parent_path());
    m_catalogue.Indices()[path] = count;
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
    m_catalogue.Indices().try_emplace(path, 0);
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
    m_catalogue.Indices()[*confined] =
        std::max(0, m_catalogue.EntriesOf(confined->parent_path()) - 1);
    SaveLibrary();
}

bool NarrationLibrary::CreateFolder(const fs::path& path)
{
    const fs::path library = LibraryIndexFile::ToLibraryPath(path);
    const std::optional<fs::path> confined = Confine(library.empty() ? path : library);
    if (library.empty() || !confined || *confined == fs::path(kTopFolder))
        return false;
    const int32_t count = m_catalogue.EntriesOf(confined->parent_path());
    std::error_code error;
    fs::create_directories(LibraryIndexFile::Absolute(*confined), error);
    if (error)
    {
        VE_LOG_ERROR("Cannot create the folder %s: %s", confined->string().c_str(),
                     error.message().c_str());
        return false;
    }
    m_catalogue.Indices()[*confined] = count;
    if (std::find(m_folders.begin(), m_folders.end(), *confined) == m_folders.end())
        m_folders.push_back(*confined);
    SaveLibrary();
    return true;
}

bool NarrationLibrary::ImportFile(const fs::path& source, const std::string& prefix)
{
    const fs::path path =
        fs::path(kTopFolder) / LibraryIndexFile::SafeName(prefix + source.filename().string());
    const int32_t count = m_catalogue.EntriesOf(kTopFolder);
    if (!LibraryIndexFile::CopyReplacing(source, LibraryIndexFile::Absolute(path)))
    {
        VE_LOG_ERROR("Cannot import %s", source.string().c_str());
        return false;
    }
    if (std::find(m_files.begin(), m_files.end(), path) == m_files.end())
    {
        m_files.push_back(path);
        m_catalogue.Indices()[path] = count;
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
    if (m_catalogue.UpdateGivenIndex(newIndex, oldIndex, path))
        SaveLibrary();
}

void NarrationLibrary::MoveFilePath(const fs::path& from, const fs::path& to, int32_t newIndex)
{
    if (m_catalogue.MoveGivenPath(from, to, newIndex))
        SaveLibrary();
}

bool NarrationLibrary::RemoveFile(const fs::path& path)
{
    const std::optional<fs::path> confined = Confine(path);
    if (!confined || *confined == fs::path(kTopFolder) || !m_catalogue.Indices().count(*confined))
        return false;
    const FolderCatalogue::Entries below = m_catalogue.Remove(*confined);
    LibraryIndexFile::ErasePath(m_folders, *confined);
    LibraryIndexFile::ErasePath(m_files, *confined);
    for (const fs::path& folder : below.folders)
        LibraryIndexFile::ErasePath(m_folders, folder);
    for (const fs::path& file : below.files)
        LibraryIndexFile::ErasePath(m_files, file);
    return true;
}

int NarrationLibrary::RenameFile(const fs::path& oldPath, const fs::path& newPath)
{
    const std::optional<fs::path> from = Confine(oldPath);
    const std::optional<fs::path> to = Confine(newPath);
    if (!from || !to || *from == fs::path(kTopFolder) || *to == fs::path(kTopFolder))
        return -1;
    const std::optional<FolderCatalogue::Moves> moves = m_catalogue.Rename(*from, *to);
    if (!moves)
        return -1;
    for (const auto& [old, moved] : moves->folders)
    {
        LibraryIndexFile::ErasePath(m_folders, old);
        m_folders.push_back(moved);
    }
    for (const auto& [old, moved] : moves->files)
    {
        LibraryIndexFile::ErasePath(m_files, old);
        m_files.push_back(moved);
    }
    return 0;
}
