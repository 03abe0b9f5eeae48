#pragma once
#include "common/VeApi.h"

#include <filesystem>
#include <string>

namespace Qe
{
// The whole text of a file under the working folder, and a file written whole with a text.
// Each logs an error naming the kind of file ("trace", "onion tracking") and the path
// when the file cannot be opened or written, and then gives false.
VE_API bool ReadWholeTextFile(const std::filesystem::path& path, const char* kind,
                              std::string& text);
VE_API bool WriteWholeTextFile(const std::filesystem::path& path, const char* kind,
                               const std::string& text);
} // namespace Qe
