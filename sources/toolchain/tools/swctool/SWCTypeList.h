#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The skeleton node types the tool offers, read from a "swcTypes" text: entries separated
// by ";", each an SWC type number, ":" and a name ("0:undefined;1:soma"). Entries whose
// number is not a whole decimal integer are left out with a warning, so a damaged text
// still gives the types it holds.
struct VE_API SWCTypeList
{
    std::vector<std::pair<int32_t, std::string>> entries;

    static SWCTypeList Parse(const std::string& text);
    // The setting "swcTypes" as it is now.
    static SWCTypeList FromSettings();
    // The first type number, 0 for an empty list.
    int32_t FirstType() const { return entries.empty() ? 0 : entries.front().first; }
    // The last index whose number is `type`; 0 when none is.
    int IndexOf(int32_t type) const;
};
