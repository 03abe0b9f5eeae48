#pragma once
#include "online/VersionChecker.h"

#include <atomic>
#include <mutex>
#include <string>

namespace WebUtils
{
class UrlResponse;
}

// What the checker and the callbacks of its requests share; the callbacks keep it
// alive after the checker has gone.
struct VersionChecker::State
{
    int buildNumber = 0;
    bool localBuild = false;
    std::atomic<int> status{STATUS_UNKNOWN};
    std::atomic<int> latestVersion{0};
    mutable std::mutex mutex;
    std::string installerName;
    std::string installerSha256;
};

namespace VersionCheck
{
constexpr uint64_t kMaxAnswerBytes = 1 << 20;

// The version answer: true with the reported number, or false with the reason.
bool ReadVersionAnswer(const WebUtils::UrlResponse& response, int& version, std::string& reason);

// The installer answer checked against the key (32 bytes) and the reported version.
enum class InstallerVerdict
{
    Verified,   // name and digest set
    NoFileName, // the answer names no installer: nothing changes
    Refused,    // reason set
};
InstallerVerdict ReadInstallerAnswer(const WebUtils::UrlResponse& response, const std::string& key,
                                     int version, std::string& name, std::string& sha256,
                                     std::string& reason);

// One plain file name: letters, digits, ".", "_" and "-", not starting with ".".
bool IsPlainFileName(const std::string& name);
} // namespace VersionCheck
