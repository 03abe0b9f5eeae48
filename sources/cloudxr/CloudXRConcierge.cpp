#include "cloudxr/CloudXRConcierge.h"

#include "cloudxr/detail/DashboardCommands.h"
#include "cloudxr/detail/MachineAddress.h"
#include "configsettings/ConfigManager.h"
#include "ipc/IPCCommand.h"
#include "logging/Print.h"
#include "online/http/Service.h"
#include "online/http/ServiceUrls.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"
#include "online/http/UrlUtils.h"

#include <json/value.h>
#include <json/writer.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

struct CloudXRConcierge::Shared
{
    IPCServices* services = nullptr;
    std::atomic<bool> joined{false};
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::string classCode;
};

namespace
{
constexpr const char* kSecretHeader = "veg-client-secret";
// How long one dashboard command may run before the worker stops waiting for its lines.
constexpr std::chrono::seconds kCommandLimit(120);

// The compact form the back end reads: members by name, no blanks, a line feed at the end.
std::string CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}

bool BaseUrl(const char* service, std::string& base)
{
    Ve::Result<std::string> url = WebUtils::GetServiceBaseUrl(service);
    if (!url)
    {
        VE_LOG_WARNING("%s", url.Reason().c_str());
        return false;
    }
    base = url.Value();
    return true;
}

// A request to the dashboard: its base URL and the client secret, both from the settings.
bool DashboardRequest(int method, const char* path, WebUtils::UrlRequest& request)
{
    std::string base;
    if (!BaseUrl("dashboard", base))
        return false;
    const std::string secret = ConfigManager::GetStringVariable("classroomClientSecret");
    if (secret.empty())
    {
        VE_LOG_WARNING("No client secret is set for the classroom dashboard (the setting "
                       "classroomClientSecret); nothing was sent");
        return false;
    }
    request.SetMethod(method);
    request.SetUrl(JoinURLPath(base, path));
    request.AddHeader(kSecretHeader, secret);
    return true;
}

void PostJson(WebUtils::UrlRequest& request, const Json::Value& body)
{
    request.AddHeader("Content-Type", "application/json");
    request.SetData(CompactJson(body));
    WebUtils::Service::GetInstance().AddRequest(request);
}

std::string ComputerName()
{
    char name[257] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

// A "success" that is true or a non-zero number; any other value counts as false.
bool Succeeded(const Json::Value& answer)
{
    if (!answer.isObject() || answer.empty())
        return false;
    const Json::Value& success = answer["success"];
    if (success.isBool())
        return success.asBool();
    if (success.isNumeric())
        return success.asDouble() != 0.0;
    return false;
}
} // namespace

CloudXRConcierge::CloudXRConcierge(IPCServices* services)
    : m_core(services), m_macAddress(Dashboard::ReadMacAddress()),
      m_shared(std::make_shared<Shared>())
{
    m_shared->services = services;
}

CloudXRConcierge::~CloudXRConcierge()
{
    // A worker still draining commands gives up; the services are going with the engine.
    m_shared->stop.store(true);
}

bool CloudXRConcierge::JoinClass(const std::string& classID)
{
    m_shared->joined.store(false);
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->classCode.clear();
    }
    WebUtils::UrlRequest request;
    if (!DashboardRequest(WebUtils::UrlRequest::POST, "updateHardClassItem", request))
        return false;
    Json::Value body(Json::objectValue);
    body["region"] = "us-east-2";
    body["classID"] = classID;
    body["address"] = m_macAddress;
    body["name"] = ComputerName();
    request.AddHeader("Content-Type", "application/json");
    request.SetData(CompactJson(body));
    request.SetMaxBodySize(1 << 20);
    // Bounded by the service's own limits: a dashboard that never answers fails the join.
    const WebUtils::UrlResponsePtr response =
        WebUtils::Service::GetInstance().AddRequestAndWait(request, std::chrono::milliseconds(100));
    if (!response || !response->IsSuccessful() || !Succeeded(response->GetJson()))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->classCode = classID;
    }
    m_shared->joined.store(true);
    return true;
}

void CloudXRConcierge::PullCommands()
{
    if (!m_shared->joined.load())
        return;
    WebUtils::UrlRequest request;
    if (!DashboardRequest(WebUtils::UrlRequest::GET, "pullCommands", request))
        return;
    request.AddData("address", m_macAddress);
    request.SetMaxBodySize(Dashboard::kMaxBodyBytes);
    request.SetOnFinished(
        [shared = m_shared](WebUtils::UrlResponsePtr response)
        {
            if (response->HasFailed())
            {
                Print(LogLevel::Info, "pull-commands request failed");
                return;
            }
            if (!response->IsSuccessful())
                return;
            std::string body;
            ResponseBodyToString(response, body);
            Ve::Result<std::vector<Dashboard::Command>> commands = Dashboard::ParseCommands(body);
            if (!commands)
            {
                VE_LOG_WARNING("%s; no command was run", commands.Reason().c_str());
                return;
            }
            for (const Dashboard::Command& item : commands.Value())
            {
                if (shared->stop.load() || !shared->services)
                    return;
                Print(LogLevel::Info, "Dashboard command: %s", item.name.c_str());
                std::shared_ptr<IPCCommand> command = CreateIPCCommand(item.code, shared->services);
                if (!command)
                    continue;
                command->SetStopFlag(&shared->stop);
                // The command drops the byte past the argument, as a channel request ends
                // with its terminating byte.
                command->Execute(item.argument.c_str(), item.argument.size() + 1);
                const auto deadline = std::chrono::steady_clock::now() + kCommandLimit;
                while (!command->IsFinished())
                {
                    while (command->HasResponse())
                        Print(LogLevel::Info, "Dashboard command executed: %s",
                              command->PopResponse().c_str());
                    if (shared->stop.load() || std::chrono::steady_clock::now() > deadline)
                    {
                        VE_LOG_WARNING("The dashboard command %s did not finish in time",
                                       item.name.c_str());
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        });
    WebUtils::Service::GetInstance().AddRequest(request);
}

void CloudXRConcierge::ReportMachineStatus(int status)
{
    if (!m_shared->joined.load())
        return;
    WebUtils::UrlRequest request;
    if (!DashboardRequest(WebUtils::UrlRequest::POST, "cacheVegStatus", request))
        return;
    Json::Value body(Json::objectValue);
    body["address"] = m_macAddress;
    body["vegStatus"] = status == 1 ? "Connected" : "Ready";
    body["userID"] = m_userID;
    body["userName"] = m_userName;
    PostJson(request, body);
}

void CloudXRConcierge::ReportPresentationStatus(const std::string& identifier, int status,
                                                const std::string& narrationName,
                                                float playbackPosition, float duration,
                                                const std::string& projectOpen)
{
    if (!m_shared->joined.load() && identifier.empty())
        return;
    m_lastPresentationStatus = status;
    WebUtils::UrlRequest request;
    if (!DashboardRequest(WebUtils::UrlRequest::POST, "cacheNarrationStatus", request))
        return;
    Json::Value body(Json::objectValue);
    body["identifier"] = identifier.empty() ? m_macAddress : identifier;
    body["narrationStatus"] = PresentationStatusText(status);
    body["narrationName"] = narrationName;
    body["narrationPlaybackPosition"] = static_cast<double>(playbackPosition);
    body["narrationDuration"] = static_cast<double>(duration);
    body["projectOpen"] = projectOpen;
    PostJson(request, body);
}

void CloudXRConcierge::ReportServerMacAddress()
{
    std::string base;
    if (!BaseUrl("concierge", base))
        return;
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::POST);
    request.SetUrl(JoinURLPath(base, "serverApp", "acceptMacAddress", m_macAddress));
    WebUtils::Service::GetInstance().AddRequest(request);
}

void CloudXRConcierge::ReportServerStatus(int status)
{
    std::string base;
    if (!BaseUrl("concierge", base))
        return;
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::POST);
    request.SetUrl(JoinURLPath(base, "serverApp", "acceptServerStatus", ServerStatusText(status)));
    WebUtils::Service::GetInstance().AddRequest(request);
}

void CloudXRConcierge::SetErrorMessage(const char* message)
{
    Print(LogLevel::Info, "setting error message - %s", message ? message : "");
}

void CloudXRConcierge::SetHardwareClassUser(const std::string& userID, const std::string& userName)
{
    m_userID = userID;
    m_userName = userName;
}

void CloudXRConcierge::SetKey(const std::string& key)
{
    if (!m_key.empty() && key.empty())
        VE_LOG_ERROR("reset key: %s", m_key.c_str());
    m_key = key;
}

std::string CloudXRConcierge::GetHardwareClassCode() const
{
    if (!m_shared->joined.load())
        return std::string();
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->classCode;
}

bool CloudXRConcierge::GetHasJoinedClass() const
{
    return m_shared->joined.load();
}

std::string CloudXRConcierge::PresentationStatusText(int status)
{
    switch (status)
    {
    case 0:
        return "Completed";
    case 1:
        return "Playing";
    case 2:
        return "Paused";
    case 3:
        return "Stopped";
    default:
        return std::string();
    }
}

std::string CloudXRConcierge::ServerStatusText(int status)
{
    switch (status)
    {
    case 0:
        return "Launching";
    case 1:
        return "Ready";
    case 2:
        return "Active";
    default:
        return "Stale";
    }
}
