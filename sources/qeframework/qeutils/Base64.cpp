#include "qeframework/qeutils/Base64.h"

#include <cstdint>

namespace
{
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
int Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
    {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z')
    {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9')
    {
        return c - '0' + 52;
    }
    if (c == '+')
    {
        return 62;
    }
    if (c == '/')
    {
        return 63;
    }
    return -1;
}
} // namespace

std::string Base64Encode(const void* data, int length)
{
    std::string text;
    if (data == nullptr || length <= 0)
    {
        return text;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const size_t size = static_cast<size_t>(length);
    text.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3)
    {
        const unsigned a = bytes[i], b = bytes[i + 1], c = bytes[i + 2];
        text += kAlphabet[a >> 2];
        text += kAlphabet[((a & 3) << 4) | (b >> 4)];
        text += kAlphabet[((b & 15) << 2) | (c >> 6)];
        text += kAlphabet[c & 63];
    }
    const size_t rest = size - i;
    if (rest > 0)
    {
        const unsigned a = bytes[i];
        const unsigned b = rest > 1 ? bytes[i + 1] : 0;
        text += kAlphabet[a >> 2];
        text += kAlphabet[((a & 3) << 4) | (b >> 4)];
        text += rest > 1 ? kAlphabet[(b & 15) << 2] : '=';
        text += '=';
    }
    return text;
}

std::string Base64Decode(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (unsigned char c : text)
    {
        const int value = Value(c);
        if (value < 0)
        {
            break;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++count == 4)
        {
            bytes += static_cast<char>(group >> 16);
            bytes += static_cast<char>(group >> 8);
            bytes += static_cast<char>(group);
            group = 0;
            count = 0;
        }
    }
    // A short last group: its characters are the high bits of 4 x 6 of them.
    if (count >= 2)
    {
        group <<= 6 * (4 - count);
        bytes += static_cast<char>(group >> 16);
        if (count == 3)
        {
            bytes += static_cast<char>(group >> 8);
        }
    }
    return bytes;
}
