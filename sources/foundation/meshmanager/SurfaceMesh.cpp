#include "foundation/meshmanager/SurfaceMesh.h"

#include "foundation/marchingcubes/MarchingCubesMesh.h"

#include <algorithm>
#include <cstring>

SurfaceMesh::SurfaceMesh(const std::string& name) : m_name(name), m_idText(name) {}

void SurfaceMesh::SetFromMarchingCubes(const MarchingCubesMesh& mesh,
                                       const std::atomic<bool>* /*cancel*/)
{
    // The counts come from the arrays, never past them, so that a mesh whose counters
    // disagree with its arrays cannot make the copy read out of bounds.
    const uint64_t vertexCount = std::min<uint64_t>(mesh.vertexCount, mesh.vertices.size());
    const uint64_t triangleCount = std::min<uint64_t>(mesh.triangleCount, mesh.indices.size() / 3);
    m_vertexCount = int32_t(vertexCount);
    m_indexCount = int32_t(triangleCount * 3);
    m_vertices.assign(size_t(vertexCount) * 4, 0u);
    if (vertexCount > 0)
        std::memcpy(m_vertices.data(), mesh.vertices.data(),
                    size_t(vertexCount) * sizeof(MarchingCubesVertex));
    m_indices16.clear();
    m_indices32.clear();
    if (vertexCount > 0xFFFF)
    {
        m_indices32.resize(size_t(m_indexCount));
        for (size_t i = 0; i < m_indices32.size(); ++i)
            m_indices32[i] = uint32_t(mesh.indices[i]);
    }
    else
    {
        m_indices16.resize(size_t(m_indexCount));
        for (size_t i = 0; i < m_indices16.size(); ++i)
            m_indices16[i] = uint16_t(mesh.indices[i]);
    }
    SetBoundingBox(glm::vec3(mesh.boxMin[0], mesh.boxMin[1], mesh.boxMin[2]),
                   glm::vec3(mesh.boxMax[0], mesh.boxMax[1], mesh.boxMax[2]));
}

glm::vec3 SurfaceMesh::GetPosition(int32_t vertex) const
{
    glm::vec3 p;
    std::memcpy(&p[0], &m_vertices[size_t(vertex) * size_t(m_floatsPerVertex)], 12);
    return p;
}

glm::vec3 SurfaceMesh::GetNormal(int32_t vertex) const
{
    const uint32_t word = m_vertices[size_t(vertex) * size_t(m_floatsPerVertex) + 3];
    const auto component = [word](int shift)
    { return float(int8_t(uint8_t(word >> shift))) / 127.0f; };
    return {component(0), component(8), component(16)};
}

uint32_t SurfaceMesh::GetIndex(int32_t i) const
{
    return m_indices32.empty() ? m_indices16[size_t(i)] : m_indices32[size_t(i)];
}

void SurfaceMesh::GetBoundingBox(glm::vec3& min, glm::vec3& max) const
{
    min = m_boundsMin;
    max = m_boundsMax;
}

void SurfaceMesh::SetBoundingBox(const glm::vec3& min, const glm::vec3& max)
{
    m_boundsMin = min;
    m_boundsMax = max;
    m_boundsCenter = (max + min) * 0.5f;
    m_boundsHalfExtent = (max - min) * 0.5f;
}
