#include "online/VersionChecker.h"

#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "online/detail/VersionCheckDetail.h"
#include "online/http/Service.h"
#include "online/http/ServiceUrls.h"
#include "online/http/UrlUtils.h"
#include "platform/MessageBox.h"
#include "platform/PrivateFile.h"
#include "qeframework/qecrypto/Ed25519.h"
#include "qeframework/qecrypto/SHA256.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeutils/Base64.h"

#include <json/value.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
// The per-user list of prompts the user asked never to see again, one name a line.
constexpr const char* kSuppressedPromptsFile = "SuppressedPrompts.txt";

std::filesystem::path SuppressedPromptsPath()
{
    return Qe::FileSystem::GetAbsolutePath(kSuppressedPromptsFile, Qe::Location::RoamingAppData);
}

std::vector<std::string> SuppressedPrompts()
{
    std::vector<std::string> names;
    const std::filesystem::path path = SuppressedPromptsPath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return names;
    Ve::Result<std::string> text = Platform::ReadPrivateFile(path, 1 << 16);
    if (!text)
        return names;
    std::istringstream lines(text.Value());
    for (std::string line; std::getline(lines, line);)
    {
        if (!line.empty())
            names.push_back(line);
    }
    return names;
}

std::string ServiceBase()
{
    Ve::Result<std::string> base = WebUtils::GetServiceBaseUrl("version");
    if (!base)
    {
        // Also the shipped state, before the service's address is set: not a fault.
        Print(LogLevel::Info, "The version is not checked: %s", base.Reason().c_str());
        return {};
    }
    return base.Value();
}

std::string SigningKey()
{
    const std::string text = ConfigManager::GetStringVariable("updateSigningKey");
    return text.empty() ? std::string() : Base64Decode(text);
}

void AskForInstaller(const std::shared_ptr<VersionChecker::State>& state, const std::string& base,
                     int version)
{
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(JoinURLPath(base, "serverApp", "getInstallerName"));
    request.SetMaxBodySize(VersionCheck::kMaxAnswerBytes);
    request.SetOnFinished(
        [state, version](WebUtils::UrlResponsePtr response)
        {
            std::string name;
            std::string sha256;
            std::string reason;
            const std::string key = SigningKey();
            switch (
                VersionCheck::ReadInstallerAnswer(*response, key, version, name, sha256, reason))
            {
            case VersionCheck::InstallerVerdict::NoFileName:
                return;
            case VersionCheck::InstallerVerdict::Refused:
                VE_LOG_WARNING("Version %d is not offered: %s", version, reason.c_str());
                state->status.store(VersionChecker::STATUS_UP_TO_DATE);
                return;
            case VersionCheck::InstallerVerdict::Verified:
                break;
            }
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->installerName = name;
                state->installerSha256 = sha256;
            }
            // Written after the name, so that a reader that sees 3 sees the name too.
            state->status.store(VersionChecker::STATUS_UPDATE_READY);
        });
    WebUtils::Service::GetInstance().AddRequest(request);
}
} // namespace

VersionChecker::VersionChecker(const std::string& buildNumber) : m_state(std::make_shared<State>())
{
    m_state->localBuild = buildNumber == "local";
    m_state->buildNumber = m_state->localBuild ? INT_MAX : std::atoi(buildNumber.c_str());
    CheckForUpdate();
}

VersionChecker::~VersionChecker() = default;

void VersionChecker::CheckForUpdate()
{
    const std::string base = ServiceBase();
    if (base.empty())
    {
        m_state->status.store(STATUS_NO_VERSION);
        return;
    }
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(JoinURLPath(base, "serverApp", "latestVersion"));
    request.AddData("version", std::to_string(m_state->buildNumber));
    request.SetMaxBodySize(VersionCheck::kMaxAnswerBytes);
    request.SetOnFinished(
        [state = m_state, base](WebUtils::UrlResponsePtr response)
        {
            int version = 0;
            std::string reason;
            if (!VersionCheck::ReadVersionAnswer(*response, version, reason))
            {
                VE_LOG_WARNING("No version was learnt: %s", reason.c_str());
                state->status.store(STATUS_NO_VERSION);
                return;
            }
            state->latestVersion.store(version);
            if (state->buildNumber >= version)
            {
                state->status.store(STATUS_UP_TO_DATE);
                return;
            }
            // The service's own pace between its two questions.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            AskForInstaller(state, base, version);
        });
    WebUtils::Service::GetInstance().AddRequest(request);
}

int VersionChecker::IsUpdateAvailable() const
{
    return m_state->status.load();
}

std::string VersionChecker::GetUpdateInstallerName() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->installerName;
}

std::string VersionChecker::GetUpdateInstallerSha256() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->installerSha256;
}

int VersionChecker::GetLatestVersion() const
{
    return m_state->latestVersion.load();
}

int VersionChecker::GetBuildNumber() const
{
    return m_state->buildNumber;
}

bool VersionChecker::IsLocalBuild() const
{
    return m_state->localBuild;
}

bool VersionChecker::VerifyInstaller(const std::string& path) const
{
    const std::string expected = GetUpdateInstallerSha256();
    if (IsUpdateAvailable() != STATUS_UPDATE_READY || expected.empty())
        return false;
    // The digest's counters are standard below 512 MiB; a larger file does not match.
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size >= (uintmax_t(1) << 29))
        return false;
    const Qe::FileHandle file =
        Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
    return file.Valid() && sha256(file, static_cast<unsigned int>(size)) == expected;
}

int VersionChecker::AskShouldUpdate()
{
    const std::string valueName = "VeltrinUpdate" + std::to_string(m_promptNumber);
    std::vector<std::string> suppressed = SuppressedPrompts();
    for (const std::string& name : suppressed)
    {
        if (name == valueName)
            return Platform::IDOK;
    }
    Platform::MessageBoxRequest box;
    box.caption = "Update Available";
    box.text = "A new version of Veltrin is available. Would you like to install it now?";
    box.type = Platform::MB_YESNO | Platform::MB_ICONINFORMATION;
    box.checkBoxText = "Do not show this message again";
    const int answer = Platform::ShowMessageBox(box);
    if (box.checkBoxTicked)
    {
        suppressed.push_back(valueName);
        std::string text;
        for (const std::string& name : suppressed)
            text += name + "\n";
        const Ve::Status written = Platform::WritePrivateFile(SuppressedPromptsPath(), text);
        if (!written)
            VE_LOG_WARNING("The choice not to be asked again could not be kept: %s",
                           written.Reason().c_str());
    }
    return answer;
}
