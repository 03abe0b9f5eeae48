#include "foundation/swcmanager/tracing/HelperNodeIndex.h"

#include <cmath>
#include <cstring>

namespace SkeletonTracing
{
size_t HelperNodeIndex::Hash::operator()(const std::vector<double>& point) const
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ point.size();
    for (double c : point)
    {
        // 0 and -0 compare equal and so must hash alike.
        if (c == 0.0)
            c = 0.0;
        uint64_t bits = 0;
        std::memcpy(&bits, &c, sizeof bits);
        h ^= bits + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    }
    return size_t(h);
}

void HelperNodeIndex::Add(const std::vector<double>& node, int64_t index)
{
    for (const double c : node)
        if (std::isnan(c))
            return;
    m_first.emplace(node, index);
}

int64_t HelperNodeIndex::Find(const std::vector<double>& point) const
{
    const auto at = m_first.find(point);
    return at == m_first.end() ? -1 : at->second;
}
} // namespace SkeletonTracing
