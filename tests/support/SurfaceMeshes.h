#pragma once
// Header-only: surface meshes made in code for the tests of the meshes, their set and
// their manager (which link the surface-mesh module), and a store of their own.
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "projectfileio/DBAccessor.h"
#include "support/ClosedMeshes.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace VeTest
{
// The four-word vertices of a triangle mesh with its area-weighted normals packed as the
// surface mesh stores them, offset by `shift`.
inline std::vector<float> PackedVertexWords(const TriangleMesh& source,
                                            const glm::vec3& shift = glm::vec3(0.0f))
{
    const size_t count = source.positions.size() / 3;
    std::vector<glm::vec3> normals(count, glm::vec3(0.0f));
    for (size_t t = 0; t + 2 < source.indices.size(); t += 3)
    {
        const int32_t a = source.indices[t], b = source.indices[t + 1], c = source.indices[t + 2];
        const glm::vec3 n =
            glm::cross(source.Vertex(b) - source.Vertex(a), source.Vertex(c) - source.Vertex(a));
        normals[size_t(a)] += n;
        normals[size_t(b)] += n;
        normals[size_t(c)] += n;
    }
    std::vector<float> words(count * 4);
    for (size_t v = 0; v < count; ++v)
    {
        const glm::vec3 p = source.Vertex(int32_t(v)) + shift;
        words[4 * v] = p.x;
        words[4 * v + 1] = p.y;
        words[4 * v + 2] = p.z;
        const float length = glm::length(normals[v]);
        const glm::vec3 n = length > 0.0f ? normals[v] / length * 127.0f : glm::vec3(0.0f);
        const uint32_t packed = uint32_t(uint8_t(int8_t(n.x))) |
                                uint32_t(uint8_t(int8_t(n.y))) << 8 |
                                uint32_t(uint8_t(int8_t(n.z))) << 16;
        std::memcpy(&words[4 * v + 3], &packed, 4);
    }
    return words;
}

// A new mesh holding the triangle mesh (moved by shift), its box and, unless left out, its
// collider.
inline std::shared_ptr<SurfaceMesh> MakeSurfaceMesh(const std::string& name,
                                                    const TriangleMesh& source,
                                                    const glm::vec3& shift = glm::vec3(0.0f),
                                                    bool collider = true)
{
    auto mesh = std::make_shared<SurfaceMesh>(name);
    mesh->SetVertices(PackedVertexWords(source, shift), 4);
    if (mesh->GetVertexCount() <= 0xFFFF)
        mesh->SetIndices(std::vector<uint16_t>(source.indices.begin(), source.indices.end()));
    else
        mesh->SetIndices(std::vector<uint32_t>(source.indices.begin(), source.indices.end()));
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (size_t v = 0; v < source.positions.size() / 3; ++v)
    {
        lo = glm::min(lo, source.Vertex(int32_t(v)) + shift);
        hi = glm::max(hi, source.Vertex(int32_t(v)) + shift);
    }
    mesh->SetBoundingBox(lo, hi);
    mesh->BuildCollider(!collider);
    return mesh;
}

// A project store in a temporary folder of its own.
class TempStore
{
public:
    TempStore() : m_db(ProjectIO::DBAccessor::Open(m_folder / "store", true)) {}
    ProjectIO::DBAccessor& Db() { return m_db; }
    // The raw bytes under experiment::name, empty when absent.
    std::string Raw(const std::string& name) const
    {
        std::string key, value;
        if (m_db.FormKey(name, key))
            m_db.GetRaw(key, value);
        return value;
    }
    bool Has(const std::string& name) const
    {
        std::string key;
        return m_db.FormKey(name, key) && m_db.Exists(key);
    }
    void PutRaw(const std::string& name, const std::string& bytes)
    {
        std::string key;
        if (m_db.FormKey(name, key))
            m_db.PutRaw(key, bytes);
    }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }

private:
    TempDir m_folder;
    ProjectIO::DBAccessor m_db;
};
} // namespace VeTest
