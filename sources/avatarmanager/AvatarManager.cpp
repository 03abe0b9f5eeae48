#include "avatarmanager/AvatarManager.h"

#include "avatarmanager/AvatarCacheName.h"
#include "avatarmanager/AvatarModel.h"
#include "avatarmanager/AvatarServices.h"
#include "avatarmanager/AvatarSource.h"
#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace
{
constexpr const char* kOwnKey = "avatar";
constexpr int kSlots = 32;

std::filesystem::path CachePath(const std::string& name)
{
    return Qe::FileSystem::GetAbsolutePath(std::filesystem::path("avatars") / name,
                                           Qe::Location::LocalAppData);
}

std::string FileNameOf(int slot, const std::string& fileName)
{
    return slot == -1 ? std::string("avatar.glb") : fileName;
}

float NewBlinkTimer()
{
    return 5.0f + 10.0f * float(std::rand()) / 32767.0f;
}

// The whole file, at most the download limit.
Ve::Result<std::string> ReadCached(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return Ve::Status::Error("the avatar file cannot be read");
    if (size > Avatar::kMaxBodyBytes)
        return Ve::Status::Error("the avatar file is larger than 16 MiB");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return Ve::Status::Error("the avatar file cannot be read");
    return bytes;
}
} // namespace

AvatarManager::AvatarManager(AvatarServices* services)
    : m_services(services), m_taskManager(std::make_unique<TaskManager>()), m_slotModelNames(kSlots)
{
    m_taskManager->Start(TaskManager::GetDefaultWorkerCount());
    InitProgram();
    m_blinkTimers[-1] = NewBlinkTimer();
}

AvatarManager::~AvatarManager()
{
    // No completion may run on a manager that is gone: the pool stops first.
    m_taskManager->Stop();
}

const std::string& AvatarManager::GetSlotModelName(int slot) const
{
    static const std::string none;
    return slot >= 0 && slot < kSlots ? m_slotModelNames[size_t(slot)] : none;
}

void AvatarManager::WaitForTasks()
{
    m_taskManager->WaitForAll();
}

void AvatarManager::AddModel(int slot, const std::string& fileName)
{
    auto model = std::make_shared<tinygltf::Model>();
    m_taskManager->AddTask(
        TaskManager::Task([this, slot, fileName, model](TaskManager::Task::Completion& completion)
                          { LoadModelFile(slot, fileName, model, completion); }));
}

void AvatarManager::LoadModelFile(int slot, const std::string& fileName,
                                  std::shared_ptr<tinygltf::Model> model,
                                  std::function<void()>& completion)
{
    const std::string key = slot == -1 ? std::string(kOwnKey) : fileName;
    Ve::Status status = Ve::Status::Ok();
    if (slot != -1 && !Avatar::SafeCacheName(fileName + ".", 0))
        status = Ve::Status::Error("the avatar's cache name is not a plain file name");
    else
    {
        const Ve::Result<std::string> bytes = ReadCached(CachePath(FileNameOf(slot, fileName)));
        if (!bytes.IsOk())
            status = bytes.GetStatus();
        else
            status = Avatar::LoadAvatarModel(reinterpret_cast<const uint8_t*>(bytes.Value().data()),
                                             bytes.Value().size(), *model);
    }
    completion = [this, slot, status, key, model] { OnModelLoaded(slot, status, key, model); };
}

void AvatarManager::OnModelLoaded(int slot, const Ve::Status& status, const std::string& key,
                                  std::shared_ptr<tinygltf::Model> model)
{
    if (slot >= 0 && slot < kSlots)
        m_loadingSlots &= ~(1u << slot);
    if (!status.IsOk())
    {
        Print(LogLevel::Info, "Err: %s\n", status.Reason().c_str());
        Print(LogLevel::Info, "Failed to load the avatar.\n");
        if (slot >= 0)
        {
            // A file that fails once fails every time: it goes, and is fetched again only
            // after the back-off.
            std::error_code ignored;
            std::filesystem::remove(CachePath(key), ignored);
            m_retries.Failed(key, Avatar::RetrySchedule::Clock::now());
        }
        return;
    }
    if (slot >= 0 && slot < kSlots)
        m_slotModelNames[size_t(slot)] = key;
    m_models[key] = model;
    UploadModelBuffers(key, *model);
    UploadTextures(key, *model);
}

bool AvatarManager::DownloadAvatar(const std::string& url, unsigned char version, int slot,
                                   bool isRemote)
{
    const std::optional<std::string> name = Avatar::SafeCacheName(url, version);
    if ((isRemote && !name) || !m_services)
        return false;
    ++m_downloads;
    const Ve::Result<std::string> body = Avatar::FetchAvatar(m_services->GetHttpService(), url);
    if (!body.IsOk())
    {
        Print(LogLevel::Warning, "The avatar download failed: %s\n",
              body.GetStatus().Reason().c_str());
        return false;
    }
    const std::filesystem::path folder =
        Qe::FileSystem::GetAbsolutePath("avatars", Qe::Location::LocalAppData);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        std::filesystem::create_directories(folder, error);
    const std::filesystem::path target = folder / (isRemote ? *name : std::string("avatar.glb"));
    // Written beside and renamed, so that the frame never finds half a file.
    const Ve::Status written =
        Platform::ReplaceFileDurably(target, Platform::TempPathBeside(target), body.Value());
    if (!written.IsOk())
    {
        Print(LogLevel::Warning, "The avatar cannot be stored: %s\n", written.Reason().c_str());
        return false;
    }
    if (!isRemote)
    {
        int next = 0;
        if (ConfigManager::GetStringVariable("avatarGlbURL") == url)
            next = (ConfigManager::GetIntVariable("avatarGlbVersion") + 1) % 256;
        else
            ConfigManager::SetStringVariable("avatarGlbURL", url);
        ConfigManager::SetIntVariable("avatarGlbVersion", next);
        AddModel(slot, "");
    }
    return true;
}

void AvatarManager::DeleteAvatar()
{
    const std::string url = ConfigManager::GetStringVariable("avatarGlbURL");
    const int version = ConfigManager::GetIntVariable("avatarGlbVersion");
    if (const auto name = Avatar::SafeCacheName(url, uint8_t(version & 0xff)))
        Qe::FileSystem::Delete(std::filesystem::path("avatars") / *name,
                               Qe::Location::LocalAppData);
    Qe::FileSystem::Delete("avatars/avatar.glb", Qe::Location::LocalAppData);
    ConfigManager::SetStringVariable("avatarGlbURL", "");
    ConfigManager::SetIntVariable("avatarGlbVersion", 0);
}

bool AvatarManager::HasUserAvatar(int slot) const
{
    if (slot == -1)
        return m_models.count(kOwnKey) != 0;
    return slot >= 0 && slot < kSlots && !m_slotModelNames[size_t(slot)].empty();
}

void AvatarManager::Update(float seconds)
{
    m_taskManager->RunMainThreadTasks();
    for (auto& [slot, timer] : m_blinkTimers)
        timer = timer >= 0.0f ? timer - seconds : NewBlinkTimer();
    FollowWorldState();
}

void AvatarManager::LogRefusal(int slot, const std::string& reason)
{
    if (m_loggedRefusals.insert({slot, reason}).second)
        Print(LogLevel::Warning, "The avatar of slot %d is refused: %s\n", slot, reason.c_str());
}

void AvatarManager::FollowWorldState()
{
    if (!m_services)
        return;
    const StateSync::WorldState* world = m_services->GetWorldState();
    const int own = m_services->GetLocalSlot();
    const int narration = m_services->GetNarrationState();
    if (!world || (own < 1 && narration != 2 && narration != 3) || !world->m_changed)
        return;
    const uint32_t occupied = m_services->GetClientSlots() | 1u;
    StateSync::StringList urls;
    if (!StateSync::WorldStateFields::GetStringListField(world->m_sections,
                                                         StateSync::UserAvatarURLsSection, urls))
        urls.clear();
    urls.resize(kSlots);
    if (urls[0].empty() && !m_slotModelNames[0].empty())
        m_slotModelNames[0].clear();
    std::optional<std::vector<std::string>> hosts;
    const auto now = Avatar::RetrySchedule::Clock::now();
    for (int s = 0; s < kSlots; ++s)
    {
        const std::string& url = urls[size_t(s)];
        const uint32_t bit = 1u << s;
        if ((own > 0 && s == own) || url.empty() || !(occupied & bit) ||
            ((m_downloadingSlots | m_loadingSlots) & bit))
            continue;
        const uint8_t version =
            world->Get<uint8_t>(StateSync::WorldStateBlock::UserAvatarVersions + size_t(s));
        // A slot's announcement is checked once; the frames after that only compare it.
        Announcement& seen = m_announcements[size_t(s)];
        if (!seen.valid || seen.url != url || seen.version != version)
        {
            if (!hosts)
                hosts = Avatar::AllowedHosts();
            seen = Announcement{true, url, version, {}};
            const Ve::Status allowed = Avatar::CheckAvatarUrl(url, *hosts);
            const std::optional<std::string> cacheName = Avatar::SafeCacheName(url, version);
            if (!allowed.IsOk())
                LogRefusal(s, allowed.Reason());
            else if (!cacheName)
                LogRefusal(s, "the avatar URL gives no plain cache file name");
            else
                seen.name = *cacheName;
        }
        if (seen.name.empty() || m_slotModelNames[size_t(s)] == seen.name)
            continue;
        const std::string name = seen.name;
        std::error_code error;
        if (std::filesystem::is_regular_file(CachePath(name), error))
        {
            if (m_models.count(name))
                m_slotModelNames[size_t(s)] = name;
            else
            {
                m_loadingSlots |= bit;
                AddModel(s, name);
            }
            continue;
        }
        // Another slot fetching the same file already: this one finds it when it is there.
        if (!m_retries.MayTry(name, now) || m_downloadingNames.count(name))
            continue;
        m_downloadingSlots |= bit;
        m_downloadingNames.insert(name);
        m_taskManager->AddTask(TaskManager::Task(
            [this, url, version, s, name](TaskManager::Task::Completion& completion)
            {
                const bool stored = DownloadAvatar(url, version, s, true);
                if (stored)
                    m_retries.Succeeded(name);
                else
                    m_retries.Failed(name, Avatar::RetrySchedule::Clock::now());
                completion = [this, s, name]
                {
                    m_downloadingSlots &= ~(1u << s);
                    m_downloadingNames.erase(name);
                };
            }));
    }
    ReleaseUnused();
}

void AvatarManager::ReleaseUnused()
{
    for (auto it = m_models.begin(); it != m_models.end();)
    {
        const std::string& key = it->first;
        const bool used =
            key == kOwnKey || std::find(m_slotModelNames.begin(), m_slotModelNames.end(), key) !=
                                  m_slotModelNames.end();
        if (used)
        {
            ++it;
            continue;
        }
        ReleaseGpu(key);
        it = m_models.erase(it);
    }
}
