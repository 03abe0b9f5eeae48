#pragma once
#include "common/Result.h"

#include <filesystem>
#include <string>

// The render-settings file: a little-endian int32 length, then that many bytes of JSON text.
namespace ShaderSettingsFile
{
// The JSON text of a settings file; a failure when the file is not one (shorter than its
// prefix, a negative or longer length, unreadable).
Ve::Result<std::string> Read(const std::filesystem::path& path);

// The text of a settings file held in memory, checked the same way.
Ve::Result<std::string> Parse(const std::string& bytes);

// Whether the path may be written: nothing there yet, or a regular file that is a settings
// file already.
bool MayWrite(const std::filesystem::path& path);
} // namespace ShaderSettingsFile
