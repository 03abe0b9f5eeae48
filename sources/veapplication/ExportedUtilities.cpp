#include "veapplication/ExportedUtilities.h"

#include <cstdio>

int32_t GetBuildNumber()
{
    return -1;
}

std::string argbInt2rgbaHexStr(int32_t argb)
{
    const uint32_t value = uint32_t(argb);
    char text[9];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                  value & 0xFF, (value >> 24) & 0xFF);
    return text;
}
