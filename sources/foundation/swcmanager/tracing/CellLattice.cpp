#include "foundation/swcmanager/tracing/detail/CellLattice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SkeletonTracing
{
CellLattice::CellLattice(const double* xyz, const std::vector<uint32_t>& nodes, double radius)
{
    const size_t count = nodes.size();
    if (count == 0)
    {
        m_cellBegin.push_back(0);
        return;
    }
    std::array<double, 3> low, high;
    low.fill(std::numeric_limits<double>::infinity());
    high.fill(-std::numeric_limits<double>::infinity());
    for (const uint32_t i : nodes)
        for (size_t c = 0; c < 3; ++c)
        {
            low[c] = std::min(low[c], xyz[3 * size_t(i) + c]);
            high[c] = std::max(high[c], xyz[3 * size_t(i) + c]);
        }
    // Rounding in (x - low) / width is far below a millionth of a cell while a cell
    // number stays below 2^20, so a width a millionth wider than the radius keeps nodes
    // within the radius in adjacent cells. The wider the cloud, the wider a cell may
    // have to be for 20 bits per axis.
    double span = 0.0;
    for (size_t c = 0; c < 3; ++c)
        span = std::max(span, high[c] - low[c]);
    double width = std::fabs(radius) * (1.0 + 1e-6);
    width = std::max(width, span / double(1 << 20) * (1.0 + 1e-6));
    // A cloud whose span overflows a double, or a radius without a finite width, is one
    // cell.
    const bool one = !std::isfinite(span) || !std::isfinite(width);
    if (!(width > 0.0))
        width = 1.0;
    for (size_t c = 0; c < 3; ++c)
        m_extent[c] = one ? 1 : uint64_t((high[c] - low[c]) / width) + 1;

    std::vector<uint64_t> key(count);
    for (size_t k = 0; k < count; ++k)
    {
        const double* p = xyz + 3 * size_t(nodes[k]);
        uint64_t cell[3];
        for (size_t c = 0; c < 3; ++c)
            cell[c] = one ? 0 : std::min(uint64_t((p[c] - low[c]) / width), m_extent[c] - 1);
        key[k] = (cell[2] * m_extent[1] + cell[1]) * m_extent[0] + cell[0];
    }

    // A least-significant-digit radix sort of the nodes by cell, stable so that each
    // cell keeps the nodes in their order.
    const uint64_t cells = m_extent[0] * m_extent[1] * m_extent[2];
    unsigned bits = 1;
    while (bits < 64 && (uint64_t(1) << bits) < cells)
        ++bits;
    constexpr unsigned kDigit = 11;
    std::vector<uint32_t> order(count), next(count);
    for (size_t k = 0; k < count; ++k)
        order[k] = uint32_t(k);
    std::vector<size_t> bucket(size_t(1) << kDigit);
    for (unsigned shift = 0; shift < bits; shift += kDigit)
    {
        std::fill(bucket.begin(), bucket.end(), 0);
        const uint64_t mask = (uint64_t(1) << kDigit) - 1;
        for (size_t k = 0; k < count; ++k)
            ++bucket[size_t((key[k] >> shift) & mask)];
        size_t sum = 0;
        for (size_t& b : bucket)
            sum += std::exchange(b, sum);
        for (const uint32_t k : order)
            next[bucket[size_t((key[k] >> shift) & mask)]++] = k;
        order.swap(next);
    }

    m_sorted.resize(count);
    m_xyz.resize(3 * count);
    m_cellKey.reserve(std::min<uint64_t>(cells, count));
    m_cellBegin.reserve(std::min<uint64_t>(cells, count) + 1);
    for (size_t at = 0; at < count; ++at)
    {
        // The nodes are gathered from all over the cloud: those a little ahead are
        // fetched while these are copied.
        if (at + 16 < count)
        {
            const uint32_t ahead = order[at + 16];
            __builtin_prefetch(&key[ahead]);
            __builtin_prefetch(xyz + 3 * size_t(nodes[ahead]));
        }
        const uint32_t k = order[at];
        m_sorted[at] = nodes[k];
        // Three at a time by hand: a copy of a count not known at compile time is a
        // library call per node.
        const double* from = xyz + 3 * size_t(nodes[k]);
        double* to = m_xyz.data() + 3 * at;
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        if (at == 0 || key[k] != m_cellKey.back())
        {
            m_cellKey.push_back(key[k]);
            m_cellBegin.push_back(at);
        }
    }
    m_cellBegin.push_back(count);

    // Where the cells are not much more than the nodes, where each cell's run begins is
    // kept for every cell, occupied or not, so that a row's run is read off rather than
    // searched for.
    if (cells <= 4 * uint64_t(count) + 4096)
    {
        m_runBegin.resize(size_t(cells) + 1);
        size_t cell = 0;
        for (uint64_t slot = 0; slot <= cells; ++slot)
        {
            while (cell < m_cellKey.size() && m_cellKey[cell] < slot)
                ++cell;
            m_runBegin[size_t(slot)] = m_cellBegin[cell];
        }
    }
}

size_t CellLattice::CellAtNode(size_t at) const
{
    return size_t(std::lower_bound(m_cellBegin.begin(), m_cellBegin.end() - 1, at) -
                  m_cellBegin.begin());
}

size_t CellLattice::NeighbourRows(size_t cell, Rows& rows) const
{
    const uint64_t key = m_cellKey[cell];
    const uint64_t x = key % m_extent[0];
    const uint64_t y = key / m_extent[0] % m_extent[1];
    const uint64_t z = key / m_extent[0] / m_extent[1];
    const uint64_t x0 = x == 0 ? 0 : x - 1;
    const uint64_t x1 = std::min(x + 1, m_extent[0] - 1);
    size_t filled = 0;
    for (int dz = -1; dz <= 1; ++dz)
    {
        if ((dz < 0 && z == 0) || (dz > 0 && z + 1 >= m_extent[2]))
            continue;
        for (int dy = -1; dy <= 1; ++dy)
        {
            if ((dy < 0 && y == 0) || (dy > 0 && y + 1 >= m_extent[1]))
                continue;
            const uint64_t row =
                ((z + uint64_t(int64_t(dz))) * m_extent[1] + (y + uint64_t(int64_t(dy)))) *
                m_extent[0];
            if (!m_runBegin.empty())
            {
                const size_t from = m_runBegin[size_t(row + x0)];
                const size_t to = m_runBegin[size_t(row + x1 + 1)];
                if (from != to)
                    rows[filled++] = {from, to};
                continue;
            }
            const auto from = std::lower_bound(m_cellKey.begin(), m_cellKey.end(), row + x0);
            const auto to = std::upper_bound(from, m_cellKey.end(), row + x1);
            if (from == to)
                continue;
            rows[filled++] = {m_cellBegin[size_t(from - m_cellKey.begin())],
                              m_cellBegin[size_t(to - m_cellKey.begin())]};
        }
    }
    return filled;
}
} // namespace SkeletonTracing
