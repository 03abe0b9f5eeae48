#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/surfacemesh/detail/MeshImport.h"

#include "configsettings/ConfigManager.h"
#include "logging/Print.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace
{
// The positions of a legacy fragment are multiplied by this setting (nanometres to the
// voxels of 8 nm that such meshes usually come with).
constexpr const char* kScaleSetting = "ngMeshScale";
constexpr float kDefaultScale = 0.125f;

float NeuroglancerScale()
{
    if (!ConfigManager::m_variables.Find<float>(kScaleSetting))
        ConfigManager::SetFloatVariable(kScaleSetting, kDefaultScale);
    const float scale = ConfigManager::GetFloatVariable(kScaleSetting);
    return std::isfinite(scale) && scale != 0.0f ? scale : kDefaultScale;
}
} // namespace

Ve::Status SurfaceMesh::ImportNGMesh(const std::filesystem::path& file, ProjectIO::DBAccessor& db)
{
    m_vertexCount = 0;
    m_indexCount = 0;
    const std::string fileName = file.filename().string();
    std::ifstream in(file, std::ios::binary);
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(file, error);
    if (!in || error)
    {
        Print(LogLevel::Error, "Error reading ngmesh file: %s", m_name.c_str());
        return MeshImport::Failed(fileName, "it cannot be read");
    }
    uint32_t count = 0;
    if (size < 4 || !in.read(reinterpret_cast<char*>(&count), 4))
        return MeshImport::Failed(fileName, "it is shorter than its vertex count");
    const uint64_t vertexBytes = uint64_t(count) * 12;
    if (size - 4 < vertexBytes)
        return MeshImport::Failed(fileName,
                                  "it is shorter than its " + std::to_string(count) + " vertices");
    const uint64_t indexBytes = size - 4 - vertexBytes;
    if (indexBytes % 12 != 0)
        return MeshImport::Failed(fileName, "its indices are not whole triangles");
    if (count > uint32_t(INT32_MAX) || indexBytes / 4 > uint64_t(INT32_MAX))
        return MeshImport::Failed(fileName, "it holds more than a mesh can");
    // Points without a triangle are no surface: stored, they would be a mesh that draws
    // nothing and is counted as imported.
    if (indexBytes == 0)
        return MeshImport::Failed(fileName, "it holds no triangles");

    std::vector<float> raw(size_t(count) * 3);
    std::vector<uint32_t> indices(size_t(indexBytes / 4));
    if (!in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(vertexBytes)) ||
        !in.read(reinterpret_cast<char*>(indices.data()), std::streamsize(indexBytes)))
        return MeshImport::Failed(fileName, "it cannot be read to its end");
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= count)
            return MeshImport::Failed(fileName, "index " + std::to_string(i) + " (" +
                                                    std::to_string(indices[i]) + ") passes its " +
                                                    std::to_string(count) + " vertices");
    const float scale = NeuroglancerScale();
    std::vector<glm::vec3> positions(count);
    for (size_t v = 0; v < positions.size(); ++v)
        positions[v] = scale * glm::vec3(raw[3 * v], raw[3 * v + 1], raw[3 * v + 2]);
    m_hasColors = false;
    m_hasTexture = false;
    SetImportedIndices(std::move(indices), count);
    // Its reasons name the mesh, which is named after the file.
    if (Ve::Status saved = SaveToDB(db, positions, {}, {}, {}); !saved)
        return saved;
    FreeCpuCopy();
    FreeIndices();
    return Ve::Status::Ok();
}
