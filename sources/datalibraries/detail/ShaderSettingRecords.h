#pragma once
#include "common/Result.h"
#include "datalibraries/ShaderSettingLibrary.h"

#include <string>
#include <vector>

namespace DataLibraries
{
// The record file's bytes: an int32 count, then per record its uint32 version, name,
// active renderer, int32 palette, the int32 count of render pairs and the pairs, and for
// versions above 1 the int32 count and entries of the colour switch matrix. Fails with a
// reason for a file cut short or a count its bytes cannot hold.
Ve::Result<std::vector<ShaderSettingRecord>> ParseShaderSettingRecords(const std::string& bytes);
std::string WriteShaderSettingRecords(const std::vector<ShaderSettingRecord>& records);
} // namespace DataLibraries
