#pragma once
// Header-only, for tests and benchmarks that link tinygltf.
// A small avatar as the avatar service delivers one: a quad head mesh "Wolf3D_Head" with
// morph targets, under one root node, written as binary glTF by tinygltf's writer.
#include <cstring>
#include <sstream>
#include <string>
#include <tiny_gltf.h>
#include <vector>

namespace AvatarTest
{
inline void AppendFloats(std::vector<unsigned char>& data, const std::vector<float>& values)
{
    const size_t at = data.size();
    data.resize(at + values.size() * sizeof(float));
    std::memcpy(data.data() + at, values.data(), values.size() * sizeof(float));
}

inline int AddView(tinygltf::Model& model, size_t offset, size_t length, int target)
{
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = length;
    view.target = target;
    model.bufferViews.push_back(view);
    return int(model.bufferViews.size() - 1);
}

inline int AddAccessor(tinygltf::Model& model, int view, size_t count, int type, int componentType)
{
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.count = count;
    accessor.type = type;
    accessor.componentType = componentType;
    model.accessors.push_back(accessor);
    return int(model.accessors.size() - 1);
}

// The head quad spans x, y in [-0.1, 0.1] at z = 0; morph target 0 moves the lower edge down
// by 0.1 (the mouth), target 6 (the one the blink and the inactive look bind) moves the upper
// edge down by 0.1 (the eyes), the others are zero.
inline tinygltf::Model HeadModel(int targets = 7)
{
    tinygltf::Model model;
    model.asset.version = "2.0";
    tinygltf::Buffer buffer;
    AppendFloats(buffer.data, {-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, 0.1f, 0.1f, 0, -0.1f, 0.1f, 0});
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    buffer.data.insert(buffer.data.end(), reinterpret_cast<const unsigned char*>(indices),
                       reinterpret_cast<const unsigned char*>(indices) + sizeof(indices));
    const size_t targetsAt = buffer.data.size();
    for (int t = 0; t < targets; ++t)
    {
        const float lower = t == 0 ? -0.1f : 0.0f;
        const float upper = t == 6 ? -0.1f : 0.0f;
        AppendFloats(buffer.data, {0, lower, 0, 0, lower, 0, 0, upper, 0, 0, upper, 0});
    }
    model.buffers.push_back(buffer);
    const int positions = AddView(model, 0, 48, TINYGLTF_TARGET_ARRAY_BUFFER);
    const int indexView = AddView(model, 48, 12, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.attributes["POSITION"] =
        AddAccessor(model, positions, 4, TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT);
    model.accessors.back().minValues = {-0.1, -0.1, 0};
    model.accessors.back().maxValues = {0.1, 0.1, 0};
    primitive.indices = AddAccessor(model, indexView, 6, TINYGLTF_TYPE_SCALAR,
                                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    for (int t = 0; t < targets; ++t)
    {
        const int view =
            AddView(model, targetsAt + size_t(t) * 48, 48, TINYGLTF_TARGET_ARRAY_BUFFER);
        primitive.targets.push_back({{"POSITION", AddAccessor(model, view, 4, TINYGLTF_TYPE_VEC3,
                                                              TINYGLTF_COMPONENT_TYPE_FLOAT)}});
    }
    tinygltf::Mesh mesh;
    mesh.name = "Wolf3D_Head";
    mesh.primitives.push_back(primitive);
    model.meshes.push_back(mesh);
    tinygltf::Node node;
    node.name = "Head";
    node.mesh = 0;
    model.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes = {0};
    model.scenes.push_back(scene);
    model.defaultScene = 0;
    return model;
}

inline std::string WriteGlb(const tinygltf::Model& model)
{
    tinygltf::TinyGLTF writer;
    std::ostringstream out;
    writer.WriteGltfSceneToStream(&model, out, false, true);
    return out.str();
}
} // namespace AvatarTest
