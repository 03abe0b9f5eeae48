// The GPU side of the avatars: buffers and textures of a checked model, the expression
// table, blinking, and the drawing of the node tree with the head's morph targets.
#include "avatarmanager/AvatarManager.h"

#include "avatarmanager/AvatarModel.h"
#include "avatarmanager/detail/GltfIndex.h"
#include "configsettings/ConfigManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qevr/RenderStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace
{
const char* const kAttributes[7][2] = {
    {"POSITION", "a_pos"},     {"NORMAL", "a_normal"},    {"TEXCOORD_0", "a_uv"},
    {"TARGET_0", "a_target0"}, {"TARGET_1", "a_target1"}, {"TARGET_2", "a_target2"},
    {"TARGET_3", "a_target3"},
};

struct Expression
{
    int targets2[4];
    int targetsOther[4];
    float weights[4];
    bool blink;
};

const Expression& ExpressionOf(Avatar::Emotion emotion)
{
    static const Expression table[6] = {
        {{0, 6, 0, 0}, {0, 2, 0, 0}, {2, 0, 0, 0}, true},
        {{0, 6, 1, 0}, {0, 2, 1, 0}, {2, 0, 0.45f, 0}, true},
        {{0, 6, 5, 2}, {0, 2, 30, 40}, {2, 0, 0.5f, 0.5f}, true},
        {{0, 5, 3, 4}, {0, 30, 41, 42}, {2, 0.75f, 0.5f, 0.5f}, false},
        {{0, 6, 1, 0}, {0, 2, 1, 0}, {2, 0, 0.45f, 0}, true},
        {{0, 6, 0, 0}, {0, 2, 0, 0}, {2, 1, 0, 0}, false},
    };
    const int code = int(emotion);
    return table[code >= 0 && code <= 5 ? code : 0];
}

int Components(int type)
{
    switch (type)
    {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    default:
        return 4;
    }
}

int ComponentBytes(int type)
{
    switch (type)
    {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    default:
        return 4;
    }
}

// Writes an accessor's sparse values into its dense copy (the model was checked: every
// index and value lies inside).
void Densify(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
             std::vector<uint8_t>& dense)
{
    const auto& sparse = accessor.sparse;
    const size_t element =
        size_t(Components(accessor.type)) * size_t(ComponentBytes(accessor.componentType));
    const tinygltf::BufferView& indexView = model.bufferViews[size_t(sparse.indices.bufferView)];
    const tinygltf::BufferView& valueView = model.bufferViews[size_t(sparse.values.bufferView)];
    const uint8_t* indices = model.buffers[size_t(indexView.buffer)].data.data() +
                             indexView.byteOffset + size_t(sparse.indices.byteOffset);
    const uint8_t* values = model.buffers[size_t(valueView.buffer)].data.data() +
                            valueView.byteOffset + size_t(sparse.values.byteOffset);
    const size_t indexBytes = size_t(ComponentBytes(sparse.indices.componentType));
    for (int j = 0; j < sparse.count; ++j)
    {
        const size_t index = Avatar::Detail::ReadIndex(indices + size_t(j) * indexBytes,
                                                       sparse.indices.componentType);
        std::memcpy(dense.data() + index * element, values + size_t(j) * element, element);
    }
}

void SetInt(int32_t program, const char* name, int value)
{
    auto& gl = OpenGL::Get();
    const GLint location = gl.GetUniformLocation(GLuint(program), name);
    if (location >= 0)
        gl.Uniform1i(location, value);
}

void SetMat4(int32_t program, const char* name, const glm::mat4& value)
{
    auto& gl = OpenGL::Get();
    const GLint location = gl.GetUniformLocation(GLuint(program), name);
    if (location >= 0)
        gl.UniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

void SetVec(int32_t program, const char* name, const float* value, int size)
{
    auto& gl = OpenGL::Get();
    const GLint location = gl.GetUniformLocation(GLuint(program), name);
    if (location < 0)
        return;
    if (size == 3)
        gl.Uniform3fv(location, 1, value);
    else
        gl.Uniform4fv(location, 1, value);
}

// The model under the participant's head transform: a half turn about the model's y axis
// and 0.648 down.
const glm::mat4 kBaseCorrection(glm::vec4(-1, 0, 0, 0), glm::vec4(0, 1, 0, 0),
                                glm::vec4(0, 0, -1, 0), glm::vec4(0, -0.648f, 0, 1));
} // namespace

void AvatarManager::InitProgram()
{
    m_shader = ShaderCache::Instance().GetProgram("Avatar.fs", "Avatar.vs");
    m_shader->Use();
    auto& gl = OpenGL::Get();
    for (const auto& [gltfName, attribute] : kAttributes)
        m_attributeLocations[gltfName] =
            m_shader->GetProgramId() >= 0
                ? gl.GetAttribLocation(GLuint(m_shader->GetProgramId()), attribute)
                : -1;
}

void AvatarManager::UploadModelBuffers(const std::string& key, tinygltf::Model& model)
{
    if (!model.meshes.empty() && !model.meshes[0].primitives.empty())
        model.asset.minVersion = model.meshes[0].primitives[0].targets.size() == 7 ? "2.0" : "1.8";
    auto& gl = OpenGL::Get();
    ReleaseGpu(key);
    std::map<int, uint32_t> buffers;
    for (size_t i = 0; i < model.bufferViews.size(); ++i)
    {
        const tinygltf::BufferView& view = model.bufferViews[i];
        const auto sparse = std::find_if(model.accessors.begin(), model.accessors.end(),
                                         [&](const tinygltf::Accessor& a)
                                         { return a.bufferView == int(i) && a.sparse.isSparse; });
        // A view without a declared target holds vertex data (or image bytes, never bound).
        const GLenum target = view.target == TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER
                                  ? GL_ELEMENT_ARRAY_BUFFER
                                  : GL_ARRAY_BUFFER;
        GLuint buffer = 0;
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(target, buffer);
        const uint8_t* bytes = model.buffers[size_t(view.buffer)].data.data() + view.byteOffset;
        if (sparse == model.accessors.end())
            gl.BufferData(target, GLsizeiptr(view.byteLength), bytes, GL_STATIC_DRAW);
        else
        {
            std::vector<uint8_t> copy(bytes, bytes + view.byteLength);
            Densify(model, *sparse, copy);
            gl.BufferData(target, GLsizeiptr(copy.size()), copy.data(), GL_STATIC_DRAW);
        }
        gl.BindBuffer(target, 0);
        buffers[int(i)] = buffer;
    }
    int next = int(model.bufferViews.size());
    for (tinygltf::Accessor& accessor : model.accessors)
    {
        if (!accessor.sparse.isSparse || accessor.bufferView >= 0)
            continue;
        accessor.bufferView = next;
        std::vector<uint8_t> dense(accessor.count * 12, 0);
        Densify(model, accessor, dense);
        GLuint buffer = 0;
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(dense.size()), dense.data(), GL_STATIC_DRAW);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        buffers[next++] = buffer;
    }
    m_modelBuffers[key] = std::move(buffers);
}

void AvatarManager::UploadTextures(const std::string& key, const tinygltf::Model& model)
{
    auto& gl = OpenGL::Get();
    std::vector<uint32_t> names(model.textures.size(), 0);
    if (!names.empty())
        gl.GenTextures(GLsizei(names.size()), names.data());
    gl.ActiveTexture(GL_TEXTURE10);
    for (size_t i = 0; i < model.textures.size(); ++i)
    {
        gl.BindTexture(GL_TEXTURE_2D, names[i]);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        const int source = model.textures[i].source;
        if (source < 0)
            continue;
        const tinygltf::Image& image = model.images[size_t(source)];
        if (image.image.empty())
            continue; // not decoded: the texture stays empty
        const GLenum format = image.component == 1   ? GL_RED
                              : image.component == 2 ? GL_RG
                              : image.component == 3 ? GL_RGB
                                                     : GL_RGBA;
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, format,
                      image.bits == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, image.image.data());
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    m_textures[key] = std::move(names);
}

void AvatarManager::ReleaseGpu(const std::string& key)
{
    auto& gl = OpenGL::Get();
    if (const auto found = m_modelBuffers.find(key); found != m_modelBuffers.end())
    {
        for (const auto& [view, buffer] : found->second)
            gl.DeleteBuffers(1, &buffer);
        m_modelBuffers.erase(found);
    }
    if (const auto found = m_textures.find(key); found != m_textures.end())
    {
        if (!found->second.empty())
            gl.DeleteTextures(GLsizei(found->second.size()), found->second.data());
        m_textures.erase(found);
    }
}

void AvatarManager::SetExpression(const tinygltf::Model& model, int slot, Avatar::Emotion emotion)
{
    const Expression& expression = ExpressionOf(emotion);
    const int* targets =
        model.asset.minVersion == "2.0" ? expression.targets2 : expression.targetsOther;
    std::copy(targets, targets + 4, m_morphTargets.begin());
    std::copy(expression.weights, expression.weights + 4, m_morphWeights.begin());
    if (!expression.blink)
        return;
    const auto timer = m_blinkTimers.find(slot);
    if (timer == m_blinkTimers.end())
    {
        m_blinkTimers[slot] = 5.0f + 10.0f * float(std::rand()) / 32767.0f;
        return;
    }
    m_morphWeights[1] = 1.0f - std::min(std::abs(1.0f - 5.0f * timer->second), 1.0f);
}

void AvatarManager::Draw(const Qe::Camera* camera, int slot, const glm::mat4& transform,
                         float mouthOpen, Avatar::Emotion emotion)
{
    m_drawSlot = slot;
    m_userTransform = transform;
    m_mouthOpen = std::isfinite(mouthOpen) ? std::clamp(2.0f * mouthOpen, 0.0f, 1.0f) : 0.0f;
    m_shader->Use();
    const int32_t program = m_shader->GetProgramId();
    if (camera)
    {
        SetMat4(program, "u_VP", camera->GetProjectionMatrix() * camera->GetViewProjectionMatrix());
        const glm::vec3 eye = camera->GetPosition();
        SetVec(program, "u_eyePosition", glm::value_ptr(eye), 3);
    }
    const std::string key = slot == -1 ? std::string("avatar") : GetSlotModelName(slot);
    const auto found = key.empty() ? m_models.end() : m_models.find(key);
    if (found == m_models.end())
        return;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(transform[c][r]))
                return; // a peer's head that is not finite is not drawn
    SetExpression(*found->second, slot, emotion);
    auto& gl = OpenGL::Get();
    gl.Disable(GL_FRAMEBUFFER_SRGB);
    DrawModel(key, *found->second);
    gl.Enable(GL_FRAMEBUFFER_SRGB);
}

void AvatarManager::DrawModel(const std::string& key, const tinygltf::Model& model)
{
    const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    m_blendMesh = -1;
    if (size_t(scene) >= model.scenes.size())
        return;
    for (const int root : model.scenes[size_t(scene)].nodes)
        DrawNode(key, model, root, m_userTransform * kBaseCorrection, 0);
    if (m_blendMesh >= 0)
    {
        auto& gl = OpenGL::Get();
        gl.Enable(GL_BLEND);
        gl.BlendEquation(GL_FUNC_ADD);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        DrawMesh(key, model, m_blendMesh, m_blendMeshTransform);
        gl.Disable(GL_BLEND);
    }
}

void AvatarManager::DrawNode(const std::string& key, const tinygltf::Model& model, int index,
                             const glm::mat4& parent, int depth)
{
    // The check refused cycles; the depth bound keeps a tree of any shape off the stack's end.
    if (index < 0 || size_t(index) >= model.nodes.size() || depth > 256)
        return;
    const tinygltf::Node& node = model.nodes[size_t(index)];
    glm::mat4 local(1.0f);
    if (node.matrix.size() == 16)
        local = glm::make_mat4(std::vector<float>(node.matrix.begin(), node.matrix.end()).data());
    else
    {
        if (node.translation.size() == 3)
            local = glm::translate(
                local, glm::vec3(node.translation[0], node.translation[1], node.translation[2]));
        if (node.rotation.size() == 4)
            local *= glm::mat4_cast(glm::quat(float(node.rotation[3]), float(node.rotation[0]),
                                              float(node.rotation[1]), float(node.rotation[2])));
        if (node.scale.size() == 3)
            local = glm::scale(local, glm::vec3(node.scale[0], node.scale[1], node.scale[2]));
    }
    const glm::mat4 world = parent * local;
    if (node.mesh >= 0)
    {
        const tinygltf::Mesh& mesh = model.meshes[size_t(node.mesh)];
        const int material = mesh.primitives.empty() ? -1 : mesh.primitives[0].material;
        if (material >= 0 && model.materials[size_t(material)].alphaMode == "BLEND")
        {
            m_blendMesh = node.mesh;
            m_blendMeshTransform = world;
        }
        else
            DrawMesh(key, model, node.mesh, world);
    }
    for (const int child : node.children)
        DrawNode(key, model, child, world, depth + 1);
}

void AvatarManager::DrawMesh(const std::string& key, const tinygltf::Model& model, int meshIndex,
                             const glm::mat4& world)
{
    const tinygltf::Mesh& mesh = model.meshes[size_t(meshIndex)];
    if (mesh.name == "Wolf3D_Hands" || mesh.primitives.empty())
        return;
    const tinygltf::Primitive& primitive = mesh.primitives[0];
    if (primitive.indices < 0)
        return;
    const bool head = mesh.name == "Wolf3D_Head" && !primitive.targets.empty();
    const std::map<int, uint32_t>& buffers = m_modelBuffers[key];
    auto& gl = OpenGL::Get();
    std::vector<GLuint> enabled;
    auto bind = [&](int accessorIndex, int location, bool densified)
    {
        const tinygltf::Accessor& accessor = model.accessors[size_t(accessorIndex)];
        const auto buffer = buffers.find(accessor.bufferView);
        if (location < 0 || buffer == buffers.end())
            return;
        const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer->second);
        const size_t offset = densified ? 0 : accessor.byteOffset;
        const GLsizei stride = densified ? 12 : GLsizei(view.byteStride);
        gl.VertexAttribPointer(GLuint(location), Components(accessor.type),
                               GLenum(accessor.componentType),
                               accessor.normalized ? GL_TRUE : GL_FALSE, stride,
                               reinterpret_cast<const void*>(offset));
        gl.EnableVertexAttribArray(GLuint(location));
        enabled.push_back(GLuint(location));
    };
    for (const auto& [name, accessor] : primitive.attributes)
        if (name == "POSITION" || name == "NORMAL" || name == "TEXCOORD_0")
            bind(accessor, m_attributeLocations[name], false);
    if (head)
        for (int k = 0; k < 4; ++k)
        {
            const int target = m_morphTargets[size_t(k)];
            if (target < 0 || size_t(target) >= primitive.targets.size())
                continue;
            const auto position = primitive.targets[size_t(target)].find("POSITION");
            if (position == primitive.targets[size_t(target)].end())
                continue;
            const tinygltf::Accessor& accessor = model.accessors[size_t(position->second)];
            // Sparse values were made dense at the upload; a sparse accessor over a view
            // starts at the view's copy with the values in place.
            const bool densified = accessor.sparse.isSparse && accessor.byteOffset == 0;
            bind(position->second, m_attributeLocations["TARGET_" + std::to_string(k)], densified);
        }
    const tinygltf::Accessor& indices = model.accessors[size_t(primitive.indices)];
    const auto indexBuffer = buffers.find(indices.bufferView);
    if (indexBuffer != buffers.end())
    {
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer->second);
        const int32_t program = m_shader->GetProgramId();
        SetMat4(program, "u_W", world);
        SetInt(program, "u_texture", 10);
        SetInt(program, "u_normalTexture", 11);
        float weights[4] = {0, 0, 0, 0};
        if (head)
        {
            weights[0] = std::abs(m_mouthOpen * m_morphWeights[0]);
            weights[1] = m_morphWeights[1];
            weights[2] = m_morphWeights[2];
            weights[3] = m_morphWeights[3];
        }
        SetVec(program, "u_t", weights, 4);
        const tinygltf::Material* material =
            primitive.material >= 0 ? &model.materials[size_t(primitive.material)] : nullptr;
        const std::vector<uint32_t>& textures = m_textures[key];
        const int normal = material ? material->normalTexture.index : -1;
        const int base = material ? material->pbrMetallicRoughness.baseColorTexture.index : -1;
        SetInt(program, "u_useNormalTexture", normal >= 0 ? 1 : 0);
        SetInt(program, "u_useTexture", base >= 0 ? 1 : 0);
        if (normal >= 0)
        {
            gl.ActiveTexture(GL_TEXTURE11);
            gl.BindTexture(GL_TEXTURE_2D, textures[size_t(normal)]);
        }
        gl.ActiveTexture(GL_TEXTURE10);
        gl.BindTexture(GL_TEXTURE_2D, base >= 0 ? textures[size_t(base)] : 0);
        const GLenum mode = primitive.mode < 0 ? GL_TRIANGLES : GLenum(primitive.mode);
        gl.DrawElements(mode, GLsizei(indices.count), GLenum(indices.componentType),
                        reinterpret_cast<const void*>(indices.byteOffset));
        gl.BindTexture(GL_TEXTURE_2D, 0);
        if (normal >= 0)
        {
            gl.ActiveTexture(GL_TEXTURE11);
            gl.BindTexture(GL_TEXTURE_2D, 0);
        }
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        Qe::RenderStatistics::Get().AddDrawCall();
        Qe::RenderStatistics::Get().AddTriangles(int32_t(indices.count / 3));
    }
    for (const GLuint location : enabled)
        gl.DisableVertexAttribArray(location);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void AvatarManager::DrawOnMenu(const glm::mat4& placement)
{
    Qe::Camera& camera = m_camera;
    camera.SetPerspective(60.0f, 1.0f);
    camera.UpdateProjectionMatrix();
    camera.SetProjectionMatrix(placement * camera.GetProjectionMatrix());
    glm::mat4 head = m_sceneCamera ? m_sceneCamera->GetViewMatrix() : glm::mat4(1.0f);
    head[3] = glm::vec4(camera.GetTarget(), 1.0f);
    const glm::mat4 view = camera.GetViewProjectionMatrix();
    const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
    Draw(&camera, -1, glm::inverse(view) * mirror * view * head, m_mouthOpenOnMenu,
         Avatar::Emotion(ConfigManager::GetIntVariable("avatarEmotion")));
}
