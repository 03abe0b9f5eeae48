#include "qeframework/qescene/ModelLoader.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <pugixml.hpp>
#include <vector>

namespace
{
// The largest vertex accepted: no model of the engine comes near it, and it bounds what a
// hostile stride could make the GPU read.
constexpr int32_t kMaxStride = 4096;

// Reads little-endian values from a buffer, refusing anything past its end.
class Cursor
{
public:
    Cursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Left() const { return m_size - m_position; }
    size_t Position() const { return m_position; }

    Ve::Status Int(int32_t& value, const char* what)
    {
        if (Left() < 4)
            return Short(what);
        std::memcpy(&value, m_data + m_position, 4);
        m_position += 4;
        return Ve::Status::Ok();
    }
    Ve::Status Float(float& value, const char* what)
    {
        if (Left() < 4)
            return Short(what);
        std::memcpy(&value, m_data + m_position, 4);
        m_position += 4;
        return Ve::Status::Ok();
    }
    Ve::Status String(std::string& value, const char* what)
    {
        int32_t length = 0;
        if (Ve::Status read = Int(length, what); !read)
            return read;
        if (length < 0 || size_t(length) > Left())
            return Ve::Status::Error(std::string(what) + " of " + std::to_string(length) +
                                     " bytes at offset " + std::to_string(m_position - 4) +
                                     " does not fit the file");
        value.assign(reinterpret_cast<const char*>(m_data + m_position), size_t(length));
        m_position += size_t(length);
        return Ve::Status::Ok();
    }
    // A count whose records take at least minimum bytes each must fit what is left.
    Ve::Status Count(int32_t& count, size_t minimum, const char* what)
    {
        if (Ve::Status read = Int(count, what); !read)
            return read;
        if (count < 0 || size_t(count) > Left() / minimum)
            return Ve::Status::Error(std::string(what) + " " + std::to_string(count) +
                                     " at offset " + std::to_string(m_position - 4) +
                                     " is beyond what the file holds");
        return Ve::Status::Ok();
    }
    const uint8_t* Take(size_t bytes)
    {
        const uint8_t* start = m_data + m_position;
        m_position += bytes;
        return start;
    }

private:
    Ve::Status Short(const char* what) const
    {
        return Ve::Status::Error(std::string("the file ends inside ") + what + " at offset " +
                                 std::to_string(m_position));
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

#define VE_TRY(expression)                                                                         \
    do                                                                                             \
    {                                                                                              \
        if (Ve::Status status_ = (expression); !status_)                                           \
            return status_;                                                                        \
    } while (0)

// The order in which a description's channel records fill the channels.
constexpr int kChannelOrder[10] = {1, 2, 0, 9, 5, 6, 4, 3, 8, 7};

template <typename Index>
Ve::Status CopyIndices(std::unique_ptr<Index[]>& target, const uint8_t* data, int32_t count,
                       int32_t vertices)
{
    target = std::make_unique<Index[]>(size_t(count));
    std::memcpy(target.get(), data, size_t(count) * sizeof(Index));
    for (int32_t i = 0; i < count; ++i)
    {
        if (uint32_t(target[size_t(i)]) >= uint32_t(vertices))
            return Ve::Status::Error("index " + std::to_string(i) + " names vertex " +
                                     std::to_string(target[size_t(i)]) + " of " +
                                     std::to_string(vertices));
    }
    return Ve::Status::Ok();
}

Ve::Status ReadMesh(Cursor& in, Mesh& mesh)
{
    int32_t fields[9] = {};
    const char* names[9] = {"position offset", "alpha offset", "colour offset",
                            "normal offset",   "uv offset",    "uv2 offset",
                            "vertex count",    "index count",  "vertex stride"};
    for (int i = 0; i < 9; ++i)
        VE_TRY(in.Int(fields[i], names[i]));
    const int32_t vertices = fields[6];
    const int32_t indices = fields[7];
    const int32_t stride = fields[8];
    if (vertices < 0 || indices < 0)
        return Ve::Status::Error("negative vertex or index count");
    if (stride <= 0 || stride > kMaxStride)
        return Ve::Status::Error("vertex stride " + std::to_string(stride) + " outside 1 to " +
                                 std::to_string(kMaxStride));
    // Offsets in the order of the mesh members (position, normal, colour, uv, uv2, alpha)
    // and the bytes each attribute reads.
    const int32_t offsets[6] = {fields[0], fields[3], fields[2], fields[4], fields[5], fields[1]};
    const int32_t bytes[6] = {12, 3, 12, 8, 8, 4};
    for (int i = 0; i < 6; ++i)
    {
        // Compared without adding to the offset, which the file may set near the int limit.
        if (offsets[i] != -1 && (offsets[i] < 0 || offsets[i] > stride - bytes[i]))
            return Ve::Status::Error("attribute offset " + std::to_string(offsets[i]) +
                                     " does not fit a vertex of " + std::to_string(stride) +
                                     " bytes");
    }
    const size_t indexSize = indices < 65536 ? 2 : 4;
    const uint64_t indexBytes = uint64_t(indices) * indexSize;
    if (indexBytes > in.Left())
        return Ve::Status::Error(std::to_string(indices) + " indices do not fit the file");
    const uint8_t* indexData = in.Take(size_t(indexBytes));
    const uint64_t vertexBytes = uint64_t(vertices) * uint64_t(stride);
    if (vertexBytes > in.Left())
        return Ve::Status::Error(std::to_string(vertices) + " vertices of " +
                                 std::to_string(stride) + " bytes do not fit the file");
    const uint8_t* vertexData = in.Take(size_t(vertexBytes));

    mesh.m_positionOffset = offsets[0];
    mesh.m_normalOffset = offsets[1];
    mesh.m_colorOffset = offsets[2];
    mesh.m_uvOffset = offsets[3];
    mesh.m_uv2Offset = offsets[4];
    mesh.m_alphaOffset = offsets[5];
    mesh.m_verticesCount = vertices;
    mesh.m_indicesCount = indices;
    mesh.m_vertexStride = stride;
    // Every index must name a vertex: the GPU would read past the vertex buffer otherwise.
    Ve::Status indicesValid =
        indexSize == 2 ? CopyIndices(mesh.m_rawShortIndices, indexData, indices, vertices)
                       : CopyIndices(mesh.m_rawIntIndices, indexData, indices, vertices);
    if (!indicesValid)
        return indicesValid;
    mesh.m_rawVertices = std::make_unique<uint8_t[]>(size_t(vertexBytes));
    if (vertexBytes > 0)
        std::memcpy(mesh.m_rawVertices.get(), vertexData, size_t(vertexBytes));
    return Ve::Status::Ok();
}

std::string WithoutHashes(std::string text)
{
    const size_t first = text.find_first_not_of('#');
    return first == std::string::npos ? std::string() : text.substr(first);
}

glm::mat4 ReadLocalMatrix(const pugi::xml_node& element)
{
    if (const pugi::xml_node matrix = element.child("matrix"))
    {
        glm::mat4 m(0.0f);
        const char* text = matrix.child_value();
        for (int i = 0; i < 16; ++i)
            m[i % 4][i / 4] = ParseColladaFloat(text);
        return m;
    }
    auto read = [](const pugi::xml_node& node, float* values, int count)
    {
        const char* text = node.child_value();
        for (int i = 0; i < count; ++i)
            values[i] = ParseColladaFloat(text);
    };
    glm::vec3 translation(0.0f);
    glm::vec3 scale(1.0f);
    glm::mat4 rotation(1.0f);
    if (const pugi::xml_node node = element.child("translate"))
        read(node, &translation.x, 3);
    if (const pugi::xml_node node = element.child("scale"))
        read(node, &scale.x, 3);
    if (const pugi::xml_node node = element.child("rotate"))
    {
        float r[4] = {0, 0, 0, 0};
        read(node, r, 4);
        const glm::vec3 axis(r[0], r[1], r[2]);
        if (glm::length(axis) > 1.1920929e-7f)
            rotation = glm::rotate(glm::mat4(1.0f), r[3] * 0.0055555557f * 3.1415927f, axis);
    }
    return glm::translate(glm::mat4(1.0f), translation) * rotation *
           glm::scale(glm::mat4(1.0f), scale);
}
} // namespace

float ParseColladaFloat(const char*& p)
{
    static const float kPowers[41] = {
        1e-20f, 1e-19f, 1e-18f, 1e-17f, 1e-16f, 1e-15f, 1e-14f, 1e-13f, 1e-12f, 1e-11f, 1e-10f,
        1e-9f,  1e-8f,  1e-7f,  1e-6f,  1e-5f,  1e-4f,  1e-3f,  1e-2f,  1e-1f,  1e0f,   1e1f,
        1e2f,   1e3f,   1e4f,   1e5f,   1e6f,   1e7f,   1e8f,   1e9f,   1e10f,  1e11f,  1e12f,
        1e13f,  1e14f,  1e15f,  1e16f,  1e17f,  1e18f,  1e19f,  1e20f};
    auto power = [&](int exponent)
    {
        exponent = exponent < -20 ? -20 : (exponent > 20 ? 20 : exponent);
        return kPowers[exponent + 20];
    };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!p)
        return 0.0f;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!digit(*p))
        return 0.0f;
    double integer = 0.0;
    while (digit(*p))
        integer = integer * 10.0 + (*p++ - '0');
    double fraction = 0.0;
    int fractionDigits = 0;
    if (*p == '.')
    {
        ++p;
        while (digit(*p))
        {
            if (fractionDigits < 20)
            {
                fraction = fraction * 10.0 + (*p - '0');
                ++fractionDigits;
            }
            ++p;
        }
    }
    float value = float(integer + fraction * double(power(-fractionDigits)));
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        bool negativeExponent = false;
        if (*p == '+' || *p == '-')
            negativeExponent = *p++ == '-';
        if (!digit(*p))
            return 0.0f;
        int exponent = 0;
        while (digit(*p))
        {
            if (exponent < 1000)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        value *= power(negativeExponent ? -exponent : exponent);
    }
    return negative ? -value : value;
}

SceneNode* ModelLoader::Load(const std::string& fileName, bool modelFlag)
{
    Qe::FileHandle file =
        Qe::FileSystem::OpenFile(fileName, Qe::IFile::FILE_READ, Qe::Location::Resources);
    if (!file.Valid())
    {
        VE_LOG_ERROR("Model file '%s' cannot be opened", fileName.c_str());
        return nullptr;
    }
    file.Seek(0);
    const size_t size = file.GetSize();
    if (const char* inMemory = file.GetPointerConst())
        return LoadFromMemory(reinterpret_cast<const uint8_t*>(inMemory), size, fileName,
                              modelFlag);
    std::vector<uint8_t> bytes(size);
    if (size > 0 && !file.Read(reinterpret_cast<char*>(bytes.data()), size))
    {
        VE_LOG_ERROR("Model file '%s' cannot be read", fileName.c_str());
        return nullptr;
    }
    return LoadFromMemory(bytes.data(), bytes.size(), fileName, modelFlag);
}

SceneNode* ModelLoader::LoadFromMemory(const uint8_t* data, size_t size, const std::string& name,
                                       bool modelFlag)
{
    std::string collada;
    if (Ve::Status tables = ReadTables(data, size, collada); !tables)
    {
        VE_LOG_ERROR("Model file '%s' refused: %s", name.c_str(), tables.Reason().c_str());
        return nullptr;
    }

    auto root = std::make_unique<SceneNode>("root", false);
    root->m_localMatrices.assign(1, glm::mat4(1.0f));
    root->MarkTransformDirty();
    root->SetModelFlag(modelFlag);

    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(
        collada.data(), collada.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
    {
        VE_LOG_ERROR("Model file '%s': its scene does not parse (%s at %td); no nodes loaded",
                     name.c_str(), parsed.description(), parsed.offset);
        return root.release();
    }
    const pugi::xml_node top = document.document_element();
    const std::string sceneId = WithoutHashes(
        top.child("scene").child("instance_visual_scene").attribute("url").as_string());
    for (const pugi::xml_node& scene : top.child("library_visual_scenes").children("visual_scene"))
    {
        if (sceneId != scene.attribute("id").as_string())
            continue;
        for (const pugi::xml_node& node : scene.children("node"))
        {
            if (Ve::Status loaded = LoadNode(node, root.get(), root.get(), 1); !loaded)
            {
                VE_LOG_ERROR("Model file '%s' refused: %s", name.c_str(), loaded.Reason().c_str());
                return nullptr;
            }
        }
    }
    return root.release();
}

Ve::Status ModelLoader::ReadTables(const uint8_t* data, size_t size, std::string& collada)
{
    Cursor in(data, size);
    int32_t count = 0;

    VE_TRY(in.Count(count, 8, "string table count"));
    for (int32_t i = 0; i < count; ++i)
    {
        std::string key;
        std::string value;
        VE_TRY(in.String(key, "string table key"));
        VE_TRY(in.String(value, "string table value"));
        m_strings[key] = value;
    }

    // key, ten channel records of at least 28 bytes, the leading integer
    VE_TRY(in.Count(count, 4 + 10 * 28 + 4, "material description count"));
    for (int32_t i = 0; i < count; ++i)
    {
        std::string key;
        ModelMaterialDescription description;
        VE_TRY(in.String(key, "material description key"));
        for (int channel : kChannelOrder)
        {
            MaterialChannel& c = description.channels[channel];
            for (int k = 0; k < 4; ++k)
                VE_TRY(in.Float(c.color[k], "channel colour"));
            VE_TRY(in.Float(c.scalar, "channel value"));
            VE_TRY(in.String(c.texture, "channel texture name"));
            VE_TRY(in.Int(c.kind, "channel kind"));
        }
        VE_TRY(in.Int(description.leading, "material description"));
        m_materialDescriptions[key] = description;
    }

    VE_TRY(in.Count(count, 8, "material key count"));
    for (int32_t i = 0; i < count; ++i)
    {
        std::string id;
        std::string key;
        VE_TRY(in.String(id, "material id"));
        VE_TRY(in.String(key, "material key"));
        m_materialKeys[id] = key;
    }

    VE_TRY(in.Count(count, 8, "geometry count"));
    for (int32_t i = 0; i < count; ++i)
    {
        std::string id;
        int32_t parts = 0;
        VE_TRY(in.String(id, "geometry id"));
        VE_TRY(in.Count(parts, 9 * 4 + 4, "part count"));
        std::vector<SubMesh> subMeshes;
        for (int32_t part = 0; part < parts; ++part)
        {
            SubMesh subMesh;
            subMesh.mesh = std::make_shared<Mesh>();
            if (Ve::Status read = ReadMesh(in, *subMesh.mesh); !read)
                return Ve::Status::Error("geometry '" + id + "' part " + std::to_string(part) +
                                         ": " + read.Reason());
            VE_TRY(in.String(subMesh.symbol, "material symbol"));
            subMeshes.push_back(std::move(subMesh));
        }
        m_geometries[id] = std::move(subMeshes);
    }

    return in.String(collada, "scene document");
}

Ve::Status ModelLoader::LoadNode(const pugi::xml_node& element, SceneNode* parent, SceneNode* root,
                                 int depth)
{
    if (depth > kMaxDepth)
        return Ve::Status::Error("nodes nested deeper than " + std::to_string(kMaxDepth));
    std::string name;
    if (const pugi::xml_attribute attribute = element.attribute("name"))
        name = attribute.as_string();
    else
        name = parent->m_name + "-" + std::to_string(parent->GetChildCount());
    auto* node = new SceneNode(name, root);
    node->SetModelFlag(parent->m_modelFlag);
    parent->AddChild(node);

    if (const pugi::xml_node instance = element.child("instance_geometry"))
    {
        const auto geometry =
            m_geometries.find(WithoutHashes(instance.attribute("url").as_string()));
        if (geometry != m_geometries.end())
        {
            std::map<std::string, std::string> bindings;
            for (const pugi::xml_node& binding : instance.child("bind_material")
                                                     .child("technique_common")
                                                     .children("instance_material"))
                bindings[binding.attribute("symbol").as_string()] =
                    WithoutHashes(binding.attribute("target").as_string());
            for (const SubMesh& part : geometry->second)
            {
                RenderProxy proxy;
                proxy.SetMesh(part.mesh);
                const auto bound = bindings.find(part.symbol);
                if (bound != bindings.end())
                {
                    ModelMaterialDescription description =
                        m_materialDescriptions[m_materialKeys[bound->second]];
                    description.modelFlag = node->m_modelFlag;
                    if (m_materialFactory)
                        proxy.SetMaterial(
                            m_materialFactory->CreateMaterial(description, part.symbol));
                    else
                        VE_LOG_WARNING("Model node '%s': no material factory for '%s'",
                                       name.c_str(), part.symbol.c_str());
                }
                node->m_renderProxies.push_back(proxy);
            }
        }
    }

    node->m_localMatrices.assign(1, ReadLocalMatrix(element));
    node->MarkTransformDirty();

    for (const pugi::xml_node& child : element.children("node"))
        VE_TRY(LoadNode(child, node, root, depth + 1));
    return Ve::Status::Ok();
}
