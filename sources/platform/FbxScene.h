#pragma once
#include "common/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The meshes of an FBX scene (binary or ASCII), read by assimp, as much as a mesh
// importer reads of them: geometry triangulated, texture coordinates of the first set,
// materials and the diffuse textures embedded in the file. Names of texture files are
// reported as the file states them and never opened here.
namespace Platform
{
struct FbxTexture
{
    std::string relativeFileName;
    std::string fileName;
    // The embedded image's bytes; empty when the file does not embed it.
    std::vector<uint8_t> content;
};

struct FbxMaterial
{
    std::string name;
    // Null when no texture is connected to the diffuse colour.
    std::shared_ptr<const FbxTexture> diffuse;
};

// One model's geometry after triangulation: a vertex per distinct pairing of a point with
// its texture coordinate, normal and material, so that each vertex has one of each.
struct FbxGeometry
{
    // x, y, z per vertex.
    std::vector<double> positions;
    // u, v per vertex; empty when the geometry has no texture coordinates.
    std::vector<double> uvs;
    // Three per triangle, the last corner of each stored as -(index + 1), as polygons
    // mark their last corner.
    std::vector<int32_t> indices;
    // Per triangle, the number of its material among the mesh's materials.
    std::vector<int32_t> triangleMaterials;

    size_t VertexCount() const { return positions.size() / 3; }
    size_t IndexCount() const { return indices.size(); }
    bool HasUvs() const { return !uvs.empty(); }
};

// A 4 x 4 matrix of column vectors, stored column after column.
using FbxMatrix = std::array<double, 16>;
constexpr FbxMatrix kFbxIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct FbxMesh
{
    std::string name;
    // Shared by the models that place the same geometry.
    std::shared_ptr<const FbxGeometry> geometry;
    std::vector<std::shared_ptr<const FbxMaterial>> materials;
    // Where the model places its geometry in the scene: the transforms of its parents and
    // its own (translation, rotation with its pivots, scaling, geometric offset), in the
    // file's own units.
    FbxMatrix transform = kFbxIdentity;
};

class FbxScene
{
public:
    // The scene of a whole file in memory: every model that holds geometry, in the order
    // of the scene's node tree, its polygons triangulated, points and lines dropped.
    // Refused with assimp's reason when the bytes are not an FBX file or cannot be read.
    static Ve::Result<FbxScene> Load(const uint8_t* data, size_t size);

    size_t GetMeshCount() const { return m_meshes.size(); }
    const FbxMesh& GetMesh(size_t index) const { return m_meshes[index]; }

private:
    std::vector<FbxMesh> m_meshes;
};
} // namespace Platform
