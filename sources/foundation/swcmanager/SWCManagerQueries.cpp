#include "foundation/swcmanager/SWCManager.h"

#include <cmath>
#include <glm/matrix.hpp>

namespace
{
// The distance of the queries: single precision, as the tools compare it.
float Distance(const glm::vec3& a, const glm::vec3& b)
{
    const glm::vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

constexpr float kAbsentRadius = 0.000001f;

// The nearest candidate so far: a nearer one replaces it, an equally near one does not.
struct Nearest
{
    float best = std::numeric_limits<float>::max();
    NearestPointResult result;

    void Consider(float distance, int64_t id, float radius, const glm::vec3& scene)
    {
        if (distance < best)
        {
            best = distance;
            result = {id, radius, scene};
        }
    }
};
} // namespace

glm::vec3 SWCManager::Position(const SWCP::Vertex& vertex)
{
    return glm::vec3(float(vertex.x), float(vertex.y), float(vertex.z));
}

bool SWCManager::HelperPosition(int64_t index, glm::vec3& position) const
{
    if (index < 0 || uint64_t(index) >= m_helperNodes.size() ||
        m_helperNodes[size_t(index)].size() < 3)
        return false;
    const point_t& node = m_helperNodes[size_t(index)];
    position = glm::vec3(float(node[0]), float(node[1]), float(node[2]));
    return true;
}

glm::vec3 SWCManager::ToSkeleton(const glm::vec3& scene) const
{
    return glm::vec3(m_inverseTransform * glm::vec4(scene, 1.0f));
}

glm::vec3 SWCManager::ToScene(const glm::vec3& skeleton) const
{
    return glm::vec3(m_transform * glm::vec4(skeleton, 1.0f));
}

void SWCManager::SetTransform(const glm::mat4& transform)
{
    // The drawing reads the transform under the lock on the geometry task's worker.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transform = transform;
    m_inverseTransform = glm::inverse(transform);
}

NearestPointResult SWCManager::GetNearestPoint(glm::vec3& position, bool inSkeleton)
{
    position = ToSkeleton(position);
    Nearest nearest;
    nearest.result.position = ToScene(glm::vec3(0.0f));
    if (inSkeleton)
    {
        for (const SWCP::Vertex& v : m_graph.vertices)
        {
            const float d = Distance(Position(v), position);
            if (d < nearest.best)
                nearest.Consider(d, v.id, v.radius, ToScene(Position(v)));
        }
        return nearest.result;
    }
    for (size_t i = 0; i < m_helperNodes.size(); ++i)
    {
        glm::vec3 p;
        if (HelperPosition(int64_t(i), p))
            nearest.Consider(Distance(p, position), int64_t(i), 1.0f, ToScene(p));
    }
    return nearest.result;
}

NearestPointResult SWCManager::GetNearestNode(glm::vec3& position)
{
    position = ToSkeleton(position);
    Nearest nearest;
    nearest.result.position = ToScene(glm::vec3(0.0f));
    for (const auto& [id, node] : m_contractedNodes)
    {
        // A node whose vertex was deleted has nothing to offer.
        const int32_t at = m_vertexIndex.Find(id);
        if (at < 0)
            continue;
        const SWCP::Vertex& v = m_graph.vertices[size_t(at)];
        const float d = Distance(Position(v), position);
        if (d < nearest.best)
            nearest.Consider(d, v.id, v.radius, ToScene(Position(v)));
    }
    return nearest.result;
}

VertexLookupResult SWCManager::GetVertex(int64_t id, bool inSkeleton) const
{
    if (inSkeleton)
    {
        const int32_t at = m_vertexIndex.Find(id);
        if (at < 0)
            return {kAbsentRadius, glm::vec3(0.0f)};
        const SWCP::Vertex& v = m_graph.vertices[size_t(at)];
        return {v.radius, ToScene(Position(v))};
    }
    glm::vec3 node;
    if (!HelperPosition(id, node))
        return {kAbsentRadius, glm::vec3(0.0f)};
    return {1.0f, node};
}

void SWCManager::CollectSubtree(SWCP::Vertex start, std::map<int64_t, bool>& visited,
                                int64_t excludedId, std::vector<SWCP::Vertex>& list,
                                int32_t parentNumber, std::map<int64_t, int64_t>& parentNumbers)
{
    // The recursive walk's frames on the heap: each vertex's neighbours in adjacency
    // order, skipping the vertex's own id (the start skips excludedId), each reached
    // vertex numbered by its place in the list before its own neighbours are walked.
    struct Frame
    {
        int32_t position;
        int32_t excluded;
        int32_t parentNumber;
        uint32_t next;
    };
    const int32_t first = m_vertexIndex.Find(start.id);
    if (first < 0)
        return;
    std::vector<Frame> stack;
    stack.push_back({first, m_vertexIndex.Find(excludedId), parentNumber, 0});
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        const std::vector<int32_t>& neighbours = m_adjacency[size_t(frame.position)];
        if (frame.next >= neighbours.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t at = neighbours[frame.next++];
        if (at == frame.excluded)
            continue;
        const SWCP::Vertex& w = m_graph.vertices[size_t(at)];
        bool& mark = visited[w.id];
        if (mark)
            continue;
        mark = true;
        list.push_back(w);
        parentNumbers[w.id] = frame.parentNumber;
        stack.push_back({at, at, int32_t(list.size()), 0});
    }
}
