#include "datalibraries/VolumeLibrary.h"

#include "datalibraries/detail/VolumeLibraryDocument.h"
#include "generated/support/CSharpCallback.h"
#include "logging/Print.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
const char* const kLibraryFile = "VeltrinProjectsLibrary.json";
const char* const kOlderFile = "VeltrinLibrary.json";
const char* const kOldestFile = "ProjectLibrary.json";
const char* const kMandatoryFolder = "mandatory";

// s lies in folder F when s followed by a backslash begins with F followed by one.
bool LiesIn(const std::string& s, const std::string& folder)
{
    const std::string inner = s + "\\";
    const std::string outer = folder + "\\";
    return inner.compare(0, outer.size(), outer) == 0;
}

bool BeginsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

void ReplaceFirst(std::string& s, const std::string& from, const std::string& to)
{
    const size_t at = s.find(from);
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
}

bool IsInList(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}
} // namespace

std::string VolumeLibrary::LibraryEntry::GetTypeString(int32_t type)
{
    return type == 0 ? "dense" : type == 1 ? "sparse" : "";
}

VolumeLibrary::VolumeLibrary() : m_file(kLibraryFile) {}

VolumeLibrary::~VolumeLibrary() = default;

void VolumeLibrary::InitLibrary()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_isOldestFormat = false;
    if (m_file.Exists())
        return;
    // An older file is taken over as it is; the load converts it and its save writes the
    // current version. The older file itself stays.
    for (const char* older : {kOlderFile, kOldestFile})
    {
        DataLibraries::LibraryFile file(older);
        if (!file.Exists())
            continue;
        const Ve::Result<std::string> text = file.Read();
        if (!text)
        {
            // Left for a later start: a library made now would end the take-over.
            VE_LOG_WARNING("The volume library cannot be taken over: %s", text.Reason().c_str());
            return;
        }
        if (Ve::Status written = m_file.Write(*text); !written)
            VE_LOG_ERROR("The volume library cannot be taken over: %s", written.Reason().c_str());
        m_isOldestFormat = older == kOldestFile;
        return;
    }
    if (Ve::Status written = m_file.Write("{}"); !written)
        VE_LOG_ERROR("The volume library cannot be created: %s", written.Reason().c_str());
}

void VolumeLibrary::ReloadLibrary()
{
    InitLibrary();
    std::string loadedText;
    DataLibraries::VolumeLibraryDocument loaded;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
        m_hashes.clear();
        m_folders.clear();
        m_syncedFolders.clear();
        m_pendingCitations.clear();
        Ve::Result<DataLibraries::VolumeLibraryDocument> document = m_file.Load(
            [this, &loadedText](const std::string& text)
            {
                loadedText = text;
                return DataLibraries::ParseVolumeLibrary(
                    text, m_isOldestFormat ? DataLibraries::VolumeLibraryGeneration::Oldest
                                           : DataLibraries::VolumeLibraryGeneration::Current);
            });
        if (!document)
        {
            // Kept as it is: the next change moves it aside before writing.
            VE_LOG_WARNING("Failed to parse volume library: %s", document.Reason().c_str());
            return;
        }
        loaded = std::move(*document);
    }
    // The project files are asked with the library's mutex released, so that it never
    // nests with a project's locks.
    m_entries = std::move(loaded.entries);
    m_hashes = std::move(loaded.hashes);
    m_folders = std::move(loaded.folders);
    m_syncedFolders = std::move(loaded.syncedFolders);
    for (const std::string& name : loaded.undeterminedSignatures)
    {
        LibraryEntry& entry = m_entries[name];
        if (ProjectIO::IsAProjectFile(fs::path(entry.path)))
            entry.isSigned = ProjectIO::IsProjectSigned(fs::path(entry.path)) ? 1 : 0;
    }
    // A citation moves into its project's store; it stays in the file until the store
    // has taken it.
    for (const auto& [name, citation] : loaded.citations)
    {
        const std::string& path = m_entries[name].path;
        ProjectIO::Project project = ProjectIO::OpenProject(fs::path(path));
        ProjectIO::DBAccessor store = project.GetDBAccessor();
        if (!store.IsOpen() || !store.SetValue<std::string>("citation", citation))
        {
            VE_LOG_WARNING("The citation of %s stays in the volume library: its project %s "
                           "could not take it.",
                           name.c_str(), path.c_str());
            m_pendingCitations[name] = citation;
        }
    }
    AddMandatoryProjects();
    // A file that holds what the save would write already is left as it is.
    SaveUnless(&loadedText);
}

void VolumeLibrary::SaveLibrary()
{
    SaveUnless(nullptr);
}

void VolumeLibrary::SaveUnless(const std::string* unchanged)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string text = DataLibraries::WriteVolumeLibrary(m_entries, m_hashes, m_folders,
                                                               m_syncedFolders, m_pendingCitations);
    if (unchanged && *unchanged == text)
        return;
    if (Ve::Status written = m_file.Write(text); !written)
        VE_LOG_ERROR("The volume library could not be saved: %s", written.Reason().c_str());
}

std::string VolumeLibrary::GetFilePath()
{
    InitLibrary();
    return m_file.Absolute().string();
}

void VolumeLibrary::AddMandatoryProjects()
{
    const fs::path folder =
        Qe::FileSystem::GetAbsolutePath(kMandatoryFolder, Qe::Location::ProgramData);
    std::vector<std::string> files;
    Qe::FileSystem::GetFileList((folder / "*.veg").string(), files);
    for (const std::string& file : files)
    {
        const std::string name = fs::path(file).stem().string();
        if (m_entries.count(name) != 0)
            continue;
        if (Ve::Status named = DataLibraries::CheckName(name, "mandatory project name"); !named)
        {
            VE_LOG_WARNING("A mandatory project is left out: %s", named.Reason().c_str());
            continue;
        }
        LibraryEntry entry;
        entry.name = name;
        entry.type = 0;
        entry.path = (folder / fs::path(file)).generic_string();
        entry.isSigned = 1;
        entry.mandatory = true;
        std::string hash;
        {
            ProjectIO::Project project = ProjectIO::OpenProject(fs::path(entry.path));
            entry.creationDate = project.GetProjectCreationTime();
            entry.dataType = ProjectIO::GetDataTypeAsString(project.GetDataType());
            hash = project.GetProjectHash();
        }
        if (name.empty())
            continue;
        m_entries[name] = entry;
        if (!hash.empty())
            m_hashes[hash] = name;
        SaveLibrary();
    }
}

std::vector<VolumeLibrary::LibraryEntry> VolumeLibrary::GetLibraryEntries() const
{
    std::vector<LibraryEntry> entries;
    entries.reserve(m_entries.size());
    for (const auto& [name, entry] : m_entries)
        entries.push_back(entry);
    return entries;
}

VolumeLibrary::LibraryEntry VolumeLibrary::GetEntry(const std::string& name) const
{
    const auto found = m_entries.find(name);
    return found == m_entries.end() ? LibraryEntry() : found->second;
}

VolumeLibrary::LibraryEntry VolumeLibrary::GetEntryFromPath(const std::string& path) const
{
    for (const auto& [name, entry] : m_entries)
        if (entry.path == path)
            return entry;
    return LibraryEntry();
}

bool VolumeLibrary::HasEntry(const std::string& name) const
{
    return m_entries.count(name) != 0;
}

bool VolumeLibrary::HasProjectFile(const std::string& path) const
{
    for (const auto& [name, entry] : m_entries)
        if (entry.path == path)
            return true;
    return false;
}

VolumeLibrary::LibraryEntry VolumeLibrary::GetProjectByHash(const std::string& hash) const
{
    const auto found = m_hashes.find(hash);
    return found == m_hashes.end() ? LibraryEntry() : GetEntry(found->second);
}

std::string VolumeLibrary::GetHashByProject(const std::string& name) const
{
    for (const auto& [hash, project] : m_hashes)
        if (project == name)
            return hash;
    return std::string();
}

void VolumeLibrary::PutEntry(const LibraryEntry& entry, const std::string& hash, bool save)
{
    if (entry.name.empty())
        return;
    if (Ve::Status named = DataLibraries::CheckName(entry.name, "project name"); !named)
    {
        VE_LOG_ERROR("The entry is not stored in the volume library: %s", named.Reason().c_str());
        return;
    }
    m_entries[entry.name] = entry;
    if (!hash.empty())
        m_hashes[hash] = entry.name;
    if (save)
        SaveLibrary();
}

void VolumeLibrary::DeleteEntry(const std::string& name)
{
    VEASSERT(HasEntry(name), "No such entry in the volume library: %s", name.c_str());
    m_entries.erase(name);
    for (auto it = m_hashes.begin(); it != m_hashes.end(); ++it)
    {
        if (it->second == name)
        {
            m_hashes.erase(it);
            break;
        }
    }
    m_pendingCitations.erase(name);
    SaveLibrary();
    ReloadLibrary();
}

std::string VolumeLibrary::RenameEntry(const std::string& newName, const std::string& path)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const auto& item) { return item.second.path == path; });
    if (found == m_entries.end())
        return std::string();
    const LibraryEntry old = found->second;
    if (Ve::Status named = DataLibraries::CheckName(newName, "new project name");
        !named || newName.empty())
    {
        VE_LOG_ERROR("The project %s is not renamed: %s", path.c_str(),
                     newName.empty() ? "the new name is empty" : named.Reason().c_str());
        return std::string();
    }
    if (newName != old.name && m_entries.count(newName) != 0)
    {
        VE_LOG_ERROR("The project %s is not renamed: the library holds a project named %s.",
                     path.c_str(), newName.c_str());
        return std::string();
    }

    // The folder up to the last separator of either kind; the files the library names use
    // '/'.
    const size_t separator = path.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? path : path.substr(0, separator);
    const fs::path source = fs::path(path);
    const std::string oldStem = source.stem().string();
    const bool imaris = path.size() >= 3 && path.compare(path.size() - 3, 3, "ims") == 0;
    const std::string newPath = imaris ? path : folder + "/" + newName + ".veg";
    const fs::path target = fs::path(newPath);
    const fs::path dir = fs::path(folder);

    // Every file of the project with its new name, listed before anything moves: a target
    // that exists already refuses the whole rename, so that no file of another project is
    // written over. An Imaris file keeps its name, and so its store and masks keep theirs.
    std::vector<std::pair<fs::path, fs::path>> moves;
    std::error_code error;
    if (!imaris)
    {
        moves.emplace_back(source, target);
        for (const char* extension : {".vem", ".bak"})
        {
            fs::path from = source, to = target;
            moves.emplace_back(from.replace_extension(extension), to.replace_extension(extension));
        }
        moves.emplace_back(dir / fs::path(oldStem + "_meta"), dir / fs::path(newName + "_meta"));
        std::vector<std::string> experiments;
        if (fs::exists(source, error))
        {
            const ProjectIO::Project project = ProjectIO::OpenProject(source);
            experiments = project.GetDBAccessor().GetDirectories();
        }
        for (const std::string& experiment : experiments)
        {
            const std::string suffix = experiment == "default" ? "" : "_" + experiment;
            for (const char* extension : {".vek", ".mib"})
                moves.emplace_back(dir / fs::path(oldStem + suffix + extension),
                                   dir / fs::path(newName + suffix + extension));
        }
    }
    for (const auto& [from, to] : moves)
    {
        if (from != to && fs::exists(from, error) && fs::exists(to, error))
        {
            VE_LOG_ERROR("The project %s is not renamed: %s exists already.", path.c_str(),
                         to.string().c_str());
            return std::string();
        }
    }
    for (const auto& [from, to] : moves)
        if (from != to && fs::exists(from, error))
            Qe::FileSystem::Rename(from, to, Qe::Location::WorkingDir);

    LibraryEntry renamed = old;
    renamed.path = newPath;
    renamed.name = newName;
    renamed.mandatory = false;
    m_entries.erase(found);
    m_entries[newName] = renamed;
    if (const auto citation = m_pendingCitations.find(old.name);
        citation != m_pendingCitations.end())
    {
        std::string text = citation->second;
        m_pendingCitations.erase(citation);
        m_pendingCitations[newName] = text;
    }
    for (auto& [hash, name] : m_hashes)
    {
        if (name == oldStem)
        {
            name = newName;
            break;
        }
    }
    SaveLibrary();
    return newPath;
}

bool VolumeLibrary::ImportProject(const std::string& path)
{
    return ImportProject(fs::path(path));
}

bool VolumeLibrary::ImportProject(const fs::path& path)
{
    if (!ProjectIO::IsAProjectFile(path))
        return false;
    LibraryEntry entry;
    entry.path = path.string();
    entry.name = path.stem().string();
    entry.isSigned = ProjectIO::IsProjectSigned(path) ? 1 : 0;
    if (entry.name.empty())
        return true;
    if (Ve::Status named = DataLibraries::CheckName(entry.name, "project name"); !named)
    {
        VE_LOG_ERROR("The project %s is not imported: %s", entry.path.c_str(),
                     named.Reason().c_str());
        return false;
    }
    for (auto& [name, listed] : m_entries)
        if (listed.path == entry.path)
        {
            // The same project again: its folder, notes and grade are the user's and stay.
            listed.isSigned = entry.isSigned;
            SaveLibrary();
            return true;
        }
    if (m_entries.count(entry.name))
    {
        // Another project of that name: it joins beside the listed one under a free name.
        const std::string stem = entry.name;
        for (int n = 2; m_entries.count(entry.name); ++n)
            entry.name = stem + std::to_string(n);
        Print(LogLevel::Info, "The project %s is listed as %s: %s names another project.",
              entry.path.c_str(), entry.name.c_str(), stem.c_str());
    }
    m_entries[entry.name] = entry;
    SaveLibrary();
    return true;
}

VolumeLibrary::LibraryEntry VolumeLibrary::CreateEntryFromPath(std::string path, std::string name,
                                                               std::string folder, bool synced)
{
    LibraryEntry entry;
    entry.path = std::move(path);
    entry.name = std::move(name);
    if (!IsInList(FolderList(synced), folder))
    {
        DeleteFolder(folder, false, synced, true);
        FolderList(synced).push_back(folder);
        AddMandatoryProjects();
        SaveLibrary();
    }
    entry.displayPath = std::move(folder);
    return entry;
}

std::vector<std::string>& VolumeLibrary::FolderList(bool synced)
{
    return synced ? m_syncedFolders : m_folders;
}

std::vector<std::string> VolumeLibrary::GetFolders(bool synced) const
{
    return synced ? m_syncedFolders : m_folders;
}

void VolumeLibrary::AddFolder(const std::string& folder, bool synced, bool save)
{
    DeleteFolder(folder, false, synced, save);
    FolderList(synced).push_back(folder);
    AddMandatoryProjects();
    if (save)
        SaveLibrary();
}

void VolumeLibrary::DeleteFolder(const std::string& folder, bool removeEntries, bool synced,
                                 bool save)
{
    std::vector<std::string>& list = FolderList(synced);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& item) { return LiesIn(item, folder); }),
               list.end());
    if (removeEntries)
    {
        for (auto it = m_entries.begin(); it != m_entries.end();)
        {
            LibraryEntry& entry = it->second;
            if (!LiesIn(entry.displayPath, folder))
            {
                ++it;
            }
            else if (entry.mandatory && !synced)
            {
                entry.displayPath.clear();
                ++it;
            }
            else
            {
                it = m_entries.erase(it);
            }
        }
    }
    if (save)
        SaveLibrary();
}

void VolumeLibrary::UpdateFolder(const std::string& oldFolder, const std::string& newFolder,
                                 bool synced)
{
    std::vector<std::string>& list = FolderList(synced);
    if (IsInList(list, newFolder))
        return;
    const auto first = std::find(list.begin(), list.end(), oldFolder);
    if (first != list.end())
        *first = newFolder;
    const std::string inner = oldFolder + "\\";
    for (std::string& folder : list)
        if (BeginsWith(folder, inner))
            ReplaceFirst(folder, oldFolder, newFolder);
    for (auto& [name, entry] : m_entries)
        if (entry.displayPath == oldFolder || BeginsWith(entry.displayPath, inner))
            ReplaceFirst(entry.displayPath, oldFolder, newFolder);
    SaveLibrary();
}

void VolumeLibrary::SetRemoteProjectOpenedCallback(CSharpCallback* callback)
{
    m_remoteProjectOpenedCallback = callback;
}

void VolumeLibrary::TriggerRemoteProjectOpenedCallback(const std::string& text)
{
    if (m_remoteProjectOpenedCallback)
        m_remoteProjectOpenedCallback->PerformVoidCallbackStringArg(text);
}
