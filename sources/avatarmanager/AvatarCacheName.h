#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Avatar
{
// The name under which a participant's avatar of that URL and version is cached in
// "avatars": the URL's last part (after its last '/' or '\') up to and including its last
// '.', then the version in decimal and ".glb" ("k7.glb" and 3 give "k7.3.glb"). Without a
// '.' in that part, the whole part is kept.
VE_API std::string CacheName(const std::string& url, uint8_t version);

// The same, only when it is one plain file name that stays inside "avatars": no
// separator, no control character, not "." or "..", at most 255 bytes. A peer's URL whose
// name is not plain is never fetched.
VE_API std::optional<std::string> SafeCacheName(const std::string& url, uint8_t version);
} // namespace Avatar
