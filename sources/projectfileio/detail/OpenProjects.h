#pragma once
#include <filesystem>
#include <memory>

namespace ProjectIO
{
class ProjectImpl;

// The implementation of the project open at `path` in this process (the one every
// handle of it shares), or null when none is.
std::shared_ptr<ProjectImpl> FindOpenProject(const std::filesystem::path& path);
} // namespace ProjectIO
