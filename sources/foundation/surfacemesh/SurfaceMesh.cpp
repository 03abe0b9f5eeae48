#include "foundation/surfacemesh/SurfaceMesh.h"

#include "foundation/marchingcubes/MarchingCubesMesh.h"
#include "qeframework/qescene/collision/MeshCollider.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

SurfaceMesh::SurfaceMesh(const std::string& name) : m_name(name), m_idText(name), m_isUnsaved(true)
{
}

SurfaceMesh::SurfaceMesh(uint64_t idLow, const std::string& name, uint64_t idHigh, int /*unused*/)
    : m_name(name), m_idLow(idLow), m_idHigh(idHigh)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%016" PRIx64 "-%" PRIx64, idHigh, idLow);
    m_idText = text;
}

SurfaceMesh::~SurfaceMesh()
{
    m_gpuBuffers.Release();
}

void SurfaceMesh::ReleaseGpu()
{
    m_gpuBuffers.Release();
    m_materialTexture.reset();
}

void SurfaceMesh::AllocateVertices(int32_t count)
{
    m_vertexCount = std::max(count, 0);
    m_vertices.assign(size_t(m_vertexCount) * 4, 0u);
}

void SurfaceMesh::SetVertices(const std::vector<float>& words, int32_t floatsPerVertex)
{
    if (floatsPerVertex < 4 || floatsPerVertex > 7)
        return;
    m_floatsPerVertex = floatsPerVertex;
    m_vertexCount = int32_t(words.size() / size_t(floatsPerVertex));
    m_vertices.resize(size_t(m_vertexCount) * size_t(floatsPerVertex));
    if (!m_vertices.empty())
        std::memcpy(m_vertices.data(), words.data(), m_vertices.size() * 4);
    m_hasColors = floatsPerVertex % 2 == 1;
    m_hasTexture = floatsPerVertex > 5;
}

void SurfaceMesh::FreeIndices()
{
    std::vector<uint16_t>().swap(m_indices16);
    std::vector<uint32_t>().swap(m_indices32);
}

void SurfaceMesh::SetImportedIndices(std::vector<uint32_t>&& indices, size_t vertexCount)
{
    FreeIndices();
    m_vertexCount = int32_t(vertexCount);
    m_indexCount = int32_t(indices.size());
    if (vertexCount <= 0xFFFF)
    {
        m_indices16.resize(indices.size());
        std::transform(indices.begin(), indices.end(), m_indices16.begin(),
                       [](uint32_t i) { return uint16_t(i); });
    }
    else
        m_indices32 = std::move(indices);
}

void SurfaceMesh::AllocateIndices32(int32_t count)
{
    FreeIndices();
    m_indexCount = std::max(count, 0);
    m_indices32.assign(size_t(m_indexCount), 0u);
}

void SurfaceMesh::AllocateIndices16(int32_t count)
{
    FreeIndices();
    m_indexCount = std::max(count, 0);
    m_indices16.assign(size_t(m_indexCount), 0u);
}

void SurfaceMesh::SetIndices(const std::vector<uint32_t>& indices)
{
    FreeIndices();
    m_indexCount = int32_t(indices.size());
    m_indices32 = indices;
}

void SurfaceMesh::SetIndices(const std::vector<uint16_t>& indices)
{
    FreeIndices();
    m_indexCount = int32_t(indices.size());
    m_indices16 = indices;
}

void SurfaceMesh::SetColorsAndTexture(bool hasColors, bool hasTexture)
{
    m_hasColors = hasColors;
    m_hasTexture = hasTexture;
}

void SurfaceMesh::SetFromMarchingCubes(const MarchingCubesMesh& mesh,
                                       const std::atomic<bool>* cancel)
{
    // The counts come from the arrays, never past them, so that a mesh whose counters
    // disagree with its arrays cannot make the copy read out of bounds.
    const uint64_t vertexCount = std::min<uint64_t>(mesh.vertexCount, mesh.vertices.size());
    const uint64_t triangleCount = std::min<uint64_t>(mesh.triangleCount, mesh.indices.size() / 3);
    m_floatsPerVertex = 4;
    m_vertexCount = int32_t(vertexCount);
    m_indexCount = int32_t(triangleCount * 3);
    m_vertices.assign(size_t(vertexCount) * 4, 0u);
    if (vertexCount > 0)
        std::memcpy(m_vertices.data(), mesh.vertices.data(),
                    size_t(vertexCount) * sizeof(MarchingCubesVertex));
    FreeIndices();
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
    BuildCollider(cancel && cancel->load());
}

void SurfaceMesh::FreeCpuCopy()
{
    std::vector<uint32_t>().swap(m_vertices);
    FreeIndices();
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

uint8_t SurfaceMesh::GetTagByte(int32_t vertex) const
{
    return uint8_t(m_vertices[size_t(vertex) * size_t(m_floatsPerVertex) + 3] >> 24);
}

uint32_t SurfaceMesh::GetIndex(int32_t i) const
{
    return m_indices32.empty() ? m_indices16[size_t(i)] : m_indices32[size_t(i)];
}

void SurfaceMesh::SetBoundingBox(const glm::vec3& min, const glm::vec3& max)
{
    m_boundsMin = min;
    m_boundsMax = max;
    m_boundsCenter = (max + min) * 0.5f;
    m_boundsHalfExtent = (max - min) * 0.5f;
}

bool SurfaceMesh::HasTag(const std::shared_ptr<MeshTag>& tag) const
{
    return std::find(m_tags.begin(), m_tags.end(), tag) != m_tags.end();
}

void SurfaceMesh::BuildCollider(bool skip, bool deferTree)
{
    if (skip)
        return;
    const size_t vertices =
        std::min(size_t(m_vertexCount), m_vertices.size() / size_t(m_floatsPerVertex));
    const size_t held = m_indices16.empty() ? m_indices32.size() : m_indices16.size();
    BuildColliderFrom(m_vertices.data(), vertices, HeldIndices(),
                      std::min(size_t(m_indexCount), held), HeldIndexSize(), deferTree);
}

void SurfaceMesh::BuildColliderFrom(const uint32_t* words, size_t vertices, const void* indices,
                                    size_t indexCount, int32_t indexSize, bool deferTree)
{
    const size_t stride = size_t(m_floatsPerVertex);
    std::vector<float> positions(vertices * 3);
    for (size_t v = 0; v < vertices; ++v)
        std::memcpy(&positions[3 * v], &words[v * stride], 12);
    std::vector<int32_t> triangles(indexCount / 3 * 3);
    for (size_t i = 0; i < triangles.size(); ++i)
        triangles[i] = indexSize == 2 ? int32_t(static_cast<const uint16_t*>(indices)[i])
                                      : int32_t(static_cast<const uint32_t*>(indices)[i]);
    auto collider = std::make_unique<MeshCollider>();
    collider->Build(positions, triangles, deferTree);
    m_collider = std::move(collider);
}

std::function<void()> SurfaceMesh::ColliderTreeWork() const
{
    return [collider = m_collider]
    {
        if (collider)
            collider->BuildTree();
    };
}

void SurfaceMesh::RebuildCollider()
{
    m_collider.reset();
    BuildCollider(false);
}

float SurfaceMesh::ClosestHitDistance(const glm::vec3& origin, const glm::vec3& direction) const
{
    float distance = FLT_MAX;
    if (m_collider)
        m_collider->RaycastDistance(origin, direction, distance);
    return distance;
}

bool SurfaceMesh::IsOutsideBox(const glm::vec3& cornerA, const glm::vec3& cornerB) const
{
    return !m_collider || m_collider->IsBoxClear(cornerA, cornerB);
}

void SurfaceMesh::UpdateViewDistances(const glm::vec3& viewer, const glm::mat4& model)
{
    const glm::vec3 d = viewer - m_boundsCenter;
    m_centerDistanceSq = glm::dot(d, d);
    const glm::vec3 e = glm::max(glm::abs(d) - m_boundsHalfExtent, glm::vec3(0.0f));
    m_boxDistanceSq = glm::dot(e, e);
    const glm::vec3 c = glm::vec3(model * glm::vec4(m_boundsCenter, 1.0f));
    glm::vec3 h(0.0f);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            h[row] += std::abs(model[column][row]) * m_boundsHalfExtent[column];
    m_worldBoundsMin = c - h;
    m_worldBoundsMax = c + h;
}
