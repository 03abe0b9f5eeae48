#include "configsettings/ConfigFiles.h"

#include "qeframework/qefilesystem/FileSystem.h"

#include <fstream>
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

std::optional<std::string> DefaultReadResource(const std::string& name)
{
    const Qe::FileHandle file =
        Qe::FileSystem::OpenFile(name, Qe::IFile::FILE_READ, Qe::Location::Resources);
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
