#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <string>

// Always -1: the build number and version description of a build come from the build
// information in the resource archive (veApplication::GetBuildNumber), not from here.
extern "C" VE_API int32_t GetBuildNumber();

// An ARGB colour (alpha in the top byte) as eight lower-case hexadecimal digits in the
// order red, green, blue, alpha: 0x80FF0010 gives "ff001080".
VE_API std::string argbInt2rgbaHexStr(int32_t argb);
