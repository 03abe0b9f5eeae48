#include "qeframework/qefilesystem/file/TextEncodings.h"

#include <array>
#include <cstdint>
#include <cwchar>
#include <iostream>
#include <langinfo.h>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace
{
// Code page 437 bytes whose character is a Latin-1 character of another value.
constexpr std::pair<uint8_t, uint8_t> kCp437Latin1Pairs[] = {
    {0x14, 0xB6}, {0x15, 0xA7}, {0x80, 0xC7}, {0x81, 0xFC}, {0x82, 0xE9}, {0x83, 0xE2},
    {0x84, 0xE4}, {0x85, 0xE0}, {0x86, 0xE5}, {0x87, 0xE7}, {0x88, 0xEA}, {0x89, 0xEB},
    {0x8A, 0xE8}, {0x8B, 0xEF}, {0x8C, 0xEE}, {0x8D, 0xEC}, {0x8E, 0xC4}, {0x8F, 0xC5},
    {0x90, 0xC9}, {0x91, 0xE6}, {0x92, 0xC6}, {0x93, 0xF4}, {0x94, 0xF6}, {0x95, 0xF2},
    {0x96, 0xFB}, {0x97, 0xF9}, {0x98, 0xFF}, {0x99, 0xD6}, {0x9A, 0xDC}, {0x9B, 0xA2},
    {0x9C, 0xA3}, {0x9D, 0xA5}, {0xA0, 0xE1}, {0xA1, 0xED}, {0xA2, 0xF3}, {0xA3, 0xFA},
    {0xA4, 0xF1}, {0xA5, 0xD1}, {0xA6, 0xAA}, {0xA7, 0xBA}, {0xA8, 0xBF}, {0xAA, 0xAC},
    {0xAB, 0xBD}, {0xAC, 0xBC}, {0xAD, 0xA1}, {0xAE, 0xAB}, {0xAF, 0xBB}, {0xE1, 0xDF},
    {0xE6, 0xB5}, {0xF1, 0xB1}, {0xF6, 0xF7}, {0xF8, 0xB0}, {0xFA, 0xB7}, {0xFD, 0xB2},
    {0xFF, 0xA0},
};

using ByteMap = std::array<uint8_t, 256>;

constexpr ByteMap MakeMap(bool fromCp437)
{
    ByteMap map{};
    for (int i = 0; i < 256; ++i)
    {
        map[i] = static_cast<uint8_t>(i);
    }
    for (const auto& [cp437, latin1] : kCp437Latin1Pairs)
    {
        if (fromCp437)
        {
            map[cp437] = latin1;
        }
        else
        {
            map[latin1] = cp437;
        }
    }
    return map;
}

constexpr ByteMap kCp437ToLatin1 = MakeMap(true);
constexpr ByteMap kLatin1ToCp437 = MakeMap(false);

std::string MapBytes(const std::string& text, const ByteMap& map)
{
    std::string result(text);
    for (char& c : result)
    {
        c = static_cast<char>(map[static_cast<uint8_t>(c)]);
    }
    return result;
}

// Decodes UTF-8 unit by unit; throws std::range_error on malformed input.
std::wstring DecodeUtf8(const char* begin, const char* end)
{
    std::wstring result;
    result.reserve(static_cast<size_t>(end - begin));
    const char* p = begin;
    while (p != end)
    {
        const uint8_t lead = static_cast<uint8_t>(*p++);
        uint32_t value;
        int continuation;
        if (lead < 0x80)
        {
            value = lead;
            continuation = 0;
        }
        else if (lead < 0xC0)
        {
            throw std::range_error("bad conversion");
        }
        else if (lead < 0xE0)
        {
            value = lead & 0x1F;
            continuation = 1;
        }
        else if (lead < 0xF0)
        {
            value = lead & 0x0F;
            continuation = 2;
        }
        else if (lead < 0xF8)
        {
            value = lead & 0x07;
            continuation = 3;
        }
        else if (lead < 0xFC)
        {
            value = lead & 0x03;
            continuation = 4;
        }
        else
        {
            value = lead & 0x03;
            continuation = 5;
        }
        for (int i = 0; i < continuation; ++i)
        {
            if (p == end)
            {
                throw std::range_error("bad conversion");
            }
            const uint8_t byte = static_cast<uint8_t>(*p++);
            if ((byte & 0xC0) != 0x80)
            {
                throw std::range_error("bad conversion");
            }
            value = (value << 6) | (byte & 0x3F);
        }
        if (value > 0x10FFFF)
        {
            throw std::range_error("bad conversion");
        }
        // One 16-bit unit per code point, as the wide text of stored data has it.
        result.push_back(static_cast<wchar_t>(value & 0xFFFF));
    }
    return result;
}
// The runtime's minimal locale ("C", "POSIX"). There every byte stands for the
// character of the same value and no wider character has a byte, as the engine's
// narrow text has always been read; the system's own conversions there would
// refuse every byte above 0x7F.
bool IsMinimalLocale()
{
    return std::string_view(nl_langinfo(CODESET)) == "ANSI_X3.4-1968";
}
} // namespace

std::wstring StringToWString(const std::string& text)
{
    if (IsMinimalLocale())
    {
        std::wstring result;
        result.reserve(text.size());
        for (const char c : text)
        {
            if (c == '\0')
            {
                break;
            }
            result.push_back(static_cast<wchar_t>(static_cast<uint8_t>(c)));
        }
        return result;
    }
    const char* source = text.c_str();
    std::mbstate_t state{};
    const size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
    if (length == static_cast<size_t>(-1))
    {
        return {};
    }
    std::vector<wchar_t> buffer(length + 1);
    source = text.c_str();
    state = std::mbstate_t{};
    if (std::mbsrtowcs(buffer.data(), &source, length + 1, &state) == static_cast<size_t>(-1))
    {
        return {};
    }
    return std::wstring(buffer.data(), length);
}

std::string WStringToString(const std::wstring& text)
{
    if (IsMinimalLocale())
    {
        std::string result;
        result.reserve(text.size());
        for (const wchar_t c : text)
        {
            if (c == 0)
            {
                break;
            }
            if (static_cast<uint32_t>(c) > 0xFF)
            {
                return {};
            }
            result.push_back(static_cast<char>(c));
        }
        return result;
    }
    const wchar_t* source = text.c_str();
    std::mbstate_t state{};
    const size_t length = std::wcsrtombs(nullptr, &source, 0, &state);
    if (length == static_cast<size_t>(-1))
    {
        return {};
    }
    std::vector<char> buffer(length + 1);
    source = text.c_str();
    state = std::mbstate_t{};
    if (std::wcsrtombs(buffer.data(), &source, length + 1, &state) == static_cast<size_t>(-1))
    {
        return {};
    }
    return std::string(buffer.data(), length);
}

std::wstring Utf8ToWString(const std::string& utf8)
{
    try
    {
        return DecodeUtf8(utf8.data(), utf8.data() + utf8.size());
    }
    catch (const std::range_error& error)
    {
        std::cerr << error.what() << std::endl;
        return {};
    }
}

std::wstring Utf8ToWString(const char* utf8)
{
    const char* end = utf8;
    while (*end)
    {
        ++end;
    }
    return DecodeUtf8(utf8, end);
}

std::string WStringToUtf8(const std::wstring& text)
{
    std::string result;
    result.reserve(text.size());
    for (const wchar_t unit : text)
    {
        uint32_t u = static_cast<uint32_t>(unit);
        if (u < 0x80)
        {
            result.push_back(static_cast<char>(u));
        }
        else if (u < 0x800)
        {
            result.push_back(static_cast<char>(0xC0 | (u >> 6)));
            result.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
        else if (u < 0x10000)
        {
            result.push_back(static_cast<char>(0xE0 | (u >> 12)));
            result.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
        else
        {
            // A wide character here can hold a whole code point (a path's
            // wstring()); it gets its four-byte form, and no code point at all
            // becomes the replacement character.
            if (u > 0x10FFFF)
            {
                u = 0xFFFD;
                result.push_back(static_cast<char>(0xE0 | (u >> 12)));
                result.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
                result.push_back(static_cast<char>(0x80 | (u & 0x3F)));
                continue;
            }
            result.push_back(static_cast<char>(0xF0 | (u >> 18)));
            result.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return result;
}

std::string NativeToUtf8(const std::string& text)
{
    return WStringToUtf8(StringToWString(text));
}

std::string Utf8ToNative(const std::string& utf8)
{
    return WStringToString(Utf8ToWString(utf8));
}

std::string Cp437ToLatin1(const std::string& text)
{
    return MapBytes(text, kCp437ToLatin1);
}

std::string Latin1ToCp437(const std::string& text)
{
    return MapBytes(text, kLatin1ToCp437);
}
