#pragma once
#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Files of one user that hold what others must not read (a remembered log-in, a
// usage record): made readable and writable by their owner only, replaced whole.
namespace Platform
{
// Creates the file's folder (owner-only where it is new) and replaces the file by
// `bytes` durably with mode 0600.
Ve::Status WritePrivateFile(const std::filesystem::path& path, std::string_view bytes);

// The whole file, refused when it is larger than maxBytes (so that a damaged or hostile
// file never makes the reader allocate what it claims); a file that others may read
// is made owner-only first.
Ve::Result<std::string> ReadPrivateFile(const std::filesystem::path& path, uint64_t maxBytes);

// Moves a file that could not be read out of the way, beside it under
// "<name>.damaged" (replacing an older one), and returns the new path; empty when
// it could not be moved (it is then removed).
std::filesystem::path KeepFileAside(const std::filesystem::path& path);
} // namespace Platform
