#include "toolchain/tools/swctool/SWCTypeList.h"

#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "toolchain/tools/toolshared/ToolParameters.h"

#include <limits>

SWCTypeList SWCTypeList::Parse(const std::string& text)
{
    SWCTypeList list;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t stop = text.find(';', start);
        if (stop == std::string::npos)
            stop = text.size();
        const std::string entry = text.substr(start, stop - start);
        start = stop + 1;
        if (entry.empty())
            continue;
        const size_t colon = entry.find(':');
        const std::string number = entry.substr(0, colon);
        const std::optional<int> type = ParseWholeInteger(number, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max());
        if (!type)
        {
            VE_LOG_WARNING("The skeleton type \"%s\" of \"swcTypes\" is left out: it does not "
                           "begin with a whole number",
                           entry.c_str());
            continue;
        }
        list.entries.emplace_back(*type, colon == std::string::npos ? std::string()
                                                                    : entry.substr(colon + 1));
    }
    return list;
}

SWCTypeList SWCTypeList::FromSettings()
{
    return Parse(ConfigManager::GetStringVariable("swcTypes"));
}

int SWCTypeList::IndexOf(int32_t type) const
{
    int index = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first == type)
            index = int(i);
    return index;
}
