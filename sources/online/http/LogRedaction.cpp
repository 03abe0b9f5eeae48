#include "online/http/detail/LogRedaction.h"

#include <algorithm>
#include <cctype>

namespace WebUtils
{
namespace
{
const char kMask[] = "***";

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// name=value pairs separated by '&', with the credential values masked.
std::string RedactQuery(std::string_view query)
{
    std::string out;
    size_t start = 0;
    while (start <= query.size())
    {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && IsCredentialName(pair.substr(0, equals)))
        {
            out.append(pair.substr(0, equals + 1));
            out.append(kMask);
        }
        else
        {
            out.append(pair);
        }
        if (end == query.size())
            break;
        out.push_back('&');
        start = end + 1;
    }
    return out;
}
// "https" in "https://...", leading blanks allowed (header values).
bool IsScheme(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    return std::all_of(text.begin() + first, text.end(),
                       [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' ||
                                  c == '-' || c == '.';
                       });
}
} // namespace

bool IsCredentialName(std::string_view name)
{
    static const char* const kFragments[] = {"auth", "token",      "key",    "secret",
                                             "pass", "pwd",        "cookie", "session",
                                             "sig",  "credential", "jwt",    "code"};
    const std::string lower = Lower(name);
    for (const char* fragment : kFragments)
    {
        if (lower.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

std::string RedactUrlForLog(std::string_view url)
{
    std::string out;
    size_t rest = 0;
    size_t scheme = url.find("://");
    if (scheme != std::string_view::npos && !IsScheme(url.substr(0, scheme)))
        scheme = std::string_view::npos;
    if (scheme != std::string_view::npos)
    {
        const size_t authority = scheme + 3;
        const size_t authorityEnd = std::min(url.find_first_of("/?#", authority), url.size());
        const size_t at = url.substr(0, authorityEnd).rfind('@');
        out.append(url.substr(0, authority));
        if (at != std::string_view::npos && at >= authority)
        {
            out.append(kMask);
            rest = at;
        }
        else
        {
            rest = authority;
        }
    }
    const size_t question = url.find('?', rest);
    if (question == std::string_view::npos)
    {
        out.append(url.substr(rest));
        return out;
    }
    const size_t hash = std::min(url.find('#', question), url.size());
    out.append(url.substr(rest, question + 1 - rest));
    out.append(RedactQuery(url.substr(question + 1, hash - question - 1)));
    out.append(url.substr(hash));
    return out;
}

std::string RedactHeaderForLog(std::string_view line)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return RedactUrlForLog(line);
    const std::string_view name = line.substr(0, colon);
    if (IsCredentialName(name))
        return std::string(name) + ": " + kMask;
    return std::string(name) + ":" + RedactUrlForLog(line.substr(colon + 1));
}
} // namespace WebUtils
