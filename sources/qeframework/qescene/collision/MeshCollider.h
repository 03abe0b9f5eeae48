#pragma once
#include "common/VeApi.h"

#include <atomic>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <mutex>
#include <vector>

namespace Qe::Collision
{
class TriangleTree;
}

// Ray, box and sphere queries against a triangle mesh, answered through a bounding-volume
// tree over the mesh's triangles. Triangles count from both sides. The ray query reports
// every triangle the half-line crosses, so callers can pick (closest distance) or test
// inside/outside a closed mesh (an odd crossing count from inside).
//
// Built once, then queried; queries do not change the collider and may run on several
// threads at once. Distances are in units of the direction's length (plain distances for
// a unit direction).
class VE_API MeshCollider
{
public:
    MeshCollider();
    ~MeshCollider();
    MeshCollider(const MeshCollider&) = delete;
    MeshCollider& operator=(const MeshCollider&) = delete;

    // Takes the positions (three floats per vertex) and indices (three per triangle) by
    // swapping them with its own, then builds the tree. Triangles with an index outside
    // the vertices are left out (logged). With deferTree the tree is left to BuildTree or
    // to the first query: a mesh can be shown before its tree, which takes many times
    // its decompression, is made.
    void Build(std::vector<float>& positions, std::vector<int32_t>& indices,
               bool deferTree = false);
    // Makes the tree if Build left it; a query meanwhile waits for it. Any thread.
    void BuildTree() const;

    // True when the ray touches the mesh; then the smallest hit distance and the number of
    // triangles crossed. On false the outputs are left untouched.
    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float& closestDistance,
                 int32_t& crossings) const;
    bool RaycastDistance(const glm::vec3& origin, const glm::vec3& direction,
                         float& closestDistance) const;
    // As Raycast, but hits within `tolerance` of each other count as one crossing: a
    // half-line through an edge or a vertex that several triangles share crosses the
    // surface once, so that the parity of the count tells inside from outside.
    bool RaycastDistinct(const glm::vec3& origin, const glm::vec3& direction, float tolerance,
                         float& closestDistance, int32_t& crossings) const;
    // Whether the box spanned by two corners (in any order per axis) touches no triangle.
    bool IsBoxClear(const glm::vec3& cornerA, const glm::vec3& cornerB) const;
    bool OverlapsSphere(const glm::vec3& centre, float radius) const;

    size_t GetTriangleCount() const;
    const std::vector<float>& GetPositions() const { return m_positions; }
    const std::vector<int32_t>& GetIndices() const { return m_indices; }

private:
    // The tree, made once under the mutex (the flag read without it once set).
    const Qe::Collision::TriangleTree* Tree() const;

    mutable std::mutex m_treeMutex;
    mutable std::atomic<bool> m_treeReady;
    mutable std::unique_ptr<Qe::Collision::TriangleTree> m_tree;
    // The whole, valid triangles the tree is made of, until it is made.
    mutable std::vector<int32_t> m_treeIndices;
    size_t m_triangleCount = 0;
    std::vector<float> m_positions;
    std::vector<int32_t> m_indices;
};
