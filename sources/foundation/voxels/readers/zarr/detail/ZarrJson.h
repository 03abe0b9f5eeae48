#pragma once
#include <filesystem>
#include <string>

namespace Json
{
class Value;
}

namespace ZarrDetail
{
// Parses a metadata file of a store (".zarray", ".zattrs", ".zgroup"); false with
// the reason when it is missing, too large to be metadata or not JSON.
bool ReadJsonFile(const std::filesystem::path& path, Json::Value& value, std::string& error);
} // namespace ZarrDetail
