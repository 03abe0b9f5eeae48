#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/surfacemesh/detail/MeshImport.h"

#include "logging/Print.h"
#include "platform/FbxScene.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace
{
// Each mesh brings at most this many of its materials.
constexpr size_t kMaterialsPerMesh = 4;

// The corner a face index names: polygons mark their last corner as -(index + 1).
uint32_t CornerOf(int32_t index)
{
    return index < 0 ? uint32_t(-int64_t(index) - 1) : uint32_t(index);
}

// The texture's name as the file gives it, without its folders (for the log only).
std::string TextureName(const Platform::FbxTexture& texture)
{
    std::string name =
        texture.relativeFileName.empty() ? texture.fileName : texture.relativeFileName;
    name = name.substr(0, 1023);
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The image file type of embedded bytes, by their signature: the importer decodes PNG and
// JPEG only, and the name in the file may say anything.
const char* ImageExtension(const std::vector<uint8_t>& content)
{
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (content.size() >= sizeof(png) && std::memcmp(content.data(), png, sizeof(png)) == 0)
        return ".png";
    if (content.size() >= 3 && content[0] == 0xFF && content[1] == 0xD8 && content[2] == 0xFF)
        return ".jpg";
    return nullptr;
}

// A folder of the import's own under the local application-data folder for the embedded
// images, made fresh with a name no one else holds, so that names taken from the file
// never reach the application's files and two textures of one name do not collide;
// removed with what was written into it.
class ExtractionFolder
{
public:
    ExtractionFolder()
    {
        std::error_code error;
        const std::filesystem::path root =
            Qe::FileSystem::GetAbsolutePath("meshTextures", Qe::Location::LocalAppData);
        std::filesystem::create_directories(root, error);
        std::string pattern = (root / "fbx-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ExtractionFolder()
    {
        std::error_code error;
        for (const std::filesystem::path& file : m_files)
            std::filesystem::remove(file, error);
        if (!m_path.empty())
            std::filesystem::remove(m_path, error);
    }
    ExtractionFolder(const ExtractionFolder&) = delete;
    ExtractionFolder& operator=(const ExtractionFolder&) = delete;

    // Writes the bytes as image `number`; the written path, or empty when it cannot.
    std::string Write(int32_t number, const char* extension, const uint8_t* data, size_t size)
    {
        if (m_path.empty())
            return {};
        const std::filesystem::path file =
            m_path / ("texture" + std::to_string(number) + extension);
        m_files.push_back(file);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        out.close();
        return out ? file.string() : std::string();
    }

private:
    std::filesystem::path m_path;
    std::vector<std::filesystem::path> m_files;
};
} // namespace

Ve::Status SurfaceMesh::ImportFBX(const std::filesystem::path& file, ProjectIO::DBAccessor& db)
{
    m_vertexCount = 0;
    m_indexCount = 0;
    const std::string fileName = file.filename().string();
    const auto refuse = [&](const std::string& reason)
    {
        Print(LogLevel::Error, "Failed reading FBX file: %s ; %s", m_name.c_str(), reason.c_str());
        return MeshImport::Failed(fileName, reason);
    };
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        Print(LogLevel::Warning, "Error reading FBX file: %s", m_name.c_str());
        Print(LogLevel::Warning, "File:%s\nline:%d\n", __FILE__, __LINE__);
        return MeshImport::Failed(fileName, "the file cannot be opened");
    }
    // Arrays inflate to a thousand times their bytes, and models that place one geometry
    // many times multiply it without bytes of their own.
    try
    {
        std::error_code sizeError;
        const uintmax_t size = std::filesystem::file_size(file, sizeError);
        std::vector<uint8_t> bytes(sizeError ? 0 : size_t(size));
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
            return refuse("the file cannot be read");
        auto loaded = Platform::FbxScene::Load(bytes.data(), bytes.size());
        if (!loaded)
            return refuse(loaded.Reason());
        const Platform::FbxScene& scene = loaded.Value();
        if (scene.GetMeshCount() == 0)
            return refuse("it holds no mesh");

        // Counting pass.
        uint64_t vertices = 0, indices = 0;
        bool everyVertexMapped = true;
        for (size_t m = 0; m < scene.GetMeshCount(); ++m)
        {
            const Platform::FbxGeometry& geometry = *scene.GetMesh(m).geometry;
            vertices += geometry.VertexCount();
            indices += geometry.IndexCount();
            everyVertexMapped = everyVertexMapped && geometry.HasUvs();
        }
        if (vertices == 0 || indices == 0)
            return refuse("it holds no triangles");
        if (vertices > uint64_t(INT32_MAX) || indices > uint64_t(INT32_MAX))
            return refuse("it holds more vertices than a mesh can");
        // Tags are kept whenever every vertex has texture coordinates, even once a texture
        // turns out to be missing; the coordinates only while texturing stays on.
        m_hasColors = false;
        m_hasTexture = everyVertexMapped;
        const bool tagged = m_hasTexture;
        if (tagged)
            Print(LogLevel::Info, "Mesh materials found.");

        std::vector<glm::vec3> xyz;
        std::vector<glm::vec2> uvs;
        std::vector<uint8_t> tags;
        std::vector<uint32_t> triangles;
        xyz.reserve(size_t(vertices));
        triangles.reserve(size_t(indices));
        if (tagged)
        {
            uvs.reserve(size_t(vertices));
            tags.reserve(size_t(vertices));
        }
        ExtractionFolder folder;
        std::vector<std::string> images;
        int32_t material = 0;
        for (size_t m = 0; m < scene.GetMeshCount(); ++m)
        {
            const Platform::FbxMesh& mesh = scene.GetMesh(m);
            const Platform::FbxGeometry& geometry = *mesh.geometry;
            const uint32_t first = uint32_t(xyz.size());
            // Each model's geometry where the model places it, in the file's units (as
            // the other mesh formats come in), so that the parts of a model stay together.
            const Platform::FbxMatrix& place = mesh.transform;
            const double determinant = place[0] * (place[5] * place[10] - place[9] * place[6]) -
                                       place[4] * (place[1] * place[10] - place[9] * place[2]) +
                                       place[8] * (place[1] * place[6] - place[5] * place[2]);
            // A mirroring transform turns the triangles over; their corners swap to keep
            // their front outside.
            const bool mirrored = determinant < 0.0;
            for (size_t i = 0; i < geometry.indices.size(); ++i)
                triangles.push_back(
                    CornerOf(
                        geometry.indices[mirrored && i % 3 != 0 ? i + (i % 3 == 1 ? 1 : -1) : i]) +
                    first);
            for (size_t v = 0; v < geometry.VertexCount(); ++v)
            {
                const double* p = &geometry.positions[3 * v];
                glm::vec3 placed;
                for (int a = 0; a < 3; ++a)
                    placed[a] = float(place[size_t(a)] * p[0] + place[size_t(4 + a)] * p[1] +
                                      place[size_t(8 + a)] * p[2] + place[size_t(12 + a)]);
                xyz.push_back(placed);
            }
            if (m_hasTexture)
                for (size_t v = 0; v < geometry.VertexCount(); ++v)
                    uvs.emplace_back(float(geometry.uvs[2 * v]), float(geometry.uvs[2 * v + 1]));

            const size_t used = std::min(mesh.materials.size(), kMaterialsPerMesh);
            if (tagged)
            {
                // Each vertex carries the material of its triangles (the reader gives each
                // pairing of a point with a material its own vertex).
                tags.resize(xyz.size(), MeshImport::kNoMaterial);
                for (size_t t = 0; t < geometry.triangleMaterials.size(); ++t)
                {
                    const int32_t k = geometry.triangleMaterials[t];
                    const uint8_t tag = k >= 0 && size_t(k) < used
                                            ? MeshImport::MaterialTag(material + k)
                                            : MeshImport::kNoMaterial;
                    for (size_t c = 0; c < 3; ++c)
                        tags[CornerOf(geometry.indices[3 * t + c]) + first] = tag;
                }
            }
            for (size_t k = 0; k < used && m_hasTexture; ++k)
            {
                ++material;
                const std::shared_ptr<const Platform::FbxTexture>& texture =
                    mesh.materials[k]->diffuse;
                if (!texture)
                {
                    Print(LogLevel::Info,
                          "Texture image not embedded; Importing without textures.");
                    m_hasTexture = false;
                    break;
                }
                const char* extension = ImageExtension(texture->content);
                if (!extension)
                {
                    Print(LogLevel::Info,
                          "Texture image corrupted (%d, %d); Importing without textures.", int(m),
                          int(k));
                    m_hasTexture = false;
                    break;
                }
                const std::string name = TextureName(*texture);
                const std::string written = folder.Write(
                    material, extension, texture->content.data(), texture->content.size());
                if (written.empty())
                {
                    Print(LogLevel::Warning,
                          "Failed to extract texture image %s : %d; Importing without textures.",
                          name.c_str(), material);
                    m_hasTexture = false;
                    break;
                }
                images.push_back(written);
                Print(LogLevel::Info, "Texture image %d extracted to %s", material,
                      written.c_str());
            }
        }
        if (!m_hasTexture)
            uvs.clear();

        SetImportedIndices(std::move(triangles), xyz.size());
        // Its reasons name the mesh, which is named after the file.
        if (Ve::Status saved = SaveToDB(db, xyz, {}, uvs, tags); !saved)
            return saved;
        FreeCpuCopy();
        FreeIndices();
        if (m_hasTexture && material > 0 && images.size() == size_t(material))
            return LoadTextureImages(images, db);
        return Ve::Status::Ok();
    }
    catch (const std::bad_alloc&)
    {
        return refuse("it holds more vertices than memory does");
    }
}
