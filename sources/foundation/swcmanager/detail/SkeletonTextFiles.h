#pragma once
#include "common/Result.h"
#include "qeframework/qefilesystem/Location.h"

#include <filesystem>
#include <string>

// The skeleton tools' small text files under a location's folder (the proof-reading
// file, the Sholl table).
namespace SkeletonTextFiles
{
// Replaces the file whole or not at all, making its folder when missing.
Ve::Status Write(const std::filesystem::path& name, Qe::Location::Type location,
                 const std::string& text);
// The whole file; an error when it cannot be read.
Ve::Result<std::string> Read(const std::filesystem::path& name, Qe::Location::Type location);
} // namespace SkeletonTextFiles
