#pragma once
#include <cstring>
#include <string>

// Values appended to and taken from byte strings in the host's order, which is little-endian
// as the stored records are: the record coders of the annotation managers.
namespace LittleEndian
{
template <typename T> void Append(std::string& out, const T& value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// False, `at` and `value` unchanged, when fewer than sizeof(T) bytes remain.
template <typename T> bool Take(const std::string& in, size_t& at, T& value)
{
    if (at > in.size() || in.size() - at < sizeof(T))
        return false;
    std::memcpy(&value, in.data() + at, sizeof(T));
    at += sizeof(T);
    return true;
}
} // namespace LittleEndian
