#pragma once
#include "datalibraries/supplemental/SupplementalLibrary.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the supplemental library's reading, editing and archive halves share.
namespace SupplementalLibraryDetail
{
inline constexpr const char* kLibraryFile = "supplementalLibrary.json";
inline constexpr const char* kTopFolder = "supplemental";
inline constexpr const char* kActiveDirectoryKey = "activeSupplementalDirectory";

// The entries of an absolute folder that the catalogue holds, in the file system's order:
// folders without an extension and files with one (what the name says must be what the
// disk holds; the rest is left out with a log line).
std::vector<std::string> CatalogueNames(const std::filesystem::path& absoluteFolder);
// The library path inside "supplemental" that path names, or nothing (logged).
std::optional<std::filesystem::path> Confine(const std::filesystem::path& path);
} // namespace SupplementalLibraryDetail
