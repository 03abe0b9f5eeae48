#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/surfacemesh/detail/MeshImport.h"
#include "foundation/surfacemesh/detail/PolygonCut.h"

#include "logging/Print.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <tiny_obj_loader.h>

namespace
{
// One vertex of the imported mesh: a file position met with this texture coordinate and
// material; the next one made of the same position follows `next`.
struct ObjCorner
{
    int32_t texcoord;
    int32_t material;
    int32_t next;
};

// The number of the first face line of more than `limit` corners, or 0. The loader keeps a
// face's corner count in a byte, so that such a face cannot be told from the faces after it.
size_t FirstFaceLineOver(const std::filesystem::path& file, size_t limit)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number)
    {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] != 'f' || i + 1 >= line.size() ||
            (line[i + 1] != ' ' && line[i + 1] != '\t'))
            continue;
        size_t corners = 0;
        for (i += 1; i < line.size();)
        {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
                ++i;
            if (i >= line.size())
                break;
            ++corners;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                ++i;
        }
        if (corners > limit)
            return number;
    }
    return 0;
}

// MTL files of other systems name images with '\' and a leading ".\".
std::string PortableImageName(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    while (name.rfind("./", 0) == 0)
        name.erase(0, 2);
    return name;
}
} // namespace

Ve::Status SurfaceMesh::ImportOBJ(const std::filesystem::path& file, ProjectIO::DBAccessor& db)
{
    m_vertexCount = 0;
    m_indexCount = 0;
    const std::string fileName = file.filename().string();
    tinyobj::ObjReaderConfig config;
    // Polygons are cut here: the loader's own cut loses the area of concave ones.
    config.triangulate = false;
    config.vertex_color = true;
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(file.string(), config))
    {
        Print(LogLevel::Error, "Error reading OBJ file: %s ; %s", m_name.c_str(),
              reader.Error().c_str());
        return MeshImport::Failed(fileName,
                                  reader.Error().empty() ? "it cannot be read" : reader.Error());
    }
    if (!reader.Warning().empty())
        Print(LogLevel::Info, "%s: %s", fileName.c_str(), reader.Warning().c_str());

    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    const std::vector<tinyobj::material_t>& materials = reader.GetMaterials();
    const size_t positions = attrib.vertices.size() / 3;
    const size_t texcoords = attrib.texcoords.size() / 2;
    const bool multiMaterial = materials.size() > 1;
    Print(LogLevel::Info, "Has %d materials.", int(materials.size()));

    // Texture coordinates are kept only when every corner has one.
    size_t corners = 0;
    bool everyCornerMapped = texcoords > 0;
    for (const tinyobj::shape_t& shape : reader.GetShapes())
        for (const tinyobj::index_t& index : shape.mesh.indices)
        {
            ++corners;
            if (index.vertex_index < 0 || size_t(index.vertex_index) >= positions)
                return MeshImport::Failed(fileName, "a face refers to vertex " +
                                                        std::to_string(index.vertex_index + 1) +
                                                        " of " + std::to_string(positions));
            if (index.texcoord_index < 0 || size_t(index.texcoord_index) >= texcoords)
                everyCornerMapped = false;
        }
    if (corners > size_t(INT32_MAX))
        return MeshImport::Failed(fileName, "it holds more corners than a mesh can");
    size_t counted = 0;
    for (const tinyobj::shape_t& shape : reader.GetShapes())
        for (const unsigned char count : shape.mesh.num_face_vertices)
            counted += count;
    if (counted != corners)
    {
        // A face of 256 corners or more: its count was cut to a byte, and its corners would
        // run into the faces after it.
        const size_t line = FirstFaceLineOver(file, 255);
        return MeshImport::Failed(
            fileName, "the face " +
                          (line ? "on line " + std::to_string(line) + " " : std::string()) +
                          "has more than 255 corners, which are not read");
    }
    m_hasTexture = everyCornerMapped;
    if (m_hasTexture)
        Print(LogLevel::Info, "Texture mapping found.");
    m_hasColors = false;
    if (attrib.colors.size() == attrib.vertices.size())
        m_hasColors = std::any_of(attrib.colors.begin(), attrib.colors.end(),
                                  [](float c) { return c != 1.0f; });

    std::vector<int32_t> firstCorner(positions, -1);
    std::vector<ObjCorner> made;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> sourceOf;
    std::vector<uint8_t> tags;
    indices.reserve(corners);
    made.reserve(positions);
    sourceOf.reserve(positions);
    std::vector<uint32_t> polygon;
    std::vector<glm::vec3> outline;
    for (const tinyobj::shape_t& shape : reader.GetShapes())
    {
        size_t next = 0;
        for (size_t face = 0; face < shape.mesh.num_face_vertices.size(); ++face)
        {
            const size_t count = shape.mesh.num_face_vertices[face];
            const int32_t material = multiMaterial && face < shape.mesh.material_ids.size()
                                         ? shape.mesh.material_ids[face]
                                         : 0;
            polygon.clear();
            outline.clear();
            for (size_t k = 0; k < count && next < shape.mesh.indices.size(); ++k, ++next)
            {
                const tinyobj::index_t& index = shape.mesh.indices[next];
                const int32_t texcoord = m_hasTexture ? index.texcoord_index : -1;
                int32_t* link = &firstCorner[size_t(index.vertex_index)];
                while (*link >= 0 && (made[size_t(*link)].texcoord != texcoord ||
                                      made[size_t(*link)].material != material))
                    link = &made[size_t(*link)].next;
                int32_t found = *link;
                if (found < 0)
                {
                    found = int32_t(made.size());
                    *link = found;
                    made.push_back({texcoord, material, -1});
                    sourceOf.push_back(uint32_t(index.vertex_index));
                }
                polygon.push_back(uint32_t(found));
                if (count > 3)
                {
                    const size_t p = size_t(index.vertex_index);
                    outline.emplace_back(attrib.vertices[3 * p], attrib.vertices[3 * p + 1],
                                         attrib.vertices[3 * p + 2]);
                }
            }
            if (polygon.size() == 3)
                indices.insert(indices.end(), polygon.begin(), polygon.end());
            else
                for (const auto& triangle : MeshImport::CutPolygon(outline))
                    for (uint32_t corner : triangle)
                        indices.push_back(polygon[corner]);
        }
    }
    if (indices.empty())
    {
        Print(LogLevel::Error, "Error reading OBJ file: %s ; no triangles", m_name.c_str());
        return MeshImport::Failed(fileName, "it holds no triangles");
    }

    const size_t vertices = made.size();
    std::vector<glm::vec3> xyz(vertices);
    std::vector<uint8_t> colors(m_hasColors ? 3 * vertices : 0);
    std::vector<glm::vec2> uvs(m_hasTexture ? vertices : 0);
    if (multiMaterial)
        tags.resize(vertices);
    for (size_t v = 0; v < vertices; ++v)
    {
        const size_t p = sourceOf[v];
        xyz[v] = {attrib.vertices[3 * p], attrib.vertices[3 * p + 1], attrib.vertices[3 * p + 2]};
        if (m_hasColors)
            for (int c = 0; c < 3; ++c)
                colors[3 * v + size_t(c)] = MeshImport::ColorByte(attrib.colors[3 * p + size_t(c)]);
        if (m_hasTexture)
        {
            const size_t t = size_t(made[v].texcoord);
            uvs[v] = {attrib.texcoords[2 * t], attrib.texcoords[2 * t + 1]};
        }
        if (multiMaterial)
            tags[v] = MeshImport::MaterialTag(made[v].material);
    }
    SetImportedIndices(std::move(indices), vertices);
    // Its reasons name the mesh, which is named after the file.
    if (Ve::Status saved = SaveToDB(db, xyz, colors, uvs, tags); !saved)
        return saved;
    FreeCpuCopy();
    FreeIndices();

    if (materials.empty())
        return Ve::Status::Ok();
    std::vector<std::string> images;
    bool anyImage = false;
    for (const tinyobj::material_t& material : materials)
    {
        const std::string name = PortableImageName(material.diffuse_texname);
        if (!name.empty())
        {
            const std::filesystem::path path = file.parent_path() / name;
            std::error_code error;
            if (std::filesystem::exists(path, error))
            {
                Print(LogLevel::Info, "Image file %s found", name.c_str());
                images.push_back(path.string());
                anyImage = true;
                continue;
            }
            Print(LogLevel::Warning, "%s: the image %s of material %s is missing", fileName.c_str(),
                  name.c_str(), material.name.c_str());
        }
        // The material keeps its layer, empty, so that the later layers stay aligned.
        images.emplace_back();
        const glm::vec3 kd(material.diffuse[0], material.diffuse[1], material.diffuse[2]);
        if (name.empty() && kd.x + kd.y + kd.z > 0.0f)
            db.SetNamedValue(MeshStoreKeys::Of(MeshStoreKeys::Color, m_name), kd * 255.0f);
    }
    if (!anyImage)
        return Ve::Status::Ok();
    return LoadTextureImages(images, db);
}
