#include "configsettings/ConfigFiles.h"

#include "platform/ModulePath.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "resources/ResourceArchive.h"

#include <fstream>
#include <memory>
#include <mutex>

namespace ConfigFiles
{
namespace
{
struct Overrides
{
    std::mutex mutex;
    std::filesystem::path settingsFolder;
    ResourceReader resourceReader;
};

Overrides& GetOverrides()
{
    static Overrides overrides;
    return overrides;
}

std::filesystem::path DefaultSettingsFolder()
{
    return Qe::FileSystem::GetAbsolutePath("config.xml", Qe::Location::LocalAppData).parent_path();
}

std::optional<std::string> ReadWhole(const Qe::FileHandle& file)
{
    if (!file.Valid())
    {
        return std::nullopt;
    }
    std::string bytes(file.GetSize(), '\0');
    size_t count = 0;
    file.Seek(0);
    if (!file.Read(bytes.data(), bytes.size(), &count) || count != bytes.size())
    {
        return std::nullopt;
    }
    return bytes;
}

// The resource archive of a process in which no engine has registered one (a script that
// makes a manager of its own): where the engine would find it, else the build's, in the
// parent of this library's folder. Looked for once, read from, never registered.
std::optional<std::string> ReadUnregisteredArchive(const std::string& name)
{
    static std::mutex mutex;
    static bool looked = false;
    static std::unique_ptr<Qe::ZipReader> archive;
    std::lock_guard<std::mutex> lock(mutex);
    if (!looked)
    {
        looked = true;
        std::filesystem::path path = Qe::FindResourceArchive();
        if (path.empty())
        {
            const std::filesystem::path library =
                Platform::GetModulePath(reinterpret_cast<const void*>(&ReadResource));
            std::error_code error;
            if (!library.empty() && std::filesystem::is_regular_file(
                                        library.parent_path().parent_path() / "data.qe", error))
            {
                path = library.parent_path().parent_path() / "data.qe";
            }
        }
        if (!path.empty())
        {
            archive = std::make_unique<Qe::ZipReader>(
                Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::WorkingDir),
                Qe::GetResourceArchivePassword().c_str());
        }
    }
    if (!archive || !archive->IsValid())
    {
        return std::nullopt;
    }
    return ReadWhole(archive->OpenFile(name.c_str()));
}

std::optional<std::string> DefaultReadResource(const std::string& name)
{
    if (auto bytes = ReadWhole(
            Qe::FileSystem::OpenFile(name, Qe::IFile::FILE_READ, Qe::Location::Resources)))
    {
        return bytes;
    }
    return ReadUnregisteredArchive(name);
}
} // namespace

void SetSettingsFolder(const std::filesystem::path& folder)
{
    Overrides& o = GetOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.settingsFolder = folder;
}

std::filesystem::path GetSettingsFolder()
{
    Overrides& o = GetOverrides();
    {
        std::lock_guard<std::mutex> lock(o.mutex);
        if (!o.settingsFolder.empty())
        {
            return o.settingsFolder;
        }
    }
    return DefaultSettingsFolder();
}

void SetResourceReader(ResourceReader reader)
{
    Overrides& o = GetOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.resourceReader = std::move(reader);
}

std::optional<std::string> ReadResource(const std::string& name)
{
    ResourceReader reader;
    {
        Overrides& o = GetOverrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        reader = o.resourceReader;
    }
    return reader ? reader(name) : DefaultReadResource(name);
}

ResourceReader FolderReader(const std::filesystem::path& folder)
{
    return [folder](const std::string& name) -> std::optional<std::string>
    { return ReadFile(folder / name, SIZE_MAX - 1); };
}

std::optional<std::string> ReadFile(const std::filesystem::path& path, size_t limit)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
    {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    while (bytes.size() <= limit)
    {
        const size_t want = std::min(sizeof(buffer), limit + 1 - bytes.size());
        in.read(buffer, std::streamsize(want));
        const std::streamsize got = in.gcount();
        if (got <= 0)
        {
            break;
        }
        bytes.append(buffer, size_t(got));
    }
    if (in.bad())
    {
        return std::nullopt;
    }
    return bytes;
}
} // namespace ConfigFiles
