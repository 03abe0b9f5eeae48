#include "datalibraries/supplemental/SupplementalLibrary.h"

#include "configsettings/ConfigManager.h"
#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/supplemental/detail/SupplementalLibraryDetail.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace fs = std::filesystem;
using namespace SupplementalLibraryDetail;

namespace SupplementalLibraryDetail
{
bool IsCatalogued(const fs::path& absoluteFolder, const std::string& name)
{
    std::error_code error;
    const bool isFolder = fs::is_directory(absoluteFolder / name, error);
    const bool namedFolder =
        SupplementalLibrary::GetFileFormat(name) == SupplementalLibrary::Folder;
    if (isFolder != namedFolder)
        VE_LOG_WARNING("The supplemental library leaves out %s: a %s whose name %s",
                       (absoluteFolder / name).string().c_str(), isFolder ? "folder" : "file",
                       isFolder ? "has an extension" : "has none");
    return isFolder == namedFolder;
}

std::optional<fs::path> Confine(const fs::path& path)
{
    return LibraryIndexFile::Confine(path, kTopFolder);
}
} // namespace SupplementalLibraryDetail

SupplementalLibrary::SupplementalFileFormat SupplementalLibrary::GetFileFormat(const fs::path& path)
{
    // The last component of either separator's path.
    std::string name = path.string();
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    std::string extension = fs::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    if (extension.empty())
        return Folder;
    if (extension == ".PNG")
        return Image;
    if (extension == ".VEX")
        return Card;
    if (extension == ".MP4")
        return Video;
    return Unknown;
}

void SupplementalLibrary::File(const fs::path& path)
{
    if (GetFileFormat(path) == Folder)
        m_folders.push_back(path);
    else
        m_files[GetFileFormat(path)].push_back(path);
}

SupplementalLibrary::SupplementalLibrary() : m_catalogue(kTopFolder, kLibraryFile, IsCatalogued) {}

void SupplementalLibrary::ReloadLibrary()
{
    // A missing library file is made from a scan of the folder; the lists come from the load.
    m_catalogue.CreateIfMissing([](const fs::path&, bool) {});
    const Ve::Status loaded = m_catalogue.Load();
    m_folders.clear();
    m_files.clear();
    if (!loaded)
    {
        // The file stays as it is; the library opens empty and sets it aside before the
        // first change is saved.
        Print(LogLevel::Warning, "Failed to parse supplemental library: %s",
              loaded.Reason().c_str());
        PrintFunc("File:%s\nline:%d\n", "sources/datalibraries/supplementallibrary", __LINE__);
        m_activeFiles.clear();
        return;
    }
    // Rebuilt from the file: entries removed from it stay removed.
    for (const auto& [path, index] : m_catalogue.Indices())
        File(path);
    SetActiveFilesList(ConfigManager::GetStringVariable(kActiveDirectoryKey));
}

bool SupplementalLibrary::SaveLibrary()
{
    return m_catalogue.Save();
}

void SupplementalLibrary::SetActiveFilesList(const fs::path& directory)
{
    m_activeFiles.clear();
    fs::path relative;
    if (!directory.empty())
    {
        const std::optional<fs::path> confined =
            Confine(fs::path(kTopFolder) / directory.generic_string());
        if (confined)
            relative = confined->lexically_relative(kTopFolder);
    }
    m_activeDirectory = relative;
    AppendActiveFiles(LibraryIndexFile::Absolute(fs::path(kTopFolder) / relative), 0);
    // Stored, saved and announced to the host's change callback.
    ConfigManager::SetStringVariable(kActiveDirectoryKey, relative.generic_string());
    m_isActiveDirectoryDirty = true;
}

void SupplementalLibrary::AppendActiveFiles(const fs::path& absoluteFolder, int depth)
{
    // Folders link only downwards on disk, but a link loop must not recurse forever.
    if (depth > 64)
        return;
    std::map<int32_t, fs::path> ordered;
    for (const std::string& name : m_catalogue.Names(absoluteFolder))
    {
        const fs::path path = LibraryIndexFile::ToLibraryPath(absoluteFolder / name);
        if (path.empty())
            continue;
        ordered[m_catalogue.Indices().try_emplace(path, 0).first->second] = path;
    }
    for (const auto& [index, path] : ordered)
    {
        if (GetFileFormat(path) == Folder)
            AppendActiveFiles(LibraryIndexFile::Absolute(path), depth + 1);
        else
            m_activeFiles.push_back(path);
    }
}

void SupplementalLibrary::CollectEntries(const fs::path& absoluteFolder, PathList& folders,
                                         PathList& files) const
{
    m_catalogue.Collect(absoluteFolder, folders, files);
}

int32_t SupplementalLibrary::GetIndexByPath(const fs::path& path)
{
    const std::optional<fs::path> confined = Confine(path);
    if (!confined)
        return 0;
    return m_catalogue.Indices().try_emplace(*confined, 0).first->second;
}

std::string SupplementalLibrary::GetPath(const std::string& name)
{
    for (const fs::path& file : m_files[GetFileFormat(name)])
        if (file.filename() == fs::path(name))
            return file.generic_string();
    return "";
}

bool SupplementalLibrary::HasFile(const std::string& name)
{
    const fs::path stem = fs::path(name).stem();
    const PathList& list = m_files[GetFileFormat(name)];
    return std::any_of(list.begin(), list.end(),
                       [&](const fs::path& file) { return file.stem() == stem; });
}
