#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/surfacemesh/detail/GltfImages.h"
#include "foundation/surfacemesh/detail/MeshImport.h"

#include "foundation/voxels/raster/Raster.h"
#include "logging/Print.h"

#include <climits>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <tiny_gltf.h>

namespace
{
// A channel of a float colour as a byte; NaN, which a clamp lets through and whose
// conversion is undefined, is black like any value at or below zero.
uint8_t ColorByte(float channel)
{
    return channel > 0.0f ? uint8_t(std::min(channel, 1.0f) * 255.0f) : uint8_t(0);
}

// A walk of the node tree visits at most this many nodes: shared children can make a few
// nodes stand for more instances than any mesh holds.
constexpr size_t kLargestNodeWalk = size_t(1) << 22;

// The elements of one accessor, checked against its view and buffer.
struct Elements
{
    const uint8_t* data = nullptr;
    size_t stride = 0;
    size_t count = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;

    float Component(size_t element, int c) const
    {
        const uint8_t* p = data + element * stride;
        switch (componentType)
        {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
        {
            float f;
            std::memcpy(&f, p + 4 * c, 4);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return normalized ? float(p[c]) / 255.0f : float(p[c]);
        case TINYGLTF_COMPONENT_TYPE_BYTE:
            return normalized ? std::max(float(int8_t(p[c])) / 127.0f, -1.0f) : float(int8_t(p[c]));
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        {
            uint16_t u;
            std::memcpy(&u, p + 2 * c, 2);
            return normalized ? float(u) / 65535.0f : float(u);
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        {
            int16_t i;
            std::memcpy(&i, p + 2 * c, 2);
            return normalized ? std::max(float(i) / 32767.0f, -1.0f) : float(i);
        }
        default:
            return 0.0f;
        }
    }
    uint32_t Index(size_t element) const
    {
        const uint8_t* p = data + element * stride;
        if (componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE)
            return p[0];
        if (componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
        {
            uint16_t u;
            std::memcpy(&u, p, 2);
            return u;
        }
        uint32_t u;
        std::memcpy(&u, p, 4);
        return u;
    }
};

Ve::Result<Elements> ElementsOf(const tinygltf::Model& model, int index, const std::string& what)
{
    using R = Ve::Result<Elements>;
    if (index < 0 || size_t(index) >= model.accessors.size())
        return R::Error(what + " names no accessor");
    const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
    if (accessor.sparse.isSparse)
        return R::Error(what + ": sparse accessors are not read");
    if (accessor.bufferView < 0 || size_t(accessor.bufferView) >= model.bufferViews.size())
        return R::Error(what + ": the accessor has no buffer view");
    const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size())
        return R::Error(what + ": the buffer view has no buffer");
    const std::vector<unsigned char>& buffer = model.buffers[size_t(view.buffer)].data;
    Elements out;
    out.componentType = accessor.componentType;
    out.components = tinygltf::GetNumComponentsInType(uint32_t(accessor.type));
    out.normalized = accessor.normalized;
    out.count = accessor.count;
    const int componentSize = tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType));
    if (out.components <= 0 || componentSize <= 0)
        return R::Error(what + ": the accessor's type is unknown");
    const uint64_t element = uint64_t(out.components) * uint64_t(componentSize);
    out.stride = view.byteStride != 0 ? view.byteStride : size_t(element);
    if (out.stride < element)
        return R::Error(what + ": the stride is shorter than an element");
    if (uint64_t(view.byteOffset) + uint64_t(view.byteLength) > buffer.size())
        return R::Error(what + ": the buffer view passes the end of its buffer");
    const uint64_t end = out.count == 0 ? 0
                                        : uint64_t(accessor.byteOffset) +
                                              uint64_t(out.count - 1) * out.stride + element;
    if (out.count > (uint64_t(1) << 32) || end > view.byteLength)
        return R::Error(what + ": the accessor passes the end of its buffer view");
    out.data = buffer.data() + view.byteOffset + accessor.byteOffset;
    return out;
}

glm::mat4 NodeTransform(const tinygltf::Node& node)
{
    if (node.matrix.size() == 16)
    {
        float m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = float(node.matrix[size_t(i)]);
        return glm::make_mat4(m);
    }
    glm::mat4 t(1.0f);
    if (node.translation.size() == 3)
        t = glm::translate(t, glm::vec3(float(node.translation[0]), float(node.translation[1]),
                                        float(node.translation[2])));
    if (node.rotation.size() == 4)
        t *= glm::mat4_cast(glm::quat(float(node.rotation[3]), float(node.rotation[0]),
                                      float(node.rotation[1]), float(node.rotation[2])));
    if (node.scale.size() == 3)
        t = glm::scale(t,
                       glm::vec3(float(node.scale[0]), float(node.scale[1]), float(node.scale[2])));
    return t;
}

// One mesh placed by a node.
struct PlacedMesh
{
    size_t mesh;
    glm::mat4 transform;
};

// The meshes of the default scene (the first without one) under their nodes' transforms;
// without scenes every mesh in its own coordinates.
Ve::Result<std::vector<PlacedMesh>> PlacedMeshes(const tinygltf::Model& model)
{
    using R = Ve::Result<std::vector<PlacedMesh>>;
    std::vector<PlacedMesh> out;
    const int sceneIndex =
        model.defaultScene >= 0 ? model.defaultScene : (model.scenes.empty() ? -1 : 0);
    if (sceneIndex < 0 || size_t(sceneIndex) >= model.scenes.size())
    {
        for (size_t m = 0; m < model.meshes.size(); ++m)
            out.push_back({m, glm::mat4(1.0f)});
        return out;
    }
    struct Step
    {
        int node;
        glm::mat4 parent;
        size_t depth;
    };
    std::vector<Step> stack;
    const std::vector<int>& roots = model.scenes[size_t(sceneIndex)].nodes;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
        stack.push_back({*root, glm::mat4(1.0f), 0});
    size_t visits = 0;
    while (!stack.empty())
    {
        const Step step = stack.back();
        stack.pop_back();
        if (step.node < 0 || size_t(step.node) >= model.nodes.size())
            return R::Error("a scene names node " + std::to_string(step.node) + " of " +
                            std::to_string(model.nodes.size()));
        // A path longer than the node list runs in a circle.
        if (step.depth > model.nodes.size())
            return R::Error("the nodes are their own ancestors");
        if (++visits > kLargestNodeWalk)
            return R::Error("the node tree places more meshes than can be read");
        const tinygltf::Node& node = model.nodes[size_t(step.node)];
        const glm::mat4 transform = step.parent * NodeTransform(node);
        if (node.mesh >= 0)
        {
            if (size_t(node.mesh) >= model.meshes.size())
                return R::Error("a node names mesh " + std::to_string(node.mesh) + " of " +
                                std::to_string(model.meshes.size()));
            out.push_back({size_t(node.mesh), transform});
        }
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            stack.push_back({*child, transform, step.depth + 1});
    }
    return out;
}

// The layer (image) of the primitive's base colour texture, MeshImport::kNoMaterial without.
uint8_t MaterialLayer(const tinygltf::Model& model, const tinygltf::Primitive& primitive)
{
    if (primitive.material < 0 || size_t(primitive.material) >= model.materials.size())
        return MeshImport::kNoMaterial;
    const int texture =
        model.materials[size_t(primitive.material)].pbrMetallicRoughness.baseColorTexture.index;
    if (texture < 0 || size_t(texture) >= model.textures.size())
        return MeshImport::kNoMaterial;
    return MeshImport::MaterialTag(model.textures[size_t(texture)].source);
}

bool IsTriangleList(const tinygltf::Primitive& primitive)
{
    return primitive.mode == TINYGLTF_MODE_TRIANGLES || primitive.mode == -1;
}

// A decoded image as a raster of its channels (8 or 16 bits each).
Raster ImageRaster(const tinygltf::Image& image)
{
    static const Raster::DataType types8[] = {Raster::R8, Raster::RG8, Raster::RGB8, Raster::RGBA8};
    static const Raster::DataType types16[] = {Raster::R16, Raster::RG16, Raster::RGB16,
                                               Raster::RGBA16};
    if (image.component < 1 || image.component > 4 || (image.bits != 8 && image.bits != 16) ||
        image.width <= 0 || image.height <= 0)
        return {};
    const size_t row = size_t(image.width) * size_t(image.component) * size_t(image.bits / 8);
    if (image.image.size() < row * size_t(image.height))
        return {};
    const Raster::DataType type =
        image.bits == 8 ? types8[image.component - 1] : types16[image.component - 1];
    Raster out = Raster::ConstructEmpty(type, glm::ivec3(image.width, image.height, 1));
    if (!out.Valid())
        return {};
    for (int y = 0; y < image.height; ++y)
        std::memcpy(out.GetScanLinePtr(y, 0, true), image.image.data() + size_t(y) * row, row);
    return out;
}
} // namespace

Ve::Status SurfaceMesh::ImportGLB(const std::filesystem::path& file, ProjectIO::DBAccessor& db)
{
    m_vertexCount = 0;
    m_indexCount = 0;
    const std::string fileName = file.filename().string();
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    GltfImages::Decoder images(loader, model);
    std::string error, warning;
    if (!loader.LoadBinaryFromFile(&model, &error, &warning, file.string()))
    {
        Print(LogLevel::Error, "Failed reading GLB file: %s ; %s", m_name.c_str(), error.c_str());
        return MeshImport::Failed(fileName, error.empty() ? "it cannot be read" : error);
    }
    if (!warning.empty())
        Print(LogLevel::Info, "Warn: %s", warning.c_str());
    for (const GltfImages::Refusal& refused : images.Refused())
        Print(LogLevel::Warning, "%s: image %d is left out: %s", fileName.c_str(), refused.image,
              refused.reason.c_str());

    auto placed = PlacedMeshes(model);
    if (!placed)
        return MeshImport::Failed(fileName, placed.Reason());

    // Counting pass: every triangle list of every placed mesh.
    uint64_t vertices = 0, indices = 0;
    bool everyVertexColored = true, anyTexcoords = false;
    for (const PlacedMesh& p : placed.Value())
        for (const tinygltf::Primitive& primitive : model.meshes[p.mesh].primitives)
        {
            if (!IsTriangleList(primitive))
                continue;
            const auto position = primitive.attributes.find("POSITION");
            if (position == primitive.attributes.end())
                return MeshImport::Failed(fileName, "a primitive has no positions");
            if (primitive.indices < 0)
                return MeshImport::Failed(fileName, "a primitive has no indices");
            vertices += size_t(position->second) < model.accessors.size()
                            ? model.accessors[size_t(position->second)].count
                            : 0;
            indices += size_t(primitive.indices) < model.accessors.size()
                           ? model.accessors[size_t(primitive.indices)].count
                           : 0;
            everyVertexColored = everyVertexColored && primitive.attributes.count("COLOR_0");
            anyTexcoords = anyTexcoords || primitive.attributes.count("TEXCOORD_0");
        }
    if (vertices == 0 || indices == 0)
        return MeshImport::Failed(fileName, "it holds no triangles");
    if (vertices > uint64_t(INT32_MAX) || indices > uint64_t(INT32_MAX))
        return MeshImport::Failed(fileName, "it holds more vertices than a mesh can");
    m_hasTexture = !model.textures.empty() && anyTexcoords;
    m_hasColors = everyVertexColored;

    std::vector<glm::vec3> xyz;
    std::vector<glm::vec2> uvs;
    std::vector<uint8_t> colors, tags;
    std::vector<uint32_t> triangles;
    xyz.reserve(size_t(vertices));
    triangles.reserve(size_t(indices));
    for (const PlacedMesh& p : placed.Value())
        for (const tinygltf::Primitive& primitive : model.meshes[p.mesh].primitives)
        {
            if (!IsTriangleList(primitive))
                continue;
            const auto positions =
                ElementsOf(model, primitive.attributes.at("POSITION"), "POSITION");
            if (!positions)
                return MeshImport::Failed(fileName, positions.Reason());
            const Elements& pos = positions.Value();
            if (pos.components != 3 || pos.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
                return MeshImport::Failed(fileName, "POSITION is not three floats");
            const auto list = ElementsOf(model, primitive.indices, "indices");
            if (!list)
                return MeshImport::Failed(fileName, list.Reason());
            const Elements& index = list.Value();
            if (index.components != 1 ||
                (index.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                 index.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                 index.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) ||
                index.count % 3 != 0)
                return MeshImport::Failed(fileName, "the indices are not whole triangles");

            const uint32_t first = uint32_t(xyz.size());
            for (size_t v = 0; v < pos.count; ++v)
                xyz.emplace_back(p.transform * glm::vec4(pos.Component(v, 0), pos.Component(v, 1),
                                                         pos.Component(v, 2), 1.0f));
            const auto optional = [&](const char* name) -> Ve::Result<Elements>
            {
                const auto found = primitive.attributes.find(name);
                if (found == primitive.attributes.end())
                    return Elements{};
                auto elements = ElementsOf(model, found->second, name);
                if (elements && elements.Value().count < pos.count)
                    return Ve::Result<Elements>::Error(std::string(name) +
                                                       " has fewer elements than POSITION");
                return elements;
            };
            if (m_hasTexture)
            {
                const auto texcoords = optional("TEXCOORD_0");
                if (!texcoords)
                    return MeshImport::Failed(fileName, texcoords.Reason());
                const Elements& uv = texcoords.Value();
                if (uv.data && uv.components != 2)
                    return MeshImport::Failed(fileName, "TEXCOORD_0 is not two numbers");
                for (size_t v = 0; v < pos.count; ++v)
                    uvs.push_back(uv.data ? glm::vec2(uv.Component(v, 0), 1.0f - uv.Component(v, 1))
                                          : glm::vec2(0.0f));
                tags.insert(tags.end(), pos.count, MaterialLayer(model, primitive));
            }
            if (m_hasColors)
            {
                const auto found = optional("COLOR_0");
                if (!found)
                    return MeshImport::Failed(fileName, found.Reason());
                const Elements& color = found.Value();
                if (color.components < 3)
                    return MeshImport::Failed(fileName, "COLOR_0 has fewer than three channels");
                for (size_t v = 0; v < pos.count; ++v)
                    for (int c = 0; c < 3; ++c)
                        colors.push_back(color.componentType ==
                                                 TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE
                                             ? color.data[v * color.stride + size_t(c)]
                                             : ColorByte(color.Component(v, c)));
            }

            // A mirroring transform turns the faces inside out unless their corners swap.
            const bool mirrored = glm::determinant(glm::mat3(p.transform)) < 0.0f;
            for (size_t i = 0; i < index.count; i += 3)
            {
                uint32_t corner[3] = {index.Index(i), index.Index(i + 1), index.Index(i + 2)};
                for (uint32_t c : corner)
                    if (c >= pos.count)
                        return MeshImport::Failed(
                            fileName, "index " + std::to_string(c) + " passes the primitive's " +
                                          std::to_string(pos.count) + " vertices");
                if (mirrored)
                    std::swap(corner[1], corner[2]);
                for (uint32_t c : corner)
                    triangles.push_back(first + c);
            }
        }

    SetImportedIndices(std::move(triangles), xyz.size());
    // Its reasons name the mesh, which is named after the file.
    if (Ve::Status saved = SaveToDB(db, xyz, colors, uvs, tags); !saved)
        return saved;
    FreeCpuCopy();
    FreeIndices();

    if (!m_hasTexture)
        return Ve::Status::Ok();
    std::vector<Raster> layers;
    for (const tinygltf::Image& image : model.images)
        layers.push_back(ImageRaster(image));
    return SaveMaterialImages(layers, db);
}
