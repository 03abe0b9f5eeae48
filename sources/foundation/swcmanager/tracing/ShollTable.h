#pragma once
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

namespace SkeletonTracing
{
// At most this many shells; a spacing that needs more switches the shells off.
constexpr int32_t kMaxShollShells = 125;

struct ShollShells
{
    float radius = 0.0f;
    int32_t count = 0;
};

// The shells of spacing `radius` that reach the component member farthest from the origin
// (`largestDistance`): ceil(largestDistance / radius) of them. None for a radius of 0 or
// below; radius and count 0 for one that is not a finite number or that would need more
// than kMaxShollShells.
ShollShells ShellsFor(float largestDistance, float radius);

// The distance of two skeleton positions as the analysis measures it: single precision,
// the squares summed x, y, z.
float ShollDistance(const glm::vec3& a, const glm::vec3& b);

// The crossings of the shells s x radius (s = 1 ... shells) around the origin by the
// edges of a skeleton, and the edges' total length. An edge crosses shell s when one end
// lies inside or on that sphere and the other strictly outside it; the total is the sum
// of the shells' counts.
class ShollTable
{
public:
    ShollTable(const glm::vec3& origin, float radius, int32_t shells);
    void AddEdge(const glm::vec3& parent, const glm::vec3& child);

    double DendriteLength() const { return m_length; }
    int64_t TotalIntersections() const { return m_total; }
    // By shell number minus 1.
    const std::vector<int64_t>& Counts() const { return m_counts; }

    // The table as its CSV file holds it, lines ending in CR LF: the length (followed by
    // the units), the total, the column titles (the units, or "units" when there are
    // none) and one row per shell.
    std::string Csv(const std::string& units) const;

private:
    // The number of the first shell whose sphere holds a point at `distance`, limited to
    // one past the last shell (farther shells are not counted).
    int32_t ShellOf(float distance) const;

    glm::vec3 m_origin;
    float m_radius;
    float m_inverse;
    std::vector<int64_t> m_counts;
    double m_length = 0.0;
    int64_t m_total = 0;
};
} // namespace SkeletonTracing
