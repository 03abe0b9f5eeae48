#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

// The collider's bounding-volume tree and the exact per-triangle tests it prunes for.
// Module-internal; tests and the benchmark use the tests directly as the brute-force
// oracle.
namespace Qe::Collision
{
struct Triangle
{
    glm::vec3 a, b, c;
};

// Distance t >= 0 along origin + t x direction where the ray crosses the triangle (either
// side); false for a miss, a ray parallel to the triangle's plane or a degenerate one.
VE_API bool RayTriangle(const glm::vec3& origin, const glm::vec3& direction, const Triangle& t,
                        float& distance);
// Separating-axis test of an axis-aligned box (centre, half extents) against a triangle;
// touching counts.
VE_API bool BoxTriangle(const glm::vec3& centre, const glm::vec3& halfExtent, const Triangle& t);
VE_API bool SphereTriangle(const glm::vec3& centre, float radius, const Triangle& t);

// Nodes hold a box and either two children (count 0, children at first and first + 1)
// or a run of triangles (count > 0) of the reordered triangle list.
class VE_API TriangleTree
{
public:
    // positions: three floats per vertex; indices: three per triangle, all valid.
    TriangleTree(const std::vector<float>& positions, const std::vector<int32_t>& indices);

    // Calls hit(distance) for every triangle crossed.
    template <typename Hit>
    void Raycast(const glm::vec3& origin, const glm::vec3& direction, Hit&& hit) const;
    bool OverlapsBox(const glm::vec3& centre, const glm::vec3& halfExtent) const;
    bool OverlapsSphere(const glm::vec3& centre, float radius) const;

    size_t GetTriangleCount() const { return m_triangles.size(); }
    size_t GetNodeCount() const { return m_nodes.size(); }

private:
    struct Node
    {
        glm::vec3 min;
        glm::vec3 max;
        uint32_t first = 0;
        uint32_t count = 0;
    };
    static constexpr uint32_t kLeafSize = 4;

    // Depth-first over the nodes whose box passes nodeTest; leaf(triangle) returning true
    // ends the walk, and then Visit returns true.
    template <typename NodeTest, typename Leaf> bool Visit(NodeTest nodeTest, Leaf leaf) const;
    // A triangle's centroid and its place in the list as given.
    struct Item
    {
        glm::vec3 centre;
        uint32_t triangle;
    };
    // Splits the node's run of items and gives its box (before the margin) in low, high.
    void Split(uint32_t node, std::vector<Item>& items, glm::vec3& low, glm::vec3& high);
    static bool RayHitsBox(const glm::vec3& origin, const glm::vec3& inverse,
                           const glm::vec3& direction, const Node& node);

    std::vector<Node> m_nodes;
    std::vector<Triangle> m_triangles;
};

template <typename NodeTest, typename Leaf>
bool TriangleTree::Visit(NodeTest nodeTest, Leaf leaf) const
{
    if (m_nodes.empty())
        return false;
    // Median splits keep the depth near log2 of the triangle count, far below 64.
    uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0)
    {
        const Node& node = m_nodes[stack[--top]];
        if (!nodeTest(node))
            continue;
        if (node.count > 0)
        {
            for (uint32_t i = node.first; i < node.first + node.count; ++i)
            {
                if (leaf(m_triangles[i]))
                    return true;
            }
        }
        else
        {
            stack[top++] = node.first;
            stack[top++] = node.first + 1;
        }
    }
    return false;
}

template <typename Hit>
void TriangleTree::Raycast(const glm::vec3& origin, const glm::vec3& direction, Hit&& hit) const
{
    const glm::vec3 inverse(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z);
    Visit([&](const Node& node) { return RayHitsBox(origin, inverse, direction, node); },
          [&](const Triangle& triangle)
          {
              float distance = 0.0f;
              if (RayTriangle(origin, direction, triangle, distance))
                  hit(distance);
              return false;
          });
}
} // namespace Qe::Collision
