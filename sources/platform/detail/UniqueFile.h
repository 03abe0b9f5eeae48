#pragma once
#include <filesystem>
#include <string>

namespace Platform
{
// Creates a new empty file in `folder` whose name no other file there has: prefix,
// six random characters, suffix. Only the owner may read and write it. The file is
// left closed; removing it is the caller's. Returns its path, or an empty path
// when it cannot be created (the folder is missing or not writable).
std::filesystem::path CreateUniqueFile(const std::filesystem::path& folder,
                                       const std::string& prefix, const std::string& suffix);
} // namespace Platform
