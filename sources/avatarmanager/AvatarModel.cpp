#include "avatarmanager/AvatarModel.h"

#include "avatarmanager/detail/GltfIndex.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Ve::Status;

constexpr int kLargestImageSide = 8192;
constexpr uint64_t kLargestCount = uint64_t(1) << 31;

std::string Named(const char* what, size_t index)
{
    return std::string(what) + " " + std::to_string(index);
}

int ComponentSize(int type)
{
    switch (type)
    {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

int ComponentCount(int type)
{
    switch (type)
    {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
        return 4;
    default:
        return 0; // matrices are no vertex attribute
    }
}

bool IsIndexType(int type)
{
    return type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
           type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
           type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
}

using Avatar::Detail::ReadIndex;

bool ValidIndex(int index, size_t size)
{
    return index >= 0 && size_t(index) < size;
}

// Whether [offset, offset + length) lies inside size bytes.
bool Inside(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

bool Finite(const std::vector<double>& values)
{
    for (const double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

Status CheckViews(const tinygltf::Model& model)
{
    for (size_t i = 0; i < model.buffers.size(); ++i)
        if (!model.buffers[i].uri.empty() && model.buffers[i].uri.rfind("data:", 0) != 0)
            return Status::Error(Named("buffer", i) + " names an outside file");
    for (size_t i = 0; i < model.bufferViews.size(); ++i)
    {
        const tinygltf::BufferView& view = model.bufferViews[i];
        if (!ValidIndex(view.buffer, model.buffers.size()))
            return Status::Error(Named("buffer view", i) + " names no buffer");
        if (!Inside(view.byteOffset, view.byteLength,
                    model.buffers[size_t(view.buffer)].data.size()))
            return Status::Error(Named("buffer view", i) + " passes the end of its buffer");
        if (view.byteStride != 0 &&
            (view.byteStride < 4 || view.byteStride > 252 || view.byteStride % 4))
            return Status::Error(Named("buffer view", i) + " has the stride " +
                                 std::to_string(view.byteStride));
        if (view.target != 0 && view.target != TINYGLTF_TARGET_ARRAY_BUFFER &&
            view.target != TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER)
            return Status::Error(Named("buffer view", i) + " has the target " +
                                 std::to_string(view.target));
    }
    return Status::Ok();
}

Status CheckSparse(const tinygltf::Model& model, size_t i, const tinygltf::Accessor& accessor,
                   uint64_t element)
{
    const auto& sparse = accessor.sparse;
    const std::string name = Named("accessor", i);
    if (sparse.count < 1 || uint64_t(sparse.count) > accessor.count)
        return Status::Error(name + " has " + std::to_string(sparse.count) + " sparse entries");
    if (!ValidIndex(sparse.indices.bufferView, model.bufferViews.size()) ||
        !ValidIndex(sparse.values.bufferView, model.bufferViews.size()))
        return Status::Error(name + "'s sparse entries name no buffer view");
    const int indexSize = ComponentSize(sparse.indices.componentType);
    if (!IsIndexType(sparse.indices.componentType))
        return Status::Error(name + "'s sparse indices are not unsigned integers");
    const tinygltf::BufferView& indexView = model.bufferViews[size_t(sparse.indices.bufferView)];
    const tinygltf::BufferView& valueView = model.bufferViews[size_t(sparse.values.bufferView)];
    const uint64_t count = uint64_t(sparse.count);
    if (sparse.indices.byteOffset < 0 || !Inside(uint64_t(sparse.indices.byteOffset),
                                                 count * uint64_t(indexSize), indexView.byteLength))
        return Status::Error(name + "'s sparse indices pass the end of their view");
    if (sparse.values.byteOffset < 0 ||
        !Inside(uint64_t(sparse.values.byteOffset), count * element, valueView.byteLength))
        return Status::Error(name + "'s sparse values pass the end of their view");
    // The dense copy the values are written into: the accessor's own view, or count
    // elements of 12 bytes when it has none.
    uint64_t denseBytes = 0;
    if (accessor.bufferView >= 0)
        denseBytes = model.bufferViews[size_t(accessor.bufferView)].byteLength;
    else if (element <= 12)
        denseBytes = uint64_t(accessor.count) * 12;
    else
        return Status::Error(name + " is sparse without a view and wider than 12 bytes");
    const uint8_t* indices = model.buffers[size_t(indexView.buffer)].data.data() +
                             indexView.byteOffset + sparse.indices.byteOffset;
    for (uint64_t j = 0; j < count; ++j)
    {
        const uint64_t index =
            ReadIndex(indices + j * uint64_t(indexSize), sparse.indices.componentType);
        if (index >= accessor.count || (index + 1) * element > denseBytes)
            return Status::Error(name + "'s sparse index " + std::to_string(index) +
                                 " lies past the accessor");
    }
    return Status::Ok();
}

Status CheckAccessors(const tinygltf::Model& model)
{
    for (size_t i = 0; i < model.accessors.size(); ++i)
    {
        const tinygltf::Accessor& accessor = model.accessors[i];
        const std::string name = Named("accessor", i);
        const int size = ComponentSize(accessor.componentType);
        const int components = ComponentCount(accessor.type);
        if (size == 0 || components == 0)
            return Status::Error(name + " has a component or element type no avatar uses");
        if (uint64_t(accessor.count) > kLargestCount)
            return Status::Error(name + " has too many elements");
        const uint64_t element = uint64_t(size) * uint64_t(components);
        if (accessor.bufferView >= 0)
        {
            if (!ValidIndex(accessor.bufferView, model.bufferViews.size()))
                return Status::Error(name + " names no buffer view");
            const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
            const uint64_t stride = view.byteStride ? uint64_t(view.byteStride) : element;
            if (view.byteStride && stride < element)
                return Status::Error(name + " is wider than its view's stride");
            const uint64_t span = accessor.count ? stride * (accessor.count - 1) + element : 0;
            if (!Inside(accessor.byteOffset, span, view.byteLength))
                return Status::Error(name + " passes the end of its buffer view");
            if (accessor.byteOffset % size_t(size))
                return Status::Error(name + " is not aligned to its components");
        }
        else if (!accessor.sparse.isSparse)
            return Status::Error(name + " has neither a buffer view nor sparse values");
        if (accessor.sparse.isSparse)
        {
            const Status sparse = CheckSparse(model, i, accessor, element);
            if (!sparse.IsOk())
                return sparse;
        }
    }
    return Status::Ok();
}

// The largest index value of an index accessor (checked to lie in its view already).
uint64_t LargestIndex(const tinygltf::Model& model, const tinygltf::Accessor& accessor)
{
    const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
    const int size = ComponentSize(accessor.componentType);
    const uint64_t stride = view.byteStride ? uint64_t(view.byteStride) : uint64_t(size);
    const uint8_t* data =
        model.buffers[size_t(view.buffer)].data.data() + view.byteOffset + accessor.byteOffset;
    uint64_t largest = 0;
    for (uint64_t k = 0; k < accessor.count; ++k)
        largest = std::max<uint64_t>(largest, ReadIndex(data + k * stride, accessor.componentType));
    return largest;
}

Status CheckMeshes(const tinygltf::Model& model)
{
    const int highest = Avatar::HighestExpressionTarget(model);
    for (size_t m = 0; m < model.meshes.size(); ++m)
    {
        const tinygltf::Mesh& mesh = model.meshes[m];
        const std::string name = Named("mesh", m);
        for (const tinygltf::Primitive& primitive : mesh.primitives)
        {
            if (primitive.mode < -1 || primitive.mode > TINYGLTF_MODE_TRIANGLE_FAN)
                return Status::Error(name + " has the primitive mode " +
                                     std::to_string(primitive.mode));
            if (primitive.material != -1 && !ValidIndex(primitive.material, model.materials.size()))
                return Status::Error(name + " names no material");
            uint64_t vertices = UINT64_MAX;
            for (const auto& [attribute, index] : primitive.attributes)
            {
                if (!ValidIndex(index, model.accessors.size()))
                    return Status::Error(name + "'s attribute " + attribute + " names no accessor");
                vertices = std::min<uint64_t>(vertices, model.accessors[size_t(index)].count);
            }
            for (size_t t = 0; t < primitive.targets.size(); ++t)
                for (const auto& [attribute, index] : primitive.targets[t])
                {
                    if (!ValidIndex(index, model.accessors.size()))
                        return Status::Error(name + "'s morph target " + std::to_string(t) +
                                             " names no accessor");
                    const tinygltf::Accessor& target = model.accessors[size_t(index)];
                    if (target.count < vertices && vertices != UINT64_MAX)
                        return Status::Error(name + "'s morph target " + std::to_string(t) +
                                             " has fewer values than vertices");
                    if (attribute == "POSITION" &&
                        (target.type != TINYGLTF_TYPE_VEC3 ||
                         target.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT))
                        return Status::Error(name + "'s morph target " + std::to_string(t) +
                                             " is not made of float positions");
                }
            if (primitive.indices >= 0)
            {
                if (!ValidIndex(primitive.indices, model.accessors.size()))
                    return Status::Error(name + "'s indices name no accessor");
                const tinygltf::Accessor& indices = model.accessors[size_t(primitive.indices)];
                if (indices.type != TINYGLTF_TYPE_SCALAR || !IsIndexType(indices.componentType) ||
                    indices.bufferView < 0 || indices.sparse.isSparse)
                    return Status::Error(name +
                                         "'s indices are not a plain list of unsigned integers");
                if (indices.count &&
                    (vertices == UINT64_MAX || LargestIndex(model, indices) >= vertices))
                    return Status::Error(name + " has an index past its vertices");
            }
        }
        // The expressions bind morph targets of the head by index.
        if (mesh.name == "Wolf3D_Head" && !mesh.primitives.empty() &&
            !mesh.primitives[0].targets.empty() &&
            mesh.primitives[0].targets.size() <= size_t(highest))
            return Status::Error(
                name + " has " + std::to_string(mesh.primitives[0].targets.size()) +
                " morph targets; the expressions use index " + std::to_string(highest));
    }
    return Status::Ok();
}

Status CheckNodes(const tinygltf::Model& model)
{
    std::vector<int> parents(model.nodes.size(), -1);
    for (size_t n = 0; n < model.nodes.size(); ++n)
    {
        const tinygltf::Node& node = model.nodes[n];
        const std::string name = Named("node", n);
        if (node.mesh != -1 && !ValidIndex(node.mesh, model.meshes.size()))
            return Status::Error(name + " names no mesh");
        if ((!node.matrix.empty() && node.matrix.size() != 16) ||
            (!node.rotation.empty() && node.rotation.size() != 4) ||
            (!node.translation.empty() && node.translation.size() != 3) ||
            (!node.scale.empty() && node.scale.size() != 3))
            return Status::Error(name + " has a transform of the wrong size");
        if (!Finite(node.matrix) || !Finite(node.rotation) || !Finite(node.translation) ||
            !Finite(node.scale))
            return Status::Error(name + " has a transform that is not finite");
        for (const int child : node.children)
        {
            if (!ValidIndex(child, model.nodes.size()))
                return Status::Error(name + " names a child that does not exist");
            if (parents[size_t(child)] != -1 || size_t(child) == n)
                return Status::Error(Named("node", size_t(child)) + " has more than one parent");
            parents[size_t(child)] = int(n);
        }
    }
    // With one parent each, a cycle is a walk up that never reaches a root.
    for (size_t n = 0; n < model.nodes.size(); ++n)
    {
        size_t steps = 0;
        for (int up = int(n); up != -1; up = parents[size_t(up)])
            if (++steps > model.nodes.size())
                return Status::Error(Named("node", n) + " lies on a cycle of nodes");
    }
    if (model.scenes.empty())
        return Status::Error("the model has no scene");
    if (model.defaultScene != -1 && !ValidIndex(model.defaultScene, model.scenes.size()))
        return Status::Error("the default scene does not exist");
    for (size_t s = 0; s < model.scenes.size(); ++s)
        for (const int root : model.scenes[s].nodes)
            if (!ValidIndex(root, model.nodes.size()) || parents[size_t(root)] != -1)
                return Status::Error(Named("scene", s) + " names a node that is no root");
    return Status::Ok();
}

Status CheckMaterials(const tinygltf::Model& model)
{
    for (size_t t = 0; t < model.textures.size(); ++t)
        if (model.textures[t].source != -1 &&
            !ValidIndex(model.textures[t].source, model.images.size()))
            return Status::Error(Named("texture", t) + " names no image");
    for (size_t m = 0; m < model.materials.size(); ++m)
    {
        const tinygltf::Material& material = model.materials[m];
        const int base = material.pbrMetallicRoughness.baseColorTexture.index;
        const int normal = material.normalTexture.index;
        if ((base != -1 && !ValidIndex(base, model.textures.size())) ||
            (normal != -1 && !ValidIndex(normal, model.textures.size())))
            return Status::Error(Named("material", m) + " names no texture");
    }
    for (size_t i = 0; i < model.images.size(); ++i)
    {
        const tinygltf::Image& image = model.images[i];
        if (image.image.empty())
            continue; // not decoded: drawn without that texture
        const uint64_t bytes = uint64_t(image.bits == 16 ? 2 : 1);
        if (image.width <= 0 || image.height <= 0 || image.component < 1 || image.component > 4 ||
            (image.bits != 8 && image.bits != 16) ||
            uint64_t(image.width) * uint64_t(image.height) * uint64_t(image.component) * bytes !=
                image.image.size())
            return Status::Error(Named("image", i) + " does not hold its stated pixels");
    }
    return Status::Ok();
}

// The side lengths a PNG or JPEG header states, 0 when it states none.
std::pair<uint32_t, uint32_t> StatedSize(const uint8_t* bytes, size_t size)
{
    if (size >= 24 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
        return {uint32_t(bytes[16]) << 24 | uint32_t(bytes[17]) << 16 | uint32_t(bytes[18]) << 8 |
                    bytes[19],
                uint32_t(bytes[20]) << 24 | uint32_t(bytes[21]) << 16 | uint32_t(bytes[22]) << 8 |
                    bytes[23]};
    if (size >= 4 && bytes[0] == 0xff && bytes[1] == 0xd8)
    {
        size_t p = 2;
        while (p + 9 <= size && bytes[p] == 0xff)
        {
            const uint8_t marker = bytes[p + 1];
            const size_t length = size_t(bytes[p + 2]) << 8 | bytes[p + 3];
            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                marker != 0xcc)
                return {uint32_t(bytes[p + 7]) << 8 | bytes[p + 8],
                        uint32_t(bytes[p + 5]) << 8 | bytes[p + 6]};
            p += 2 + length;
        }
    }
    return {0, 0};
}

struct LoadContext
{
    tinygltf::Model* model = nullptr;
    std::string refusal;
};

bool DecodeImage(tinygltf::Image* image, int index, std::string* error, std::string* warning,
                 int width, int height, const unsigned char* bytes, int size, void* user)
{
    auto& context = *static_cast<LoadContext*>(user);
    const tinygltf::Model& model = *context.model;
    // tinygltf hands over the bytes of the image's view without checking that the view
    // fits its buffer.
    if (image->bufferView >= 0)
    {
        if (!ValidIndex(image->bufferView, model.bufferViews.size()))
            return context.refusal = Named("image", size_t(index)) + " names no buffer view", false;
        const tinygltf::BufferView& view = model.bufferViews[size_t(image->bufferView)];
        if (!ValidIndex(view.buffer, model.buffers.size()) ||
            !Inside(view.byteOffset, view.byteLength,
                    model.buffers[size_t(view.buffer)].data.size()))
            return context.refusal = Named("image", size_t(index)) + "'s view passes its buffer",
                   false;
    }
    const size_t length = size > 0 ? size_t(size) : 0;
    const auto [w, h] = StatedSize(bytes, length);
    if (w == 0 || h == 0 || w > uint32_t(kLargestImageSide) || h > uint32_t(kLargestImageSide))
        return context.refusal = Named("image", size_t(index)) +
                                 " is no PNG or JPEG of at most 8192 pixels a side",
               false;
    return tinygltf::LoadImageData(image, index, error, warning, width, height, bytes, size,
                                   nullptr);
}

bool NoFile(const std::string&, void*)
{
    return false;
}
std::string SameName(const std::string& name, void*)
{
    return name;
}
bool NoRead(std::vector<unsigned char>*, std::string* error, const std::string& name, void*)
{
    if (error)
        *error += "outside file refused: " + name;
    return false;
}
bool NoWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*)
{
    return false;
}
} // namespace

namespace Avatar
{
int HighestExpressionTarget(const tinygltf::Model& model)
{
    const bool seven = !model.meshes.empty() && !model.meshes[0].primitives.empty() &&
                       model.meshes[0].primitives[0].targets.size() == 7;
    return seven ? 6 : 42;
}

Ve::Status LoadAvatarModel(const uint8_t* bytes, size_t size, tinygltf::Model& model)
{
    if (size > UINT32_MAX)
        return Ve::Status::Error("the avatar file is too large");
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&NoFile, &SameName, &NoRead, &NoWrite, nullptr});
    LoadContext context{&model, {}};
    loader.SetImageLoader(&DecodeImage, &context);
    std::string error;
    std::string warning;
    model = tinygltf::Model();
    const bool parsed = loader.LoadBinaryFromMemory(&model, &error, &warning, bytes,
                                                    static_cast<unsigned int>(size), "");
    if (!context.refusal.empty())
        return Ve::Status::Error(context.refusal);
    if (!parsed)
        return Ve::Status::Error(error.empty() ? "the avatar is no binary glTF" : error);
    return CheckAvatarModel(model);
}

Ve::Status CheckAvatarModel(const tinygltf::Model& model)
{
    for (const auto check :
         {&CheckViews, &CheckAccessors, &CheckMeshes, &CheckNodes, &CheckMaterials})
    {
        Ve::Status status = check(model);
        if (!status.IsOk())
            return status;
    }
    return Ve::Status::Ok();
}
} // namespace Avatar
