#pragma once
#include <cstdint>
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

// A map of points by key (a frame): its int32 count, then each key with its point's x, y, z.
template <typename Map> void AppendPointMap(std::string& out, const Map& points)
{
    Append(out, int32_t(points.size()));
    for (const auto& [key, p] : points)
    {
        Append(out, key);
        Append(out, p.x);
        Append(out, p.y);
        Append(out, p.z);
    }
}

// False when the count is negative or claims more entries than the bytes left hold, which is
// checked before any entry is read; later keys replace earlier ones.
template <typename Map> bool TakePointMap(const std::string& in, size_t& at, Map& points)
{
    using Point = typename Map::mapped_type;
    constexpr size_t kEntry = sizeof(typename Map::key_type) + 3 * sizeof(Point{}.x);
    int32_t count = 0;
    if (!Take(in, at, count) || count < 0 || size_t(count) > (in.size() - at) / kEntry)
        return false;
    for (int32_t k = 0; k < count; ++k)
    {
        typename Map::key_type key{};
        Point p{};
        Take(in, at, key);
        Take(in, at, p.x);
        Take(in, at, p.y);
        Take(in, at, p.z);
        points.insert_or_assign(key, p);
    }
    return true;
}
} // namespace LittleEndian
