#include "usagereporter/UsageReporter.h"

#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "online/http/Service.h"
#include "online/http/ServiceUrls.h"
#include "online/http/UrlUtils.h"
#include "platform/PrivateFile.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "taskmanager/TaskManager.h"
#include "usagereporter/detail/UsageReporterDetail.h"

#include <cstdlib>
#include <ctime>

namespace
{
constexpr float kSaveEverySeconds = 30.0f;
constexpr uint64_t kMaxAnswerBytes = 1 << 20;

std::string StartTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%dT%TZ", &utc);
    return text;
}

// Sends the earlier runs; an answer of 200 clears them.
void Upload(const std::shared_ptr<UsageReporter::Store>& store, const std::string& text)
{
    Ve::Result<std::string> base = WebUtils::GetServiceBaseUrl("usage");
    if (!base)
    {
        VE_LOG_WARNING("The usage record was not sent: %s", base.Reason().c_str());
        store->upload.store(UsageReporter::UPLOAD_FAILED);
        return;
    }
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::POST);
    request.SetUrl(JoinURLPath(base.Value(), "serverApp", "reportUsage"));
    request.SetData(text);
    request.SetMaxBodySize(kMaxAnswerBytes);
    request.SetOnFinished(
        [store](WebUtils::UrlResponsePtr response)
        {
            if (response->GetResponseCode() != 200)
            {
                store->upload.store(UsageReporter::UPLOAD_FAILED);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(store->mutex);
                store->log = Json::Value(Json::objectValue);
                ++store->generation;
                std::error_code error;
                std::filesystem::remove(store->path, error);
            }
            store->upload.store(UsageReporter::UPLOAD_DONE);
        });
    store->upload.store(UsageReporter::UPLOAD_PENDING);
    WebUtils::Service::GetInstance().AddRequest(request);
}
} // namespace

UsageReporter::UsageReporter(const std::string& buildNumber) : m_store(std::make_shared<Store>())
{
    Store& store = *m_store;
    store.session.buildNumber = buildNumber == "local" ? -1 : std::atoi(buildNumber.c_str());
    store.session.startTimeStamp = StartTimeStamp();
    store.allowed = ConfigManager::GetBoolVariable("sendUsageReports");
    if (!store.allowed)
        return;
    store.key = ConfigManager::GetStringVariable("usageFileKey");
    store.path = Qe::FileSystem::GetAbsolutePath(UsageLog::kFileName, Qe::Location::ProgramData);

    std::error_code error;
    if (std::filesystem::is_regular_file(store.path, error))
    {
        Ve::Result<std::string> bytes =
            Platform::ReadPrivateFile(store.path, UsageLog::kMaxFileBytes);
        std::string plain;
        Ve::Result<Json::Value> log =
            bytes ? UsageLog::ParseFile(std::move(bytes.Value()), store.key, plain)
                  : Ve::Result<Json::Value>(bytes.GetStatus());
        if (log)
        {
            store.log = std::move(log.Value());
            Upload(m_store, plain);
        }
        else
        {
            const std::filesystem::path aside = Platform::KeepFileAside(store.path);
            VE_LOG_WARNING("The usage record could not be read (%s); it was moved to %s and is "
                           "not sent",
                           log.Reason().c_str(), aside.empty() ? "nowhere" : aside.c_str());
        }
    }
    Save();
}

UsageReporter::~UsageReporter() = default;

void UsageReporter::Save()
{
    std::lock_guard<std::mutex> lock(m_store->mutex);
    m_store->sinceSave = 0.0f;
    if (!m_store->allowed)
        return;
    std::string bytes = UsageLog::MakeFile(m_store->log, m_store->session, m_store->key);
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [store = m_store, bytes = std::move(bytes), generation = m_store->generation]
        {
            std::lock_guard<std::mutex> taskLock(store->mutex);
            // The runs this save holds were reported meanwhile.
            if (generation != store->generation)
                return;
            const Ve::Status written = Platform::WritePrivateFile(store->path, bytes);
            if (!written)
                VE_LOG_WARNING("The usage record could not be saved: %s", written.Reason().c_str());
        }));
}

void UsageReporter::Update(float seconds)
{
    bool save = false;
    {
        std::lock_guard<std::mutex> lock(m_store->mutex);
        m_store->session.runTime += seconds;
        m_store->sinceSave += seconds;
        save = m_store->sinceSave > kSaveEverySeconds;
    }
    if (save)
        Save();
}

void UsageReporter::UpdateLogTime(const std::string& name, float seconds)
{
    std::lock_guard<std::mutex> lock(m_store->mutex);
    m_store->session.logTimes[name] += seconds;
}

void UsageReporter::LogEvent(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_store->mutex);
    ++m_store->session.events[name];
}

UsageReporter::Session UsageReporter::GetSession() const
{
    std::lock_guard<std::mutex> lock(m_store->mutex);
    return m_store->session;
}

int UsageReporter::GetUploadState() const
{
    return m_store->upload.load();
}
