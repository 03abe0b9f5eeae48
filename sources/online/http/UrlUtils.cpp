#include "online/http/UrlUtils.h"

#include <cstring>

bool UrlEncode(const std::string& in, std::string& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    static const char kUnreserved[] = "$-_.+!*'(),";
    out.clear();
    out.reserve(in.size());
    for (char c : in)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool alnum = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9');
        if (alnum || (byte != 0 && std::strchr(kUnreserved, byte) != nullptr))
        {
            out.push_back(c);
        }
        else
        {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return true;
}
