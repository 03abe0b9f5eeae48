#pragma once
#include "common/VeApi.h"

#include <atomic>
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

struct MarchingCubesMesh;

// One triangle surface of a project as mesh extraction creates it: interleaved vertices of
// four 32-bit words (position x, y, z, then the normal packed as three signed bytes times
// 127 and a tag byte) and an index array that is 16-bit up to 65535 vertices, 32-bit above.
// Only the geometry and its box are kept here; drawing, storing and picking are not built.
class VE_API SurfaceMesh
{
public:
    // A new mesh, not yet saved, for its creator to fill.
    explicit SurfaceMesh(const std::string& name);

    // Replaces the geometry by the marching-cubes mesh (its packed vertices and its box).
    // The cancel flag is the owner's shut-down flag.
    void SetFromMarchingCubes(const MarchingCubesMesh& mesh, const std::atomic<bool>* cancel);

    const std::string& GetName() const { return m_name; }
    bool IsUnsaved() const { return m_isUnsaved; }
    int32_t GetVertexCount() const { return m_vertexCount; }
    int32_t GetIndexCount() const { return m_indexCount; }
    int32_t GetFloatsPerVertex() const { return m_floatsPerVertex; }
    glm::vec3 GetPosition(int32_t vertex) const;
    // The unit normal as stored (each component a signed byte / 127).
    glm::vec3 GetNormal(int32_t vertex) const;
    uint32_t GetIndex(int32_t i) const;
    bool HasIndices16() const { return !m_indices16.empty() || m_indices32.empty(); }
    void GetBoundingBox(glm::vec3& min, glm::vec3& max) const;
    void SetBoundingBox(const glm::vec3& min, const glm::vec3& max);

private:
    std::string m_name;
    std::string m_idText;
    std::vector<uint32_t> m_vertices;
    std::vector<uint32_t> m_indices32;
    std::vector<uint16_t> m_indices16;
    int32_t m_vertexCount = 0;
    int32_t m_indexCount = 0;
    int32_t m_floatsPerVertex = 4;
    glm::vec3 m_boundsMin{0.0f};
    glm::vec3 m_boundsMax{0.0f};
    glm::vec3 m_boundsCenter{0.0f};
    glm::vec3 m_boundsHalfExtent{0.0f};
    bool m_isUnsaved = true;
};
