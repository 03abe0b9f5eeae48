#pragma once
#include "keyframes/ITrack.h"

#include <cstdint>
#include <iterator>
#include <map>

// The rules both tracks share over their map from time to key frame (each value has a
// `hold`): which key frame covers a time, where a new value goes, how a key frame moves,
// and which key frames a time lies between.
namespace KeyFrameRules
{
// t = k, or k < t < k + hold.
inline bool Covers(int32_t k, int32_t hold, int32_t t)
{
    return t == k || (k < t && int64_t(t) < int64_t(k) + hold);
}

template <typename Map> typename Map::const_iterator FindCovering(const Map& map, int32_t t)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        if (Covers(it->first, it->second.hold, t))
            return it;
    return map.end();
}

template <typename Map> KeyFrameSpan Span(const Map& map, int32_t t)
{
    const auto it = FindCovering(map, t);
    if (it == map.end())
        return KeyFrameSpan{};
    return KeyFrameSpan{it->first, it->second.hold};
}

template <typename Map> int32_t EndTime(const Map& map)
{
    if (map.empty())
        return 0;
    const auto last = std::prev(map.end());
    return int32_t(int64_t(last->first) + last->second.hold);
}

template <typename Map> std::map<int32_t, int32_t> Holds(const Map& map)
{
    std::map<int32_t, int32_t> out;
    for (const auto& [time, entry] : map)
        out.emplace(time, entry.hold);
    return out;
}

// A value recorded at `time` with `hold`: the first key frame k (hold h) with time = k, or
// k < time and time + hold < k + h, takes it and keeps its time and hold; otherwise a key
// frame is inserted. assign(entry) gives the key frame its value.
template <typename Map, typename Assign>
void Insert(Map& map, int32_t time, int32_t hold, const Assign& assign)
{
    for (auto& [k, entry] : map)
        if (time == k || (k < time && int64_t(time) + hold < int64_t(k) + entry.hold))
        {
            assign(entry);
            return;
        }
    auto& entry = map[time];
    assign(entry);
    entry.hold = hold;
}

// Moves the key frame covering `from` to `to` with `hold`, unless it would reach its
// neighbours; true when it moved.
template <typename Map> bool Move(Map& map, int32_t from, int32_t to, int32_t hold)
{
    if (to < 0)
        return false;
    auto it = map.begin();
    for (; it != map.end(); ++it)
        if (Covers(it->first, it->second.hold, from))
            break;
    if (it == map.end())
        return false;
    if (it != map.begin())
    {
        const auto p = std::prev(it);
        if (int64_t(p->first) + p->second.hold > to || p->first == to)
            return false;
    }
    const auto n = std::next(it);
    if (n != map.end() && (int64_t(n->first) < int64_t(to) + hold || n->first == to))
        return false;
    if (to == it->first)
    {
        it->second.hold = hold;
        return true;
    }
    auto entry = std::move(it->second);
    entry.hold = hold;
    map.erase(it);
    map[to] = std::move(entry);
    return true;
}

// Where a time lies on the track: either on one key frame's value (held, before the first,
// after the last, or at a cut) or between two key frames that glide, with their outer
// neighbours.
template <typename Map> struct Position
{
    typename Map::const_iterator held; // end() when gliding (or the track is empty)
    typename Map::const_iterator p0, p, n, n3;
    int32_t holdEnd = 0;
};

// Two key frames 100 ms apart or closer (counted from the end of the first one's hold)
// form a cut: the value jumps instead of gliding.
template <typename Map> Position<Map> Locate(const Map& map, int32_t t)
{
    Position<Map> out;
    out.held = map.end();
    out.p0 = out.p = out.n = out.n3 = map.end();
    if (map.empty())
        return out;
    const auto n = map.upper_bound(t);
    if (n == map.end())
    {
        out.held = std::prev(map.end());
        return out;
    }
    if (n == map.begin())
    {
        out.held = n;
        return out;
    }
    const auto p = std::prev(n);
    const int64_t holdEnd = int64_t(p->first) + p->second.hold;
    if (holdEnd == n->first || t < holdEnd || holdEnd + 100 >= n->first)
    {
        out.held = p;
        return out;
    }
    out.p = p;
    out.n = n;
    out.p0 = p == map.begin() ? p : std::prev(p);
    out.n3 = std::next(n) == map.end() ? n : std::next(n);
    out.holdEnd = int32_t(holdEnd);
    return out;
}
} // namespace KeyFrameRules
