#include "qeframework/qeshader/ShaderSource.h"

namespace Qe::ShaderSource
{
namespace
{
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

std::optional<std::vector<Define>> ParseDefines(const std::string& text)
{
    std::vector<Define> defines;
    size_t i = 0;
    const size_t n = text.size();
    auto skipBlanks = [&]
    {
        while (i < n && IsBlank(text[i]))
            ++i;
    };
    while (true)
    {
        skipBlanks();
        if (i == n)
            return defines;
        if (!IsLetter(text[i]) && text[i] != '_')
            return std::nullopt;
        Define define;
        while (i < n && (IsLetter(text[i]) || text[i] == '_'))
            define.first += text[i++];
        skipBlanks();
        if (i < n && text[i] == '=')
        {
            ++i;
            skipBlanks();
            while (i < n && (IsLetter(text[i]) || IsDigit(text[i]) || text[i] == '_'))
                define.second += text[i++];
        }
        defines.push_back(std::move(define));
        if (i < n && text[i] == ';')
        {
            ++i;
            continue;
        }
        return defines;
    }
}

Split SplitVersion(const std::string& source)
{
    const size_t n = source.size();
    size_t i = 0;
    // Blanks, line breaks and comments may come before the directive.
    while (i < n)
    {
        const char c = source[i];
        if (IsBlank(c) || c == '\r' || c == '\n')
            ++i;
        else if (source.compare(i, 2, "//") == 0)
        {
            while (i < n && source[i] != '\n')
                ++i;
        }
        else if (source.compare(i, 2, "/*") == 0)
        {
            const size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        }
        else
            break;
    }
    const Split none{std::string(), source};
    if (i == n || source[i] != '#')
        return none;
    ++i;
    while (i < n && IsBlank(source[i]))
        ++i;
    if (source.compare(i, 7, "version") != 0)
        return none;
    i += 7;
    if (i == n || !IsBlank(source[i]))
        return none;
    while (i < n && IsBlank(source[i]))
        ++i;
    if (i == n || !IsDigit(source[i]))
        return none;
    while (i < n && IsDigit(source[i]))
        ++i;
    while (i < n && IsBlank(source[i]))
        ++i;
    while (i < n && (IsLetter(source[i]) || IsDigit(source[i]) || source[i] == '_'))
        ++i;
    if (i < n && source[i] == '\r')
        ++i;
    if (i < n && source[i] == '\n')
        ++i;
    return {source.substr(0, i), source.substr(i)};
}

Injected Inject(const std::string& defines, const std::string& source)
{
    const std::vector<Define> entries = ParseDefines(defines).value_or(std::vector<Define>());
    std::string lines;
    for (const Define& define : entries)
    {
        lines += "#define " + define.first;
        if (!define.second.empty())
            lines += " " + define.second;
        lines += "\n";
    }
    const int count = int(entries.size());
    Split split = SplitVersion(source);
    if (count > 0)
        split.body = "#line " + std::to_string(count) + "\n" + split.body;
    return {split.version + lines + split.body, count};
}
} // namespace Qe::ShaderSource
