#pragma once
#include "common/Result.h"

#include <cstdint>
#include <filesystem>

// What the file system tells about a file beyond its type, size and times.
namespace Platform
{
// When the file was created, in nanoseconds since 1970. Fails where the file system
// keeps no creation time or the file cannot be asked (with the system's error).
Ve::Result<int64_t> GetFileCreationTime(const std::filesystem::path& path);

// True while some process (this one included) holds the file open for writing.
// False when it is not, and where the file system cannot tell (folders, some
// network file systems, files of other users).
bool IsFileOpenForWriting(const std::filesystem::path& path);
} // namespace Platform
