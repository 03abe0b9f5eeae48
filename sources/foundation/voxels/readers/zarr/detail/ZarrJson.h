#pragma once
#include "common/Result.h"

#include <filesystem>
#include <string>

namespace Json
{
class Value;
}

namespace ZarrDetail
{
// Parses a metadata file of a store (".zarray", ".zattrs", ".zgroup"); fails when
// it is missing, too large to be metadata or not JSON.
Ve::Result<Json::Value> ReadJsonFile(const std::filesystem::path& path);
} // namespace ZarrDetail
