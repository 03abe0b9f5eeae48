#include "qeframework/qescene/collision/detail/TriangleTree.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Qe::Collision
{
bool RayTriangle(const glm::vec3& origin, const glm::vec3& direction, const Triangle& t,
                 float& distance)
{
    // Moeller-Trumbore, without back-face culling.
    const glm::vec3 edge1 = t.b - t.a;
    const glm::vec3 edge2 = t.c - t.a;
    const glm::vec3 p = glm::cross(direction, edge2);
    const float det = glm::dot(edge1, p);
    if (det == 0.0f || !std::isfinite(det))
        return false;
    const float inverse = 1.0f / det;
    const glm::vec3 s = origin - t.a;
    const float u = glm::dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const glm::vec3 q = glm::cross(s, edge1);
    const float v = glm::dot(direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float along = glm::dot(edge2, q) * inverse;
    if (along < 0.0f)
        return false;
    distance = along;
    return true;
}

namespace
{
bool AxisSeparates(const glm::vec3& axis, const glm::vec3& v0, const glm::vec3& v1,
                   const glm::vec3& v2, const glm::vec3& half)
{
    const float p0 = glm::dot(v0, axis);
    const float p1 = glm::dot(v1, axis);
    const float p2 = glm::dot(v2, axis);
    const float r =
        half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
    return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
}

glm::vec3 ClosestPointOnTriangle(const glm::vec3& p, const Triangle& t)
{
    // Ericson, Real-Time Collision Detection 5.1.5.
    const glm::vec3 ab = t.b - t.a;
    const glm::vec3 ac = t.c - t.a;
    const glm::vec3 ap = p - t.a;
    const float d1 = glm::dot(ab, ap);
    const float d2 = glm::dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return t.a;
    const glm::vec3 bp = p - t.b;
    const float d3 = glm::dot(ab, bp);
    const float d4 = glm::dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return t.b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return t.a + ab * (d1 / (d1 - d3));
    const glm::vec3 cp = p - t.c;
    const float d5 = glm::dot(ab, cp);
    const float d6 = glm::dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return t.c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return t.a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return t.b + (t.c - t.b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denominator = va + vb + vc;
    if (denominator == 0.0f)
        return t.a; // degenerate: its vertices are as close as anything on it
    const float v = vb / denominator;
    const float w = vc / denominator;
    return t.a + ab * v + ac * w;
}
} // namespace

bool BoxTriangle(const glm::vec3& centre, const glm::vec3& half, const Triangle& t)
{
    // Akenine-Moeller's separating axes: the box's three, the triangle's normal and the
    // nine cross products of edges.
    const glm::vec3 v0 = t.a - centre;
    const glm::vec3 v1 = t.b - centre;
    const glm::vec3 v2 = t.c - centre;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::min({v0[axis], v1[axis], v2[axis]}) > half[axis] ||
            std::max({v0[axis], v1[axis], v2[axis]}) < -half[axis])
            return false;
    }
    const glm::vec3 edges[3] = {v1 - v0, v2 - v1, v0 - v2};
    const glm::vec3 normal = glm::cross(edges[0], edges[1]);
    if (AxisSeparates(normal, v0, v1, v2, half))
        return false;
    const glm::vec3 boxAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const glm::vec3& edge : edges)
    {
        for (const glm::vec3& boxAxis : boxAxes)
        {
            if (AxisSeparates(glm::cross(boxAxis, edge), v0, v1, v2, half))
                return false;
        }
    }
    return true;
}

bool SphereTriangle(const glm::vec3& centre, float radius, const Triangle& t)
{
    const glm::vec3 offset = ClosestPointOnTriangle(centre, t) - centre;
    return glm::dot(offset, offset) <= radius * radius;
}

TriangleTree::TriangleTree(const std::vector<float>& positions, const std::vector<int32_t>& indices)
{
    const size_t count = indices.size() / 3;
    m_triangles.reserve(count);
    auto vertex = [&](int32_t i)
    {
        return glm::vec3(positions[3 * size_t(i)], positions[3 * size_t(i) + 1],
                         positions[3 * size_t(i) + 2]);
    };
    for (size_t i = 0; i < count; ++i)
        m_triangles.push_back(
            {vertex(indices[3 * i]), vertex(indices[3 * i + 1]), vertex(indices[3 * i + 2])});
    if (m_triangles.empty())
        return;

    // The tree is built over compact items (centroid and triangle number), split in place,
    // and the triangles are put in the items' order once at the end: splitting the
    // triangles themselves moved and copied every triangle at every level.
    std::vector<Item> items(count);
    for (size_t i = 0; i < count; ++i)
        items[i] = {(m_triangles[i].a + m_triangles[i].b + m_triangles[i].c) / 3.0f, uint32_t(i)};
    m_nodes.reserve(2 * (count / kLeafSize + 1));
    Node root;
    root.first = 0;
    root.count = uint32_t(count);
    m_nodes.push_back(root);
    glm::vec3 low, high;
    Split(0, items, low, high);
    std::vector<Triangle> ordered(count);
    for (size_t i = 0; i < count; ++i)
        ordered[i] = m_triangles[items[i].triangle];
    m_triangles = std::move(ordered);
}

void TriangleTree::Split(uint32_t index, std::vector<Item>& items, glm::vec3& low, glm::vec3& high)
{
    const uint32_t first = m_nodes[index].first;
    const uint32_t count = m_nodes[index].count;
    if (count <= kLeafSize)
    {
        low = glm::vec3(INFINITY);
        high = glm::vec3(-INFINITY);
        for (uint32_t i = first; i < first + count; ++i)
        {
            const Triangle& t = m_triangles[items[i].triangle];
            low = glm::min(low, glm::min(t.a, glm::min(t.b, t.c)));
            high = glm::max(high, glm::max(t.a, glm::max(t.b, t.c)));
        }
    }
    else
    {
        // Median split along the widest spread of centroids: balanced, so the depth stays
        // near log2 of the triangle count whatever the mesh looks like.
        glm::vec3 centreLow(INFINITY);
        glm::vec3 centreHigh(-INFINITY);
        for (uint32_t i = first; i < first + count; ++i)
        {
            centreLow = glm::min(centreLow, items[i].centre);
            centreHigh = glm::max(centreHigh, items[i].centre);
        }
        const glm::vec3 spread = centreHigh - centreLow;
        const int axis =
            spread.x >= spread.y && spread.x >= spread.z ? 0 : (spread.y >= spread.z ? 1 : 2);
        const uint32_t half = count / 2;
        std::nth_element(
            items.begin() + first, items.begin() + first + half, items.begin() + first + count,
            [axis](const Item& a, const Item& b) { return a.centre[axis] < b.centre[axis]; });
        const uint32_t left = uint32_t(m_nodes.size());
        Node a;
        a.first = first;
        a.count = half;
        Node b;
        b.first = first + half;
        b.count = count - half;
        m_nodes.push_back(a);
        m_nodes.push_back(b);
        m_nodes[index].first = left;
        m_nodes[index].count = 0;
        glm::vec3 lowB, highB;
        Split(left, items, low, high);
        Split(left + 1, items, lowB, highB);
        // The union of the children's boxes is the box of the node's triangles.
        low = glm::min(low, lowB);
        high = glm::max(high, highB);
    }
    // The box widened a little so that a ray grazing a triangle on the box's face is never
    // pruned by rounding.
    const glm::vec3 margin =
        (high - low) * 1e-5f + glm::max(glm::abs(low), glm::abs(high)) * 1e-6f + 1e-30f;
    m_nodes[index].min = low - margin;
    m_nodes[index].max = high + margin;
}

bool TriangleTree::RayHitsBox(const glm::vec3& origin, const glm::vec3& inverse,
                              const glm::vec3& direction, const Node& node)
{
    float near = 0.0f;
    float far = INFINITY;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (direction[axis] == 0.0f)
        {
            if (origin[axis] < node.min[axis] || origin[axis] > node.max[axis])
                return false;
            continue;
        }
        float t0 = (node.min[axis] - origin[axis]) * inverse[axis];
        float t1 = (node.max[axis] - origin[axis]) * inverse[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    return true;
}

bool TriangleTree::OverlapsBox(const glm::vec3& centre, const glm::vec3& halfExtent) const
{
    const glm::vec3 low = centre - halfExtent;
    const glm::vec3 high = centre + halfExtent;
    return Visit(
        [&](const Node& node) {
            return !glm::any(glm::greaterThan(low, node.max)) &&
                   !glm::any(glm::lessThan(high, node.min));
        },
        [&](const Triangle& t) { return BoxTriangle(centre, halfExtent, t); });
}

bool TriangleTree::OverlapsSphere(const glm::vec3& centre, float radius) const
{
    return Visit(
        [&](const Node& node)
        {
            const glm::vec3 offset = glm::clamp(centre, node.min, node.max) - centre;
            return glm::dot(offset, offset) <= radius * radius;
        },
        [&](const Triangle& t) { return SphereTriangle(centre, radius, t); });
}
} // namespace Qe::Collision
