#pragma once
#include <filesystem>
#include <string_view>

namespace Platform
{
// Replaces the file `target` by `bytes` so that a crash or a full disk leaves
// either the old content or the new one whole, never a mix: the bytes go to
// `temp` (which must lie in the same folder), are flushed to the disk, and
// `temp` is then renamed over `target`; the folder entry is flushed as well.
// Returns 0 on success. On failure returns the errno-style code, removes `temp`
// and leaves `target` as it was.
int ReplaceFileDurably(const std::filesystem::path& target, const std::filesystem::path& temp,
                       std::string_view bytes);
} // namespace Platform
