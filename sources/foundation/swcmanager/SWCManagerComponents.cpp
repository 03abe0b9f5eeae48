#include "foundation/swcmanager/SWCManager.h"

#include "foundation/swcmanager/detail/SWCManagerWalk.h"
#include "sharedconstants/LabelPalette.h"

#include <algorithm>

uint32_t SWCManager::NextWalkStamp()
{
    m_walkStamps.resize(m_graph.vertices.size(), 0);
    if (m_walkStamp == std::numeric_limits<uint32_t>::max())
    {
        std::fill(m_walkStamps.begin(), m_walkStamps.end(), 0);
        m_walkStamp = 0;
    }
    return ++m_walkStamp;
}

SWCManager::MemberList& SWCManager::Members(int64_t component)
{
    if (size_t(component) >= m_componentMembers.size())
        m_componentMembers.resize(size_t(component) + 1);
    return m_componentMembers[size_t(component)];
}

bool SWCManager::IsLiveMember(int64_t component, size_t slot, int64_t id) const
{
    const int32_t position = m_vertexIndex.Find(id);
    return position >= 0 && m_componentOf[size_t(position)] == component &&
           m_memberSlot[size_t(position)] == int32_t(slot);
}

void SWCManager::CompactMembers(int64_t component)
{
    MemberList& list = m_componentMembers[size_t(component)];
    std::vector<int64_t> live;
    live.reserve(size_t(list.live));
    for (size_t slot = 0; slot < list.ids.size(); ++slot)
    {
        const int64_t id = list.ids[slot];
        if (!IsLiveMember(component, slot, id))
            continue;
        m_memberSlot[size_t(m_vertexIndex.Find(id))] = int32_t(live.size());
        live.push_back(id);
    }
    list.ids.swap(live);
}

void SWCManager::JoinComponent(int32_t position, int64_t component)
{
    if (m_componentOf[size_t(position)] != 0)
        LeaveComponent(position);
    MemberList& list = Members(component);
    m_memberSlot[size_t(position)] = int32_t(list.ids.size());
    list.ids.push_back(m_graph.vertices[size_t(position)].id);
    ++list.live;
    m_componentOf[size_t(position)] = component;
}

void SWCManager::LeaveComponent(int32_t position)
{
    const int64_t component = m_componentOf[size_t(position)];
    if (component == 0)
        return;
    m_componentOf[size_t(position)] = 0;
    m_memberSlot[size_t(position)] = -1;
    MemberList& list = m_componentMembers[size_t(component)];
    --list.live;
    const int64_t stale = int64_t(list.ids.size()) - list.live;
    if (list.live == 0)
        list.ids.clear();
    else if (stale > list.live + 64)
        CompactMembers(component);
}

namespace
{
// The visit marks of the walks that hosts and tools call with a map of their own.
auto MapMarks(std::map<int64_t, bool>& visited, const std::vector<SWCP::Vertex>& vertices)
{
    return [&visited, &vertices](int32_t reached)
    {
        bool& mark = visited[vertices[size_t(reached)].id];
        if (mark)
            return false;
        mark = true;
        return true;
    };
}
} // namespace

void SWCManager::Dfs(SWCP::Vertex start, std::map<int64_t, bool>& visited, int64_t excludedId)
{
    const int32_t position = m_vertexIndex.Find(start.id);
    if (position >= 0)
        Walk(position, m_vertexIndex.Find(excludedId), MapMarks(visited, m_graph.vertices),
             [](int32_t) {});
}

void SWCManager::DfsComponentPainter(SWCP::Vertex start, std::map<int64_t, bool>& visited,
                                     int64_t component, int64_t excludedId)
{
    const int32_t position = m_vertexIndex.Find(start.id);
    if (position >= 0 && component > 0)
        Walk(position, m_vertexIndex.Find(excludedId), MapMarks(visited, m_graph.vertices),
             [this, component](int32_t reached) { JoinComponent(reached, component); });
}

glm::ivec3 SWCManager::GetColorByComponent(int64_t id) const
{
    const int32_t position = m_vertexIndex.Find(id);
    const int64_t component = position >= 0 ? m_componentOf[size_t(position)] : 0;
    return GetLabelColorInt(int(component % 255));
}
