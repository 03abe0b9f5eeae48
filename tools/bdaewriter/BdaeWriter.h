#pragma once
#include "common/Result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Writes ".bdae" model files as the engine's ModelLoader reads them: a string table,
// material descriptions, material keys and geometries as counted little-endian records,
// then a COLLADA document with the visual scene. A build tool and a test helper (the
// built-in models of the resource archive are made with it), not part of the engine.
namespace BdaeWriter
{
struct Channel
{
    int32_t kind = 0; // 2 texture, 1 given value
    glm::vec4 color{0.0f};
    float scalar = 0.0f;
    std::string texture;
};

struct MaterialDescription
{
    std::string key;
    std::array<Channel, 10> channels; // by channel number
    int32_t leading = 0;
};

// One part of a geometry: interleaved vertices with byte offsets (-1 absent) and indices.
struct MeshPart
{
    int32_t positionOffset = -1;
    int32_t alphaOffset = -1;
    int32_t colorOffset = -1;
    int32_t normalOffset = -1;
    int32_t uvOffset = -1;
    int32_t uv2Offset = -1;
    int32_t vertexStride = 0;
    int32_t vertexCount = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices; // stored 16-bit below 65536 indices, else 32-bit
    std::string symbol;
};

struct Geometry
{
    std::string id;
    std::vector<MeshPart> parts;
};

// A node of the visual scene: a matrix (written row by row) or translate/rotate/scale.
struct Node
{
    std::optional<std::string> name;
    std::optional<glm::mat4> matrix;
    std::optional<glm::vec3> translate;
    std::optional<glm::vec4> rotate; // axis x, y, z and degrees
    std::optional<glm::vec3> scale;
    std::string geometry;                                  // id, empty for none
    std::vector<std::pair<std::string, std::string>> bind; // symbol -> material id
    std::vector<Node> children;
};

struct Model
{
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<MaterialDescription> materials;
    std::vector<std::pair<std::string, std::string>> materialKeys; // material id -> key
    std::vector<Geometry> geometries;
    std::string collada;
};

// The COLLADA text of a scene of these nodes (visual scene id "Scene").
std::string Collada(const std::vector<Node>& nodes);

// The file's bytes; fails for indices that the stored width cannot hold or that name
// no vertex, and for vertex data that does not match count x stride.
Ve::Result<std::vector<uint8_t>> Encode(const Model& model);
Ve::Status WriteFile(const std::filesystem::path& path, const Model& model);

// Parts with the layout position (12 bytes), normal (3 signed bytes, 1 pad), uv (8):
// stride 24.
MeshPart MakePart(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals,
                  const std::vector<glm::vec2>& uvs, const std::vector<uint32_t>& indices,
                  const std::string& symbol);
// A sphere of latitude rings around z, closed at both poles.
MeshPart UvSphere(float radius, int slices, int stacks, const std::string& symbol);
// An axis-aligned box of the given half extents.
MeshPart Box(const glm::vec3& halfExtent, const std::string& symbol);
} // namespace BdaeWriter
