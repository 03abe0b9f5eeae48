#include "avatarmanager/AvatarCacheName.h"

namespace Avatar
{
std::string CacheName(const std::string& url, uint8_t version)
{
    const size_t slash = url.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = url.find_last_of('.');
    std::string stem;
    if (dot == std::string::npos || dot < start)
        stem = url.substr(start);
    else
        stem = url.substr(start, dot + 1 - start);
    return stem + std::to_string(unsigned(version)) + ".glb";
}

std::optional<std::string> SafeCacheName(const std::string& url, uint8_t version)
{
    std::string name = CacheName(url, version);
    if (name.size() > 255 || name == "." || name == "..")
        return std::nullopt;
    for (const char c : name)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\' || c == ':')
            return std::nullopt;
    }
    return name;
}
} // namespace Avatar
