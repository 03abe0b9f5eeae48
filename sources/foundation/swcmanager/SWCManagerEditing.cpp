#include "foundation/swcmanager/SWCManager.h"

#include "foundation/swcmanager/SWCRecordStore.h"
#include "foundation/swcmanager/detail/SWCManagerWalk.h"
#include "logging/Print.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

int64_t SWCManager::NextId() const
{
    if (m_graph.vertices.empty() && m_largestUnloadedId == std::numeric_limits<int64_t>::min())
        return 0;
    const int64_t largest = std::max(m_largestId, m_largestUnloadedId);
    return largest == std::numeric_limits<int64_t>::max() ? -1 : largest + 1;
}

int64_t SWCManager::InsertPoint(glm::vec3& position, float radius, int32_t type)
{
    return InsertPointAt(position, true, radius, type);
}

int64_t SWCManager::InsertPointAt(glm::vec3& position, bool scene, float radius, int32_t type)
{
    SWCP::Vertex vertex;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const glm::vec3 local = scene ? ToSkeleton(position) : position;
        if (!IsFinite(local) || !std::isfinite(radius) || radius < 0.0f)
        {
            VE_LOG_WARNING("A skeleton point needs a finite position and a radius of 0 or more; "
                           "(%g, %g, %g) with radius %g is not added.",
                           double(position.x), double(position.y), double(position.z),
                           double(radius));
            return -1;
        }
        const int64_t id = NextId();
        if (id < 0)
        {
            VE_LOG_WARNING("The skeleton has no id left above its largest one; the point is "
                           "not added.");
            return -1;
        }
        position = local;
        vertex = SWCP::Vertex(id, type, local.x, local.y, local.z, radius);
        vertex.visited = true;
        m_vertexIndex.Set(id, int32_t(m_graph.vertices.size()));
        m_graph.vertices.push_back(vertex);
        m_adjacency.emplace_back();
        m_componentOf.push_back(0);
        m_memberSlot.push_back(-1);
        m_largestId = std::max(m_largestId, id);
    }
    if (!IsDemoMode())
        WriteVertex(vertex);
    return vertex.id;
}

bool SWCManager::InsertEdge(int64_t childId, int64_t parentId)
{
    SWCP::Edge edge(parentId, childId);
    {
        // Held from the component tables to the edge: the drawing reads both.
        std::lock_guard<std::mutex> lock(m_mutex);
        const int32_t child = m_vertexIndex.Find(childId);
        const int32_t parent = m_vertexIndex.Find(parentId);
        if (child < 0 || parent < 0)
        {
            VE_LOG_WARNING("A skeleton edge from %lld to %lld names a vertex that does not "
                           "exist; it is not added.",
                           (long long)parentId, (long long)childId);
            return false;
        }
        // The store holds one record per parent and child: a second such edge could not be
        // kept.
        const std::vector<int32_t>& around = m_adjacency[size_t(child)];
        if (std::find(around.begin(), around.end(), parent) != around.end() &&
            std::any_of(m_graph.edges.begin(), m_graph.edges.end(),
                        [&](const SWCP::Edge& e)
                        { return e.idParent == parentId && e.idChild == childId; }))
            return false;

        const int64_t c = m_componentOf[size_t(child)];
        const int64_t p = m_componentOf[size_t(parent)];
        if (c == 0 && p == 0)
        {
            if (childId == parentId && m_loopControl)
                return false;
            ++m_componentCounter;
            JoinComponent(parent, m_componentCounter);
            JoinComponent(child, m_componentCounter);
        }
        else if (c == 0)
            JoinComponent(child, p);
        else if (p == 0)
            JoinComponent(parent, c);
        else if (c != p)
        {
            const bool parentSurvives =
                m_componentMembers[size_t(p)].live >= m_componentMembers[size_t(c)].live;
            const int64_t survivor = parentSurvives ? p : c;
            const int64_t other = parentSurvives ? c : p;
            MemberList moving;
            std::swap(moving, m_componentMembers[size_t(other)]);
            MemberList& target = m_componentMembers[size_t(survivor)];
            for (size_t slot = 0; slot < moving.ids.size(); ++slot)
            {
                const int64_t id = moving.ids[slot];
                if (!IsLiveMember(other, slot, id))
                    continue;
                const size_t at = size_t(m_vertexIndex.Find(id));
                m_componentOf[at] = survivor;
                m_memberSlot[at] = int32_t(target.ids.size());
                target.ids.push_back(id);
                ++target.live;
            }
        }
        else if (m_loopControl)
            return false;

        m_graph.edges.push_back(edge);
        m_segments.emplace_back(child, parent);
        m_adjacency[size_t(child)].push_back(parent);
        m_adjacency[size_t(parent)].push_back(child);
    }
    if (!IsDemoMode())
        WriteEdge(edge);
    return true;
}

void SWCManager::RemoveEdgesOf(int64_t id, std::vector<int64_t>& reordered, bool demo)
{
    std::vector<SWCP::Edge>& edges = m_graph.edges;
    for (size_t k = 0; k < edges.size();)
    {
        const SWCP::Edge e = edges[k];
        if (e.idChild != id && e.idParent != id)
        {
            ++k;
            continue;
        }
        if (!demo)
            DeleteRecord(SWCP::EdgeRecordName(e.idParent, e.idChild));
        if (k + 1 != edges.size())
        {
            // The last edge takes the place: its vertices' lists follow the new order.
            edges[k] = edges.back();
            m_segments[k] = m_segments.back();
            reordered.push_back(edges[k].idChild);
            reordered.push_back(edges[k].idParent);
        }
        edges.pop_back();
        m_segments.pop_back();
    }
}

void SWCManager::ReorderAdjacency(const std::vector<int64_t>& ids, int32_t from, int32_t to)
{
    // The lists of the given vertices are rebuilt from the edge list, as a whole rebuild
    // would; on the way the segments of the vertex that moved from `from` to `to` follow it.
    const uint32_t stamp = NextWalkStamp();
    for (const int64_t id : ids)
    {
        const int32_t position = m_vertexIndex.Find(id);
        if (position < 0)
            continue;
        m_walkStamps[size_t(position)] = stamp;
        m_adjacency[size_t(position)].clear();
    }
    for (size_t k = 0; k < m_segments.size(); ++k)
    {
        auto& [child, parent] = m_segments[k];
        if (child == from)
            child = to;
        if (parent == from)
            parent = to;
        if (m_walkStamps[size_t(child)] == stamp)
            m_adjacency[size_t(child)].push_back(int32_t(parent));
        if (m_walkStamps[size_t(parent)] == stamp)
            m_adjacency[size_t(parent)].push_back(int32_t(child));
    }
}

void SWCManager::DeletePoint(int64_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t position = m_vertexIndex.Find(id);
    if (position < 0)
        return;
    const bool demo = IsDemoMode();
    const std::vector<int32_t> around = m_adjacency[size_t(position)];
    std::vector<int64_t> neighbours;
    for (const int32_t q : around)
        neighbours.push_back(m_graph.vertices[size_t(q)].id);

    // Each neighbour forgets the vertex once per edge.
    for (const int32_t q : around)
    {
        if (q == position)
            continue;
        std::vector<int32_t>& list = m_adjacency[size_t(q)];
        const auto first = std::find(list.begin(), list.end(), position);
        if (first != list.end())
            list.erase(first);
    }
    LeaveComponent(position);

    // The last vertex takes the freed place, and the lists that name it follow.
    const int32_t last = int32_t(m_graph.vertices.size()) - 1;
    if (position != last)
    {
        const std::vector<int32_t> movedAround = m_adjacency[size_t(last)];
        for (const int32_t q : movedAround)
            std::replace(m_adjacency[size_t(q)].begin(), m_adjacency[size_t(q)].end(), last,
                         position);
        const size_t to = size_t(position), from = size_t(last);
        m_graph.vertices[to] = m_graph.vertices[from];
        m_adjacency[to] = std::move(m_adjacency[from]);
        m_componentOf[to] = m_componentOf[from];
        m_memberSlot[to] = m_memberSlot[from];
        m_vertexIndex.Set(m_graph.vertices[to].id, position);
    }
    m_graph.vertices.pop_back();
    m_adjacency.pop_back();
    m_componentOf.pop_back();
    m_memberSlot.pop_back();
    m_vertexIndex.Erase(id);
    if (!demo)
        DeleteRecord(SWCP::VertexRecordName(id));

    std::vector<int64_t> reordered = neighbours;
    RemoveEdgesOf(id, reordered, demo);

    // Each neighbour but the last takes what it still reaches into a component of its own,
    // walking the lists as they stand before the edge order is settled below.
    for (size_t k = 0; k + 1 < neighbours.size(); ++k)
    {
        const int32_t w = m_vertexIndex.Find(neighbours[k]);
        if (w < 0)
            continue;
        ++m_componentCounter;
        JoinComponent(w, m_componentCounter);
        WalkStamped(w, -1, NextWalkStamp(),
                    [this](int32_t reached) { JoinComponent(reached, m_componentCounter); });
    }

    ReorderAdjacency(reordered, last, position);
    if (id == m_largestId)
    {
        m_largestId = std::numeric_limits<int64_t>::min();
        for (const SWCP::Vertex& v : m_graph.vertices)
            m_largestId = std::max(m_largestId, v.id);
    }
    ContractLocked(false);
}

bool SWCManager::UpdatePosition(int64_t id, glm::vec3& position)
{
    SWCP::Vertex vertex;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int32_t at = m_vertexIndex.Find(id);
        const glm::vec3 local = ToSkeleton(position);
        if (at < 0 || !IsFinite(local))
        {
            VE_LOG_WARNING("Skeleton vertex %lld is not moved: %s.", (long long)id,
                           at < 0 ? "no such vertex" : "the position is not a finite number");
            return false;
        }
        position = local;
        SWCP::Vertex& v = m_graph.vertices[size_t(at)];
        v.x = local.x;
        v.y = local.y;
        v.z = local.z;
        vertex = v;
    }
    if (!IsDemoMode())
        WriteVertex(vertex);
    return true;
}

bool SWCManager::UpdateType(int64_t id, int32_t type)
{
    SWCP::Vertex vertex;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int32_t at = m_vertexIndex.Find(id);
        if (at < 0)
        {
            VE_LOG_WARNING("Skeleton vertex %lld does not exist; its type is not changed.",
                           (long long)id);
            return false;
        }
        m_graph.vertices[size_t(at)].type = type;
        vertex = m_graph.vertices[size_t(at)];
    }
    if (!IsDemoMode())
        WriteVertex(vertex);
    return true;
}
