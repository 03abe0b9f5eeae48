#include "foundation/marchingcubes/PartialMeshCollector.h"

#include "platform/LargeMemory.h"

#include <utility>

void BlockResult::Seal()
{
    if (m_pendingVertices.empty() && m_pendingTriangles.empty())
    {
        return;
    }
    // Whatever is already compact joins the map, so both forms end up in one key order.
    for (size_t i = 0; i < m_keys.size(); ++i)
    {
        m_pendingVertices.emplace(m_keys[i], EdgeVertex{~uint64_t(0), m_positions[i].x,
                                                        m_positions[i].y, m_positions[i].z});
    }
    std::vector<EdgeTriangle> triangles;
    triangles.reserve(m_triangles.size() / 3 + m_pendingTriangles.size());
    for (size_t t = 0; t < m_triangles.size() / 3; ++t)
    {
        triangles.push_back(GetTriangleKeys(t));
    }
    triangles.insert(triangles.end(), m_pendingTriangles.begin(), m_pendingTriangles.end());

    m_keys.clear();
    m_positions.clear();
    m_triangles.clear();
    m_keys.reserve(m_pendingVertices.size());
    m_positions.reserve(m_pendingVertices.size());
    for (auto& [key, vertex] : m_pendingVertices)
    {
        vertex.id = m_keys.size();
        m_keys.push_back(key);
        m_positions.emplace_back(vertex.x, vertex.y, vertex.z);
    }
    m_triangles.reserve(triangles.size() * 3);
    for (const EdgeTriangle& t : triangles)
    {
        uint32_t local[3];
        bool complete = true;
        for (int c = 0; c < 3 && complete; ++c)
        {
            const auto found = m_pendingVertices.find(t.keys[c]);
            complete = found != m_pendingVertices.end();
            if (complete)
            {
                local[c] = uint32_t(found->second.id);
            }
        }
        if (complete)
        {
            m_triangles.insert(m_triangles.end(), local, local + 3);
        }
    }
    m_pendingVertices.clear();
    m_pendingTriangles.clear();
}

namespace
{
template <class T> void ReserveLarge(std::vector<T>& array, size_t count)
{
    array.reserve(count);
    // Marches on many threads at once fault their fresh results in; with huge pages,
    // hundreds of times fewer faults.
    Platform::AdviseHugePages(array.data() + array.size(),
                              (array.capacity() - array.size()) * sizeof(T));
}
} // namespace

void BlockResult::Reserve(size_t vertices, size_t triangles)
{
    ReserveLarge(m_keys, vertices);
    ReserveLarge(m_positions, vertices);
    ReserveLarge(m_triangles, triangles * 3);
}

EdgeTriangle BlockResult::GetTriangleKeys(size_t triangle) const
{
    EdgeTriangle t;
    for (int c = 0; c < 3; ++c)
    {
        t.keys[c] = m_keys[m_triangles[triangle * 3 + size_t(c)]];
    }
    return t;
}

void PartialMeshCollector::Reset(uint32_t slotCount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.clear();
    m_slots.resize(slotCount);
}

void PartialMeshCollector::Add(BlockResult result, uint32_t slot)
{
    result.Seal();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot == 0 || slot > m_slots.size())
    {
        return;
    }
    Slot& s = m_slots[slot - 1];
    s.results.push_back(std::move(result));
    ++s.pushes;
}

const std::vector<BlockResult>& PartialMeshCollector::GetResults(uint32_t slot) const
{
    static const std::vector<BlockResult> none;
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot == 0 || slot > m_slots.size() ? none : m_slots[slot - 1].results;
}

uint32_t PartialMeshCollector::GetPushCount(uint32_t slot) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot == 0 || slot > m_slots.size() ? 0 : m_slots[slot - 1].pushes;
}
