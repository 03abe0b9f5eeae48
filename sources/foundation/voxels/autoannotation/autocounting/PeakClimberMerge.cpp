// PeakClimber::MergePoints: one point per cell of the climbers' end points. Identical
// points count once with their multiplicity; each pair of distinct points closer than twice
// the cell size r is weighted by how much spheres of radius r around them overlap
// (intersection over union); points are scored by their weighted neighbours, and in score
// order every point not yet absorbed becomes a cell that absorbs its overlapping
// neighbours (a point may join several cells, but only an unabsorbed one founds one). A
// cell lies at the multiplicity-weighted centre of its members. The radius is in world
// units, as the points are, whatever the voxel size.
#include "foundation/voxels/autoannotation/autocounting/PeakClimber.h"

#include "foundation/voxels/autoannotation/pointkdtree/PointKdTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace
{
struct PointHash
{
    size_t operator()(const glm::vec3& p) const
    {
        uint32_t bits[3];
        std::memcpy(bits, &p, sizeof bits);
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b : bits)
            h = (h ^ b) * 1099511628211ull;
        return size_t(h);
    }
};

// Sphere overlap of two points at distance d: intersection over union of spheres of
// radius r.
float OverlapWeight(float d, float r)
{
    const float twoR = 2.0f * r;
    if (d >= twoR)
        return 0.0f;
    if (d == 0.0f)
        return 1.0f;
    const float fourPiOver3 = float(4.0 * M_PI / 3.0);
    const float piOver12 = float(M_PI / 12.0);
    const float intersection = piOver12 * (4.0f * r + d) * (twoR - d) * (twoR - d);
    return intersection / (fourPiOver3 * r * r * twoR - intersection);
}

constexpr float kMinimumWeight = 0.1f;
} // namespace

std::vector<glm::vec3> PeakClimber::MergePoints(const std::vector<glm::vec3>& input)
{
    const float r = MergeRadius();
    const double reach = 2.0 * double(r);

    // Unique points, numbered in order of first appearance (a -0 is the same point as 0;
    // points that are not numbers are no cell).
    std::unordered_map<glm::vec3, uint64_t, PointHash> number;
    std::vector<float> multiplicity;
    std::vector<std::vector<double>> positions;
    for (glm::vec3 p : input)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            continue;
        p += glm::vec3(0.0f);
        const auto [it, added] = number.try_emplace(p, uint64_t(positions.size()));
        if (added)
        {
            multiplicity.push_back(0.0f);
            positions.push_back({double(p.x), double(p.y), double(p.z)});
        }
        multiplicity[it->second] += 1.0f;
    }
    const size_t n = positions.size();
    if (n == 0)
    {
        // The four stages of nothing are done at once, and the last one whole: a merge
        // always ends with the progress one step further.
        m_progressBase = m_progressBase + 0.8f;
        m_progressTotal = 1;
        m_progressDone = 1;
        return {};
    }
    const auto distance = [&](uint64_t i, uint64_t j)
    {
        const double dx = positions[i][0] - positions[j][0];
        const double dy = positions[i][1] - positions[j][1];
        const double dz = positions[i][2] - positions[j][2];
        return float(std::sqrt(dx * dx + dy * dy + dz * dz));
    };

    // Neighbours within twice the radius, the point itself among them.
    const PointKdTree tree(positions);
    m_progressTotal = n;
    m_progressDone = 0;
    std::vector<std::vector<uint64_t>> neighbours(n);
    for (size_t i = 0; i < n; ++i)
    {
        tree.RadiusIndices(positions[i].data(), reach, neighbours[i]);
        ++m_progressDone;
    }
    m_progressBase = m_progressBase + 0.2f;
    m_progressDone = 0;

    struct Edge
    {
        uint64_t i, j;
        float w;
    };
    std::vector<Edge> edges;
    for (uint64_t i = 0; i < n; ++i)
    {
        for (uint64_t j : neighbours[i])
        {
            if (j == i)
                continue;
            const float w = OverlapWeight(distance(i, j), r);
            if (w > kMinimumWeight)
                edges.push_back({i, j, w});
        }
        ++m_progressDone;
    }
    m_progressBase = m_progressBase + 0.2f;
    m_progressDone = 0;
    m_progressTotal = std::max<uint64_t>(edges.size(), 1);

    std::vector<float> score(multiplicity);
    for (const Edge& e : edges)
    {
        score[e.i] += multiplicity[e.j] * e.w;
        score[e.j] += multiplicity[e.i] * e.w;
        ++m_progressDone;
    }
    std::vector<uint64_t> order(n);
    std::iota(order.begin(), order.end(), uint64_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](uint64_t a, uint64_t b) { return score[a] > score[b]; });
    m_progressBase = m_progressBase + 0.2f;
    m_progressDone = 0;
    m_progressTotal = n;

    std::vector<bool> assigned(n, false);
    std::vector<std::vector<uint64_t>> clusters;
    for (uint64_t s : order)
    {
        if (!assigned[s])
        {
            std::vector<uint64_t>& members = clusters.emplace_back();
            for (uint64_t j : neighbours[s])
            {
                const float d = distance(j, s);
                if (d < float(reach) && (d == 0.0f || OverlapWeight(d, r) > kMinimumWeight))
                {
                    members.push_back(j);
                    assigned[j] = true;
                }
            }
        }
        ++m_progressDone;
    }
    m_progressDone = 0;
    m_progressTotal = std::max<uint64_t>(clusters.size(), 1);
    m_progressBase = m_progressBase + 0.2f;

    std::vector<glm::vec3> merged;
    merged.reserve(clusters.size());
    for (const std::vector<uint64_t>& members : clusters)
    {
        float sum = 0.0f;
        for (uint64_t m : members)
            sum += multiplicity[m];
        glm::vec3 centre(0.0f);
        for (uint64_t m : members)
            centre +=
                glm::vec3(float(positions[m][0]), float(positions[m][1]), float(positions[m][2])) *
                (multiplicity[m] / sum);
        merged.push_back(centre);
        ++m_progressDone;
    }
    return merged;
}
