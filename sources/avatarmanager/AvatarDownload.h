#pragma once
#include "avatarmanager/AvatarSource.h"
#include "common/Result.h"
#include "common/VeApi.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace WebUtils
{
class Service;
}

namespace Avatar
{
// What the avatar service is asked for: no hands and exactly the seven morph targets the
// expressions bind.
inline constexpr const char* kDownloadQuery =
    "?useHands=false&morphTargets=mouthOpen,mouthSmile,eyesClosed,mouthShrugLower,"
    "browInnerUp,browOuterUpLeft,browOuterUpRight";

struct DownloadLimits
{
    uint64_t maxBytes = kMaxBodyBytes;
    std::chrono::milliseconds timeLimit = std::chrono::seconds(kTransferSeconds);
};

// GETs url followed by the download query on the service and waits for the body: a
// successful (2xx) answer of at most maxBytes within timeLimit from the start. A longer
// body stops the transfer at the limit; a transfer still running at the time limit is
// cancelled. The reason otherwise.
VE_API Ve::Result<std::string> FetchAvatar(WebUtils::Service& service, const std::string& url,
                                           const DownloadLimits& limits = DownloadLimits());

// When a failed participant's avatar may be fetched again: 5 s after the first failure,
// the wait doubling with each further failure up to 5 min; a success forgets the key.
// Thread-safe (downloads fail on the workers, the frame asks on the main thread).
class VE_API RetrySchedule
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kFirstWait{5};
    static constexpr std::chrono::seconds kLongestWait{300};

    bool MayTry(const std::string& key, Clock::time_point now) const;
    void Failed(const std::string& key, Clock::time_point now);
    void Succeeded(const std::string& key);
    // The wait after the key's failures so far (0 when it has none).
    std::chrono::seconds Wait(const std::string& key) const;

private:
    struct Entry
    {
        int failures = 0;
        Clock::time_point next;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};
} // namespace Avatar
