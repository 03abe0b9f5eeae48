#pragma once
#include <string>
#include <string_view>

// Percent-encodes every byte except ASCII letters, digits and "$-_.+!*'(),",
// with upper-case hexadecimal digits. Always returns true.
bool UrlEncode(const std::string& in, std::string& out);

// Every piece followed by one "/": JoinURLPath("https://h/api", "rooms", "7")
// gives "https://h/api/rooms/7/". Nothing is escaped and slashes already in the
// pieces stay, so a base URL is given without its trailing slash.
template <typename... Pieces> std::string JoinURLPath(std::string_view first, const Pieces&... rest)
{
    std::string url;
    for (std::string_view piece : {first, std::string_view(rest)...})
    {
        url.append(piece);
        url.push_back('/');
    }
    return url;
}
