#pragma once
#include <filesystem>

// Where the running program's files are on disk.
namespace Platform
{
// The executable of this process; empty when the system cannot tell.
std::filesystem::path GetExecutablePath();

// The loaded file (shared library or executable) whose code or data holds
// address; empty when the system cannot tell.
std::filesystem::path GetModulePath(const void* address);
} // namespace Platform
