#pragma once
#include "common/Result.h"

#include <filesystem>
#include <string_view>

namespace Platform
{
// Replaces the file `target` by `bytes` so that a crash or a full disk leaves
// either the old content or the new one whole, never a mix: the bytes go to
// `temp` (which must lie in the same folder), are flushed to the disk, and
// `temp` is then renamed over `target`; the folder entry is flushed as well.
// On failure (the system's error, its errno in Code()) `temp` is removed and
// `target` left as it was.
Ve::Status ReplaceFileDurably(const std::filesystem::path& target,
                              const std::filesystem::path& temp, std::string_view bytes);
} // namespace Platform
