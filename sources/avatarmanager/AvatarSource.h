#pragma once
#include "common/Result.h"
#include "common/VeApi.h"

#include <string>
#include <vector>

namespace Avatar
{
// Limits on what a participant's announced avatar may cost this instance.
inline constexpr size_t kMaxUrlBytes = 2048;
inline constexpr uint64_t kMaxBodyBytes = uint64_t(16) << 20;
inline constexpr int kTransferSeconds = 30;

// The hosts avatars may be fetched from: the comma-separated setting
// "avatarHostAllowList" and the host of the "avatars" service of "serviceBaseUrls".
VE_API std::vector<std::string> AllowedHosts();

// Whether a peer's avatar URL may be fetched: at most kMaxUrlBytes, an absolute http or
// https URL (as libcurl reads it, so that the check and the transfer agree) whose host is
// one of the allowed hosts (compared without case), and a plain cache name. The reason
// otherwise; nothing is requested.
VE_API Ve::Status CheckAvatarUrl(const std::string& url, const std::vector<std::string>& hosts);
} // namespace Avatar
