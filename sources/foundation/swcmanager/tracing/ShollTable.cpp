#include "foundation/swcmanager/tracing/ShollTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace SkeletonTracing
{
ShollShells ShellsFor(float largestDistance, float radius)
{
    if (!std::isfinite(radius))
        return {0.0f, 0};
    if (radius <= 0.0f)
        return {radius, 0};
    // Compared before the conversion: a quotient beyond any int is no count.
    const float shells = std::ceil(largestDistance / radius);
    if (!(shells <= float(kMaxShollShells)))
        return {0.0f, 0};
    return {radius, int32_t(shells)};
}

float ShollDistance(const glm::vec3& a, const glm::vec3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

ShollTable::ShollTable(const glm::vec3& origin, float radius, int32_t shells)
    : m_origin(origin), m_radius(radius), m_inverse(1.0f / radius),
      m_counts(size_t(radius > 0.0f && shells > 0 ? shells : 0), 0)
{
}

int32_t ShollTable::ShellOf(float distance) const
{
    const float shell = std::ceil(distance * m_inverse);
    const float last = float(m_counts.size()) + 1.0f;
    return int32_t(shell < last ? shell : last);
}

void ShollTable::AddEdge(const glm::vec3& parent, const glm::vec3& child)
{
    m_length += double(ShollDistance(parent, child));
    if (m_counts.empty())
        return;
    const int32_t a = ShellOf(ShollDistance(m_origin, parent));
    const int32_t b = ShellOf(ShollDistance(m_origin, child));
    const int32_t to = std::max(a, b);
    for (int32_t s = std::max(std::min(a, b), 1); s < to; ++s)
    {
        ++m_counts[size_t(s - 1)];
        ++m_total;
    }
}

std::string ShollTable::Csv(const std::string& units) const
{
    std::string text;
    char line[128];
    std::snprintf(line, sizeof line, "# Dendrite Length: %f", m_length);
    text += line + units + "\r\n";
    std::snprintf(line, sizeof line, "# Total Intersections: %lld\r\n", (long long)m_total);
    text += line;
    text += "Sphere Number, Radius (" + (units.empty() ? std::string("units") : units) +
            "), Intersection Count\r\n";
    for (size_t i = 0; i < m_counts.size(); ++i)
    {
        const int32_t s = int32_t(i + 1);
        std::snprintf(line, sizeof line, "%d, %.2f, %lld\r\n", s, double(float(s) * m_radius),
                      (long long)m_counts[i]);
        text += line;
    }
    return text;
}
} // namespace SkeletonTracing
