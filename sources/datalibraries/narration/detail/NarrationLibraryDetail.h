#pragma once
#include "datalibraries/narration/NarrationFile.h"
#include "datalibraries/narration/NarrationLibrary.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the narration library's reading and editing halves share.
namespace NarrationLibraryDetail
{
inline constexpr const char* kLibraryFile = "narrationLibrary.json";
inline constexpr const char* kTopFolder = "narration";

// ".ven" or ".vea" in any case: a file of the catalogue; every other entry is a folder.
bool IsNarrationFileName(const std::filesystem::path& path);
// Whether the catalogue holds an entry of an absolute folder: its folders and its
// ".ven"/".vea" files.
bool IsCatalogued(const std::filesystem::path& absoluteFolder, const std::string& name);
// The library path inside "narration" that path names, or nothing (logged).
std::optional<std::filesystem::path> Confine(const std::filesystem::path& path);
// Reads a narration by library path; false (logged) when it cannot be opened or read.
bool ReadNarration(const std::filesystem::path& libraryPath, NarrationFile& file);
} // namespace NarrationLibraryDetail
