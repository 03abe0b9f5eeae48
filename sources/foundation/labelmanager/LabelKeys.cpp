#include "foundation/labelmanager/detail/LabelKeys.h"

#include <cstdio>
#include <ctime>
#include <utf8.h>
#include <xxhash.h>

namespace LabelKeys
{
namespace
{
constexpr size_t kLongestKeyText = 512;

bool EndsLikeNumber(const std::string& text)
{
    if (text.empty())
        return true;
    const char last = text.back();
    return (last >= '0' && last <= '9') || last == '.' || last == '-' || last == '_';
}
} // namespace

std::string Number(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", double(value));
    return buffer;
}

std::string ShortenedText(const std::string& text)
{
    std::string key = text;
    if (key.size() > kLongestKeyText)
    {
        size_t cut = kLongestKeyText;
        // Back to the first byte of a character.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        char hash[24];
        std::snprintf(hash, sizeof hash, "~%016llx",
                      static_cast<unsigned long long>(XXH64(text.data(), text.size(), 0)));
        key = text.substr(0, cut) + hash;
    }
    return key;
}

std::string KeyText(const std::string& text)
{
    std::string key = ShortenedText(text);
    if (EndsLikeNumber(key))
        key += '_';
    return key;
}

std::string UnseparatedInstanceName(const std::string& text, const glm::vec3& stored, float scale)
{
    return text + Number(stored.x) + "_" + Number(stored.y) + "_" + Number(stored.z) +
           "_scale:" + Number(scale);
}

std::string InstanceName(const std::string& text, const glm::vec3& stored, float scale)
{
    return UnseparatedInstanceName(KeyText(text), stored, scale);
}

std::string Timestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%TZ", &utc);
    return stamp;
}

bool IsValidUtf8(const std::string& text)
{
    return utf8::is_valid(text.begin(), text.end());
}
} // namespace LabelKeys
