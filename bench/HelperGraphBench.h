#pragma once
// Header-only: what the benchmarks of the skeleton manager's helper graph share: random
// points in a cube, the search's goal and the length of the path it traced.
#include "foundation/swcmanager/SWCManager.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

class SWCManagerTestAccess
{
public:
    // The preview the last search traced (the manager keeps it for its drawing only).
    static const std::vector<SWCManager::TracePoint>& OnTheFlyTrace(const SWCManager& m)
    {
        return m.m_onTheFlyTrace;
    }
};

// `count` points drawn uniformly from a cube of 1000 units by `random`; `flat` gets their
// coordinates one after another, as the peers read them.
template <typename Random>
SWCManager::pointVec CubePoints(Random& random, size_t count, std::vector<double>& flat)
{
    std::uniform_real_distribution<double> place(0.0, 1000.0);
    SWCManager::pointVec nodes(count);
    flat.clear();
    for (SWCManager::point_t& p : nodes)
    {
        p = {place(random), place(random), place(random)};
        flat.insert(flat.end(), p.begin(), p.end());
    }
    return nodes;
}

// The point farthest from the first (the first of those as far), where the searches go.
inline int64_t FarthestFromFirst(const SWCManager::pointVec& nodes)
{
    int64_t farthest = 0;
    double best = 0.0;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const double dx = nodes[i][0] - nodes[0][0], dy = nodes[i][1] - nodes[0][1],
                     dz = nodes[i][2] - nodes[0][2];
        if (dx * dx + dy * dy + dz * dz > best)
        {
            best = dx * dx + dy * dy + dz * dz;
            farthest = int64_t(i);
        }
    }
    return farthest;
}

// The length through `nodes` of the path the manager's last search traced.
inline double TracedPathLength(const SWCManager& tracer, const SWCManager::pointVec& nodes)
{
    const std::vector<SWCManager::TracePoint>& trace = SWCManagerTestAccess::OnTheFlyTrace(tracer);
    double length = 0.0;
    for (size_t i = 1; i < trace.size(); ++i)
    {
        const SWCManager::point_t& a = nodes[size_t(trace[i - 1].helperIndex)];
        const SWCManager::point_t& b = nodes[size_t(trace[i].helperIndex)];
        length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                            (a[2] - b[2]) * (a[2] - b[2]));
    }
    return length;
}
