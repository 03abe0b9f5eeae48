#include "projectfileio/ProjectIO.h"

#include "logging/Print.h"
#include "projectfileio/detail/FileFormat.h"
#include "projectfileio/detail/OpenProjects.h"
#include "projectfileio/detail/ProjectImplImaris.h"
#include "projectfileio/detail/ProjectImplStandard.h"
#include "qeframework/qefilesystem/file/CFile.h"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace ProjectIO
{
namespace
{
// The projects open in this process, so that a second open of a path shares the
// first (two writers of one container, or two openers of one metadata store, would
// collide). An entry stays until its project has fully closed.
struct Registry
{
    std::mutex mutex;
    std::condition_variable closed;
    std::map<std::filesystem::path, std::weak_ptr<ProjectImpl>> open;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

std::filesystem::path Key(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path key =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
    return error ? std::filesystem::absolute(path) : key;
}

// Waits while a project of that key is still closing; true when one is open (and
// gives it back in `open`). Registry mutex held.
bool FindOpen(Registry& registry, std::unique_lock<std::mutex>& lock,
              const std::filesystem::path& key, std::shared_ptr<ProjectImpl>& open)
{
    for (;;)
    {
        auto it = registry.open.find(key);
        if (it == registry.open.end())
        {
            return false;
        }
        if ((open = it->second.lock()))
        {
            return true;
        }
        registry.closed.wait(lock);
    }
}

// Closes the last handle's project, then lets openers of the same path go on.
void CloseAndUnregister(std::shared_ptr<ProjectImpl> last, const std::filesystem::path& key)
{
    last.reset();
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.open.find(key);
    if (it != registry.open.end() && it->second.expired())
    {
        registry.open.erase(it);
    }
    registry.closed.notify_all();
}

// Registers a new implementation; the handle's last owner closes the project and
// then removes the entry.
Project Register(Registry& registry, const std::filesystem::path& key,
                 std::shared_ptr<ProjectImpl> impl)
{
    ProjectImpl* raw = impl.get();
    auto release = [impl, key](ProjectImpl*) mutable
    {
        // A project's own worker cannot wait for (and join) its pools: when the last
        // handle goes there, the project closes on a thread of its own.
        if (impl->IsOwnThread())
        {
            std::thread(CloseAndUnregister, std::move(impl), key).detach();
            return;
        }
        CloseAndUnregister(std::move(impl), key);
    };
    std::shared_ptr<ProjectImpl> shared(raw, std::move(release));
    registry.open[key] = shared;
    return Project(shared);
}

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// A container whose conversion never finished: its header still says incomplete.
bool IsInterruptedConversion(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    uint32_t words[2] = {0, 0};
    if (!in.read(reinterpret_cast<char*>(words), sizeof words))
    {
        // Not even its header was written.
        return true;
    }
    return words[0] == IO_MAGIC_INT && (words[1] & IO_FLAG_INCOMPLETE) != 0;
}

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}
} // namespace

std::shared_ptr<ProjectImpl> FindOpenProject(const std::filesystem::path& path)
{
    if (path.empty())
    {
        return nullptr;
    }
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.open.find(Key(path));
    return it == registry.open.end() ? nullptr : it->second.lock();
}

Project CreateProject(const std::filesystem::path& folder, const std::string& name, bool maskMode)
{
    if (!IsPlainName(name))
    {
        VE_LOG_ERROR("\"%s\" is not a usable project name.", name.c_str());
        return {};
    }
    std::error_code error;
    std::filesystem::path path;
    if (maskMode)
    {
        path = folder / (name + ".vek");
    }
    else
    {
        const std::filesystem::path projectFolder = folder / name;
        std::filesystem::create_directories(projectFolder, error);
        path = projectFolder / (name + ".veg");
        if (error)
        {
            VE_LOG_ERROR("The project folder %s could not be created: %s", projectFolder.c_str(),
                         error.message().c_str());
            return {};
        }
        if (std::filesystem::exists(path, error))
        {
            if (IsInterruptedConversion(path))
            {
                // Never removed here: it is the user's folder, and it may be all there is.
                VE_LOG_ERROR("A project named %s exists already in %s: it is a conversion that "
                             "was interrupted and cannot be opened. Remove the folder %s to "
                             "convert the project again under this name.",
                             name.c_str(), folder.c_str(), projectFolder.c_str());
            }
            else
            {
                VE_LOG_ERROR("A project named %s exists already in %s.", name.c_str(),
                             folder.c_str());
            }
            return {};
        }
    }
    Registry& registry = GetRegistry();
    // Declared before the lock: a handle found here must not be the last one to go
    // while the registry is locked.
    std::shared_ptr<ProjectImpl> open;
    std::unique_lock lock(registry.mutex);
    const std::filesystem::path key = Key(path);
    if (FindOpen(registry, lock, key, open))
    {
        VE_LOG_ERROR("%s is open and cannot be created anew.", path.c_str());
        return {};
    }
    Ve::Result<std::shared_ptr<ProjectImplStandard>> created =
        ProjectImplStandard::Create(path, maskMode);
    if (!created)
    {
        VE_LOG_ERROR("%s", created.Reason().c_str());
        return {};
    }
    return Register(registry, key, std::move(created).Value());
}

Project OpenProject(const std::filesystem::path& path)
{
    Registry& registry = GetRegistry();
    std::shared_ptr<ProjectImpl> open;
    std::unique_lock lock(registry.mutex);
    const std::filesystem::path key = Key(path);
    if (FindOpen(registry, lock, key, open))
    {
        return Project(open);
    }
    std::shared_ptr<ProjectImpl> impl;
    if (LowerExtension(path) == ".ims")
    {
        Ve::Result<std::shared_ptr<ProjectImplImaris>> imaris = ProjectImplImaris::Open(path);
        if (!imaris)
        {
            VE_LOG_ERROR("The Imaris file %s cannot be opened as a project: %s", path.c_str(),
                         imaris.Reason().c_str());
            return {};
        }
        impl = std::move(imaris.Value());
    }
    else
    {
        Ve::Result<std::shared_ptr<ProjectImplStandard>> opened = ProjectImplStandard::Open(path);
        if (!opened)
        {
            VE_LOG_ERROR("%s", opened.Reason().c_str());
            return {};
        }
        impl = std::move(opened).Value();
    }
    return Register(registry, key, std::move(impl));
}

bool IsAProjectFile(const std::filesystem::path& path)
{
    const std::string extension = LowerExtension(path);
    return extension == ".veg" || extension == ".ims";
}

bool IsProjectSigned(const std::filesystem::path& path)
{
    Qe::FileHandle file(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path);
    uint32_t magic = 0;
    uint32_t version = 0;
    return file.Valid() && file.ReadUInt(magic) && file.ReadUInt(version) &&
           magic == IO_MAGIC_INT && (version & (IO_FLAG_PROTECTED | IO_FLAG_SIGNED)) != 0;
}

std::string GetDataTypeAsString(DataType dataType)
{
    switch (int(dataType))
    {
    case UINT8:
        return "8-Bit";
    case UINT16:
        return "16-Bit";
    case UINT32:
        return "32-Bit";
    case HALF_FLOAT:
        return "Half-Float";
    case FLOAT:
        return "Float";
    default:
        return "";
    }
}
} // namespace ProjectIO
