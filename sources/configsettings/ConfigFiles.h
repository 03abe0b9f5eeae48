#pragma once
#include "common/VeApi.h"
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Where the configuration store keeps and finds its files. The user's settings
// ("config.xml", with "config.tmp" and "temp_config.xml" beside it) live in the
// LocalAppData root; the defaults ("DefaultVarConfig.xml") and the constants
// ("ConstantsConfig.xml") are resources. Tools and tests may point both elsewhere.
namespace ConfigFiles
{
// Reads a resource whole; nothing when it cannot be opened.
using ResourceReader = std::function<std::optional<std::string>(const std::string& name)>;

// The folder of the settings files: the one set here, or with an empty path
// the LocalAppData root.
VE_API void SetSettingsFolder(const std::filesystem::path& folder);
VE_API std::filesystem::path GetSettingsFolder();

// The source of the resource files: the reader set here, or with an empty
// reader the engine's resources (the registered archives, then the resource folders).
VE_API void SetResourceReader(ResourceReader reader);
VE_API std::optional<std::string> ReadResource(const std::string& name);

// A reader of the files in one folder.
VE_API ResourceReader FolderReader(const std::filesystem::path& folder);

// The bytes of a file; nothing when it cannot be read. Reading stops one byte
// past `limit`, so an oversized file shows as longer than the limit.
VE_API std::optional<std::string> ReadFile(const std::filesystem::path& path, size_t limit);
} // namespace ConfigFiles
