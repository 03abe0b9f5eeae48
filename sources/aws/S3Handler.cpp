#include "aws/S3Handler.h"

#include "configsettings/ConfigManager.h"
#include "generated/support/CSharpCallback.h"
#include "logging/Print.h"
#include "online/UserAuthenticator.h"
#include "platform/aws/StorageApi.h"

#include <chrono>
#include <vector>

namespace
{
constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kFirstPause{100};
const char* const kConfigUploadSetting = "uploadConfigToCloud";

// A path inside the user's folder: relative, and no part that walks elsewhere.
bool IsPlainStoragePath(const std::filesystem::path& path)
{
    if (path.empty() || path.is_absolute() || path.has_root_name())
        return false;
    for (const std::filesystem::path& part : path)
    {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == "..")
            return false;
    }
    return path.string().find('\\') == std::string::npos;
}

// Callbacks to tell once the queue's lock is released.
struct Tellings
{
    std::vector<CSharpCallback*> done;
    std::vector<CSharpCallback*> cancelled;

    void Tell() const
    {
        for (CSharpCallback* callback : done)
            callback->PerformVoidCallback();
        for (CSharpCallback* callback : cancelled)
            callback->CancelCallback();
    }
    void Cancel(const S3TransferTask& task, bool started)
    {
        if (!started && task.transferStartedCallback)
            cancelled.push_back(task.transferStartedCallback);
        if (task.transferCompletedCallback)
            cancelled.push_back(task.transferCompletedCallback);
    }
};
} // namespace

struct S3Handler::Running
{
    CloudApi::TransferControl control;
    std::atomic<bool> finished{false};
};

S3Handler::S3Handler(UserAuthenticator* authenticator)
    : m_credentials(authenticator, true),
      m_configChanged(std::make_shared<std::atomic<bool>>(false))
{
}

S3Handler::~S3Handler()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running)
            m_running->control.cancel.store(true);
        m_tasks.clear();
    }
    if (m_worker.joinable())
        m_worker.join();
}

void S3Handler::SetCredentials()
{
    m_credentials.Take();
    std::shared_ptr<std::atomic<bool>> changed = m_configChanged;
    ConfigManager::SetVariableChangedCallback([changed] { changed->store(true); });
}

void S3Handler::ClearCredentials()
{
    ConfigManager::SetVariableChangedCallback(std::function<void()>());
    m_configChanged->store(false);
    m_credentials.Clear();
    Tellings tell;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < m_tasks.size(); ++i)
        {
            // The running head is told when its thread has ended it.
            if (i == 0 && m_running)
            {
                m_running->control.cancel.store(true);
                continue;
            }
            tell.Cancel(m_tasks[i], false);
        }
        if (m_running && !m_tasks.empty())
            m_tasks.erase(m_tasks.begin() + 1, m_tasks.end());
        else
            m_tasks.clear();
    }
    tell.Tell();
}

std::string S3Handler::GetUserStorageID() const
{
    return m_credentials.UserId();
}

void S3Handler::AddDownloadTask(const std::filesystem::path& source,
                                const std::filesystem::path& destination, CSharpCallback* started,
                                CSharpCallback* completed)
{
    S3TransferTask task;
    task.sourcePath = source;
    task.destinationPath = destination;
    task.transferStartedCallback = started;
    task.transferCompletedCallback = completed;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

void S3Handler::AddUploadTask(const std::filesystem::path& source, const std::string& key,
                              CSharpCallback* started, CSharpCallback* completed)
{
    S3TransferTask task;
    task.sourcePath = source;
    task.destinationPath = std::filesystem::path(key);
    task.transferStartedCallback = started;
    task.transferCompletedCallback = completed;
    task.isUpload = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

void S3Handler::QueueConfiguration()
{
    if (!m_configChanged->exchange(false) || !ConfigManager::GetBoolVariable(kConfigUploadSetting))
        return;
    const std::string storageId = GetUserStorageID();
    if (storageId.empty())
        return;
    {
        // A change while an upload of the settings still waits is carried by that one.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = m_running ? 1 : 0; i < m_tasks.size(); ++i)
            if (m_tasks[i].isConfiguration)
                return;
    }
    const std::filesystem::path copy = ConfigManager::CreateTempConfig();
    S3TransferTask task;
    task.sourcePath = copy;
    task.destinationPath = std::filesystem::path(storageId + "/config.xml");
    task.isUpload = true;
    task.isConfiguration = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

void S3Handler::JoinFinishedWorker()
{
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running && m_worker.joinable())
            finished = std::move(m_worker);
    }
    // Joined outside the lock: the ending thread may still be telling a callback that
    // calls back in.
    if (finished.joinable())
        finished.join();
}

void S3Handler::Update()
{
    QueueConfiguration();
    JoinFinishedWorker();
    std::shared_ptr<Running> running;
    S3TransferTask task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_tasks.empty() || m_running || m_worker.joinable())
            return;
        m_running = std::make_shared<Running>();
        running = m_running;
        task = m_tasks.front();
    }
    running->control.progress = [this](uint64_t done, uint64_t total)
    { m_progress.store(total == 0 ? 0.0f : float(double(done) / double(total))); };
    // Told before the transfer can end, and outside the lock.
    if (task.transferStartedCallback)
        task.transferStartedCallback->PerformVoidCallback();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_worker = std::thread([this, running, task] { RunHead(running, task); });
}

CloudApi::Outcome S3Handler::Transfer(const S3TransferTask& task,
                                      CloudApi::TransferControl& control)
{
    if (task.isUpload)
    {
        const std::string key = task.destinationPath.generic_string();
        return m_credentials.Call(
            [&](const CloudApi::Credentials& credentials, const std::string&)
            { return CloudApi::PutObject(credentials, key, task.sourcePath, control); });
    }
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    if (!IsPlainStoragePath(task.sourcePath))
        return CloudApi::Outcome::Failure("\"" + task.sourcePath.string() +
                                          "\" is no file of the user's folder");
#pragma GCC diagnostic pop
    const std::string storageId = GetUserStorageID();
    if (storageId.empty())
        return CloudApi::Outcome::Failure("No cloud credentials: the user is not signed in");
    const std::string key = storageId + "/" + task.sourcePath.generic_string();
    return m_credentials.Call(
        [&](const CloudApi::Credentials& credentials, const std::string&)
        { return CloudApi::GetObject(credentials, key, task.destinationPath, control); });
}

void S3Handler::RunHead(std::shared_ptr<Running> running, S3TransferTask task)
{
    CloudApi::Outcome outcome;
    std::chrono::milliseconds pause = kFirstPause;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        outcome = Transfer(task, running->control);
        if (outcome.ok || running->control.cancel.load() || outcome.errorCode == "Cancelled")
            break;
        VE_LOG_ERROR("%s", outcome.errorMessage.c_str());
        if (attempt == kAttempts || m_credentials.Get().Empty())
            break;
        const auto until = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < until && !running->control.cancel.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pause *= 2;
    }
    Tellings tell;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_tasks.empty())
        {
            if (CSharpCallback* completed = m_tasks.front().transferCompletedCallback)
                (outcome.ok && !running->control.cancel.load() ? tell.done : tell.cancelled)
                    .push_back(completed);
            m_tasks.pop_front();
        }
        m_running.reset();
        m_progress.store(0.0f);
    }
    tell.Tell();
}

bool S3Handler::CancelTransfer(std::filesystem::path source, std::filesystem::path destination)
{
    Tellings tell;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_tasks.empty())
        {
            VE_LOG_ERROR("Can't cancel transfer now; no transfer is in progress.");
            return false;
        }
        const S3TransferTask& head = m_tasks.front();
        if (m_running && head.sourcePath == source && head.destinationPath == destination)
        {
            // The head's thread ends it (a multipart upload with its abort) and tells.
            m_running->control.cancel.store(true);
            return true;
        }
        for (auto it = m_tasks.begin() + (m_running ? 1 : 0); it != m_tasks.end();)
        {
            if (it->sourcePath == source && it->destinationPath == destination)
            {
                tell.Cancel(*it, false);
                it = m_tasks.erase(it);
            }
            else
                ++it;
        }
    }
    tell.Tell();
    return true;
}

bool S3Handler::GetIsInProgress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_tasks.empty() && m_running != nullptr;
}

std::map<std::string, long long> S3Handler::ListFiles()
{
    std::map<std::string, long long> files;
    const std::string storageId = GetUserStorageID();
    const std::string folder = storageId + "/";
    std::vector<CloudApi::StoredObject> objects;
    const CloudApi::Outcome outcome =
        storageId.empty()
            ? CloudApi::Outcome::Failure("No cloud credentials: the user is not signed in")
            : m_credentials.Call([&](const CloudApi::Credentials& credentials, const std::string&)
                                 { return CloudApi::ListObjects(credentials, folder, objects); });
    if (!outcome.ok)
    {
        VE_LOG_ERROR("S3 error listing files: %s", outcome.errorMessage.c_str());
        return files;
    }
    for (const CloudApi::StoredObject& object : objects)
    {
        if (object.key.compare(0, folder.size(), folder) == 0)
            files[object.key.substr(folder.size())] = object.size;
    }
    return files;
}

bool S3Handler::DeleteS3File(const std::filesystem::path& file)
{
    const std::string storageId = GetUserStorageID();
    CloudApi::Outcome outcome;
    if (storageId.empty())
        outcome = CloudApi::Outcome::Failure("No cloud credentials: the user is not signed in");
    else if (!IsPlainStoragePath(file))
        outcome = CloudApi::Outcome::Failure("no file of the user's folder");
    else
    {
        const std::string key = storageId + "/" + file.generic_string();
        outcome =
            m_credentials.Call([&](const CloudApi::Credentials& credentials, const std::string&)
                               { return CloudApi::DeleteObject(credentials, key); });
    }
    if (!outcome.ok)
        VE_LOG_ERROR("S3 error deleting %s: %s", file.filename().string().c_str(),
                     outcome.errorMessage.c_str());
    return outcome.ok;
}
