#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <map>
#include <mutex>
#include <vector>

// The vertex of one voxel edge: its merged index (unset until the merge) and position in
// voxel units of the extraction grid.
struct EdgeVertex
{
    uint64_t id = ~uint64_t(0);
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A triangle as the keys of its three edges, in table order.
struct EdgeTriangle
{
    uint64_t keys[3] = {0, 0, 0};
};

// What one raster yields for one label: its edge vertices in ascending key order and its
// triangles in cube order. Cubes added one at a time (`PolygoniseCube`) go into an ordered
// map first; `Seal` turns that into the compact form the block marches write directly,
// where triangles name vertices by their position in the key order, so that the merge
// renumbers them without looking keys up.
class VE_API BlockResult
{
public:
    // An existing key keeps its vertex.
    void InsertVertex(uint64_t key, const EdgeVertex& vertex)
    {
        m_pendingVertices.emplace(key, vertex);
    }
    void AppendTriangle(const EdgeTriangle& triangle) { m_pendingTriangles.push_back(triangle); }
    // Moves what was added cube by cube into the compact form; a triangle naming a key
    // without a vertex is dropped.
    void Seal();

    size_t GetVertexCount() const { return m_keys.size() + m_pendingVertices.size(); }
    size_t GetTriangleCount() const { return m_triangles.size() / 3 + m_pendingTriangles.size(); }
    bool IsEmpty() const { return GetTriangleCount() == 0; }

    // The compact form (after `Seal`).
    const std::vector<uint64_t>& GetKeys() const { return m_keys; }
    const std::vector<glm::vec3>& GetPositions() const { return m_positions; }
    // Three positions in the key order per triangle.
    const std::vector<uint32_t>& GetTriangles() const { return m_triangles; }
    EdgeTriangle GetTriangleKeys(size_t triangle) const;

    // For the block marches, which generate vertices in ascending key order.
    uint32_t AppendSealedVertex(uint64_t key, const glm::vec3& position)
    {
        m_keys.push_back(key);
        m_positions.push_back(position);
        return uint32_t(m_keys.size() - 1);
    }
    std::vector<uint32_t>& SealedTriangles() { return m_triangles; }
    // Room for what a march expects to write.
    void Reserve(size_t vertices, size_t triangles);

private:
    std::map<uint64_t, EdgeVertex> m_pendingVertices;
    std::vector<EdgeTriangle> m_pendingTriangles;
    std::vector<uint64_t> m_keys;
    std::vector<glm::vec3> m_positions;
    std::vector<uint32_t> m_triangles;
};

// The partial results of every raster of an extraction, per label slot (slot 1 is the
// binary slot; slot n of a label extraction is label n). Filled by the raster jobs under
// one mutex, read by the merge once every job has ended.
class VE_API PartialMeshCollector
{
public:
    // Empties every slot and makes slots 1..slotCount.
    void Reset(uint32_t slotCount);
    uint32_t GetSlotCount() const { return uint32_t(m_slots.size()); }

    // Appends one raster's result (sealed here if it is not yet) to a slot; a slot outside
    // 1..slotCount is ignored.
    void Add(BlockResult result, uint32_t slot);

    // The results pushed into a slot, in push order (empty for a slot outside the range).
    const std::vector<BlockResult>& GetResults(uint32_t slot) const;
    uint32_t GetPushCount(uint32_t slot) const;

private:
    struct Slot
    {
        std::vector<BlockResult> results;
        uint32_t pushes = 0;
    };
    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
};
