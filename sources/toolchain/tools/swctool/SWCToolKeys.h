#pragma once
#include <string>

// The hand's variant of a per-hand setting: the "R" one for the primary hand, else "L"
// ("lockRadius" gives "lockRadiusR"/"lockRadiusL").
inline std::string SWCHandKey(const char* base, bool primary)
{
    return std::string(base) + (primary ? "R" : "L");
}
