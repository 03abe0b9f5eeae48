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

// Whether the catalogue holds an entry of an absolute folder: a folder without an extension
// or a file with one (what the name says must be what the disk holds; the rest is left out
// with a log line).
bool IsCatalogued(const std::filesystem::path& absoluteFolder, const std::string& name);
// The library path inside "supplemental" that path names, or nothing (logged).
std::optional<std::filesystem::path> Confine(const std::filesystem::path& path);
} // namespace SupplementalLibraryDetail
