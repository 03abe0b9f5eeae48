#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace SkeletonTracing
{
// Helper nodes by their coordinates: the first node that has exactly a point's
// coordinates (as many, each equal), found without scanning the list. A point with a
// coordinate that is not a number equals no node and is never entered.
class HelperNodeIndex
{
public:
    void Clear() { m_first.clear(); }
    // Enters the node unless an earlier one has its coordinates.
    void Add(const std::vector<double>& node, int64_t index);
    // -1 when no node has the point's coordinates.
    int64_t Find(const std::vector<double>& point) const;

private:
    struct Hash
    {
        size_t operator()(const std::vector<double>& point) const;
    };
    std::unordered_map<std::vector<double>, int64_t, Hash> m_first;
};
} // namespace SkeletonTracing
