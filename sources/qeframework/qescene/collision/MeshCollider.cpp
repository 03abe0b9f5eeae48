#include "qeframework/qescene/collision/MeshCollider.h"

#include "logging/Print.h"
#include "qeframework/qescene/collision/detail/TriangleTree.h"

#include <algorithm>

MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

void MeshCollider::Build(std::vector<float>& positions, std::vector<int32_t>& indices,
                         bool deferTree)
{
    std::lock_guard<std::mutex> lock(m_treeMutex);
    m_tree.reset();
    m_treeReady = false;
    m_positions.swap(positions);
    m_indices.swap(indices);
    const size_t vertices = m_positions.size() / 3;
    const size_t triangles = m_indices.size() / 3;
    // The tree reads vertices by index: a triangle naming a vertex that is not there
    // would read outside the positions.
    std::vector<int32_t> valid;
    const std::vector<int32_t>* used = &m_indices;
    size_t dropped = 0;
    for (size_t i = 0; i < 3 * triangles; ++i)
    {
        if (m_indices[i] < 0 || size_t(m_indices[i]) >= vertices)
        {
            ++dropped;
        }
    }
    if (dropped > 0)
    {
        valid.reserve(3 * triangles);
        for (size_t t = 0; t < triangles; ++t)
        {
            const int32_t* corner = &m_indices[3 * t];
            if (std::all_of(corner, corner + 3,
                            [&](int32_t i) { return i >= 0 && size_t(i) < vertices; }))
                valid.insert(valid.end(), corner, corner + 3);
        }
        VE_LOG_WARNING("Mesh collider: %zu triangles of %zu name vertices beyond the %zu given; "
                       "they are left out",
                       triangles - valid.size() / 3, triangles, vertices);
        used = &valid;
    }
    m_treeIndices.assign(used->begin(), used->begin() + ptrdiff_t(used->size() / 3 * 3));
    m_triangleCount = m_treeIndices.size() / 3;
    if (deferTree)
        return;
    m_tree = std::make_unique<Qe::Collision::TriangleTree>(m_positions, m_treeIndices);
    m_treeIndices = {};
    m_treeReady = true;
}

void MeshCollider::BuildTree() const
{
    if (m_treeReady.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_treeMutex);
    if (m_treeReady.load(std::memory_order_relaxed))
        return;
    if (!m_positions.empty() || !m_treeIndices.empty())
        m_tree = std::make_unique<Qe::Collision::TriangleTree>(m_positions, m_treeIndices);
    m_treeIndices = {};
    m_treeReady.store(true, std::memory_order_release);
}

const Qe::Collision::TriangleTree* MeshCollider::Tree() const
{
    BuildTree();
    return m_tree.get();
}

bool MeshCollider::Raycast(const glm::vec3& origin, const glm::vec3& direction,
                           float& closestDistance, int32_t& crossings) const
{
    const Qe::Collision::TriangleTree* tree = Tree();
    if (!tree)
        return false;
    float closest = 1e16f;
    int32_t count = 0;
    tree->Raycast(origin, direction,
                  [&](float distance)
                  {
                      closest = std::min(closest, distance);
                      ++count;
                  });
    if (count == 0)
        return false;
    closestDistance = closest;
    crossings = count;
    return true;
}

bool MeshCollider::RaycastDistinct(const glm::vec3& origin, const glm::vec3& direction,
                                   float tolerance, float& closestDistance,
                                   int32_t& crossings) const
{
    const Qe::Collision::TriangleTree* tree = Tree();
    if (!tree)
        return false;
    thread_local std::vector<float> hits;
    hits.clear();
    tree->Raycast(origin, direction, [&](float distance) { hits.push_back(distance); });
    if (hits.empty())
        return false;
    std::sort(hits.begin(), hits.end());
    int32_t count = 1;
    for (size_t i = 1; i < hits.size(); ++i)
        if (hits[i] - hits[i - 1] > tolerance)
            ++count;
    closestDistance = hits.front();
    crossings = count;
    return true;
}

bool MeshCollider::RaycastDistance(const glm::vec3& origin, const glm::vec3& direction,
                                   float& closestDistance) const
{
    int32_t crossings = 0;
    return Raycast(origin, direction, closestDistance, crossings);
}

bool MeshCollider::IsBoxClear(const glm::vec3& cornerA, const glm::vec3& cornerB) const
{
    const Qe::Collision::TriangleTree* tree = Tree();
    if (!tree)
        return true;
    const glm::vec3 low = glm::min(cornerA, cornerB);
    const glm::vec3 high = glm::max(cornerA, cornerB);
    return !tree->OverlapsBox((low + high) * 0.5f, (high - low) * 0.5f);
}

bool MeshCollider::OverlapsSphere(const glm::vec3& centre, float radius) const
{
    const Qe::Collision::TriangleTree* tree = Tree();
    return tree && tree->OverlapsSphere(centre, radius);
}

size_t MeshCollider::GetTriangleCount() const
{
    return m_triangleCount;
}
