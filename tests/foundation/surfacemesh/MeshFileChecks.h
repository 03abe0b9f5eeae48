#pragma once
// Reading back what a mesh importer stored, for the importers' and the import jobs' tests.
#include "foundation/surfacemesh/MeshRecord.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "support/SurfaceMeshes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace VeTest
{
// The mesh stored under the name, decoded; null (with a failure) when it is not there.
inline std::shared_ptr<SurfaceMesh> StoredMesh(const TempStore& store, const std::string& name)
{
    const std::string raw = store.Raw(MeshStoreKeys::Of(MeshStoreKeys::Record, name));
    auto record = MeshRecord::Decode(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    if (!record)
    {
        ADD_FAILURE() << name << ": " << record.Reason();
        return nullptr;
    }
    auto mesh = SurfaceMesh::FromRecord(record.Value(), name, nullptr);
    if (!mesh)
    {
        ADD_FAILURE() << name << ": " << mesh.Reason();
        return nullptr;
    }
    return mesh.Value();
}

inline MeshMaterialRecord StoredMaterials(const TempStore& store, const std::string& name)
{
    const std::string raw = store.Raw(MeshStoreKeys::Of(MeshStoreKeys::Materials, name));
    auto record =
        MeshMaterialRecord::Decode(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    return record ? record.Value() : MeshMaterialRecord{};
}

// The colour of the first pixel of every layer of a stored 8-bit material texture of
// `channels` channels (3 or 4).
inline std::vector<glm::u8vec3> LayerColours(const MeshMaterialRecord& materials, size_t channels)
{
    std::vector<glm::u8vec3> out;
    if (materials.blob.size() < 8)
        return out;
    int32_t stored = 0, raw = 0;
    std::memcpy(&stored, materials.blob.data(), 4);
    std::memcpy(&raw, materials.blob.data() + 4, 4);
    std::string pixels = materials.blob.substr(8);
    if (stored != -1)
    {
        std::string block = pixels;
        pixels.assign(size_t(raw), '\0');
        if (!MeshBlocks::Decompress(block, pixels.data(), pixels.size()))
            return out;
    }
    const size_t layer = size_t(materials.width) * size_t(materials.height) * channels;
    for (size_t k = 0; k < size_t(materials.depth) && (k + 1) * layer <= pixels.size(); ++k)
        out.emplace_back(uint8_t(pixels[k * layer]), uint8_t(pixels[k * layer + 1]),
                         uint8_t(pixels[k * layer + 2]));
    return out;
}

// The texture coordinate of a vertex (the last two words of a textured vertex).
inline glm::vec2 StoredUv(const SurfaceMesh& mesh, int32_t vertex)
{
    float uv[2] = {0.0f, 0.0f};
    const size_t stride = size_t(mesh.GetFloatsPerVertex());
    if (mesh.HasTexture())
        std::memcpy(uv, &mesh.GetVertexWordArray()[size_t(vertex) * stride + stride - 2], 8);
    return {uv[0], uv[1]};
}

// One corner of a triangle: its position and texture coordinate.
struct MeshCorner
{
    glm::vec3 position;
    glm::vec2 uv;
};

inline std::vector<MeshCorner> CornersOf(const SurfaceMesh& mesh)
{
    std::vector<MeshCorner> corners;
    for (int32_t i = 0; i < mesh.GetIndexCount(); ++i)
    {
        const int32_t v = int32_t(mesh.GetIndex(i));
        corners.push_back({mesh.GetPosition(v), StoredUv(mesh, v)});
    }
    return corners;
}

inline float AreaOf(const std::vector<MeshCorner>& corners)
{
    double area = 0.0;
    for (size_t t = 0; t + 2 < corners.size(); t += 3)
        area +=
            0.5 * double(glm::length(glm::cross(corners[t + 1].position - corners[t].position,
                                                corners[t + 2].position - corners[t].position)));
    return float(area);
}
} // namespace VeTest
