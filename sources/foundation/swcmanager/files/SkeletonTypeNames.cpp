#include "foundation/swcmanager/files/SkeletonTypeNames.h"

#include "configsettings/ConfigManager.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace SkeletonFiles
{
namespace
{
// Pieces of `text` between separators, runs of separators counting as one.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = std::min(text.find(separator, at), text.size());
        if (end > at)
            pieces.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

// Words of HOC that a variable must not take, and the name the exports give their
// section array.
bool IsReservedWord(const std::string& word)
{
    static const std::array<const char*, 36> kWords = {
        "access",   "begintemplate", "break",  "connect", "continue",  "create",      "debug",
        "delete",   "depvar",        "double", "else",    "em",        "endtemplate", "eqn",
        "external", "for",           "forall", "forsec",  "func",      "if",          "ifsec",
        "insert",   "iterator",      "local",  "new",     "objectvar", "objref",      "print",
        "proc",     "public",        "read",   "return",  "sections",  "setpointer",  "strdef",
        "while"};
    for (const char* reserved : kWords)
        if (word == reserved)
            return true;
    return word == "stop" || word == "uninsert" || word == "Unknown";
}
} // namespace

std::string HOCIdentifier(const std::string& name)
{
    std::string identifier = name;
    for (char& c : identifier)
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127)
            c = '_';
    if (identifier.empty() || !std::isalpha(static_cast<unsigned char>(identifier[0])) ||
        IsReservedWord(identifier))
        identifier = "type_" + identifier;
    return identifier;
}

TypeNames::TypeNames(const std::string& setting)
{
    for (const std::string_view item : Split(setting, ';'))
    {
        const std::vector<std::string_view> parts = Split(item, ':');
        if (parts.size() < 2)
            continue;
        int32_t number = 0;
        const auto [end, error] =
            std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), number);
        if (error != std::errc() || end != parts[0].data() + parts[0].size())
            continue;
        m_names[number] = std::string(parts[1]);
    }
    for (const auto& [number, name] : m_names)
        m_numbersByHOCName[HOCIdentifier(name)] = number;
}

TypeNames TypeNames::FromSettings()
{
    // Without a running engine the setting is empty; the default names keep the types of
    // an export and an import made from a host before the engine starts.
    const std::string setting = ConfigManager::GetStringVariable("swcTypes");
    return TypeNames(setting.empty() ? std::string(kDefaultSetting) : setting);
}

std::string TypeNames::HOCName(int32_t type) const
{
    const auto it = m_names.find(type);
    return it == m_names.end() ? "Unknown" : HOCIdentifier(it->second);
}

bool TypeNames::FindHOCName(const std::string& variable, int32_t& type) const
{
    const auto it = m_numbersByHOCName.find(variable);
    if (it == m_numbersByHOCName.end())
        return false;
    type = it->second;
    return true;
}
} // namespace SkeletonFiles
