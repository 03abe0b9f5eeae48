#include "foundation/voxels/readers/dvid/DVIDGrabber.h"

#include "foundation/voxels/readers/dvid/DVIDImageSource.h"
#include "projects/transformation/ITransformation.h"
#include "projects/transformation/ProjectPlacement.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/Mesh.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/Texture.h"
#include "taskmanager/TaskManager.h"

#include <cstring>
#include <glm/mat4x4.hpp>

namespace
{
void SetMatrix(const Qe::Shader& program, const char* name, const glm::mat4& m)
{
    const int location = program.GetUniform(name).location;
    if (location >= 0)
    {
        OpenGL::Get().UniformMatrix4fv(location, 1, GL_FALSE, &m[0][0]);
    }
}

glm::vec3 Vec(const float v[3])
{
    return glm::vec3(v[0], v[1], v[2]);
}

// Rows of `width` bytes: any width uploads with an unpack alignment of 1.
void UploadImage(int width, int height, const uint8_t* pixels)
{
    auto& gl = OpenGL::Get();
    GLint alignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}
} // namespace

std::shared_ptr<DVIDGrabber> DVIDGrabber::Create()
{
    std::shared_ptr<DVIDGrabber> grabber(new DVIDGrabber());
    grabber->m_self = grabber;
    return grabber;
}

DVIDGrabber::DVIDGrabber()
    : m_mesh(std::make_unique<Mesh>()), m_texture(Qe::Texture::Create()),
      m_pool(std::make_unique<TaskManager>())
{
    m_pool->Start(1);
    m_program =
        ShaderCache::Instance().GetProgram("DvidSlice.fs", "DvidSlice.vs", "GeometryPlane.gs");
    auto& gl = OpenGL::Get();
    m_texture->Bind(0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const uint8_t black[16] = {};
    UploadImage(4, 4, black);
    m_texture->Unbind();
}

DVIDGrabber::~DVIDGrabber()
{
    // A fetch under way gives up at once instead of waiting for a slow server.
    if (m_imageSource)
    {
        m_imageSource->CancelAll();
    }
    m_pool->Stop();
}

void DVIDGrabber::LoadSettings(ProjectIO::DBAccessor store)
{
    m_store = std::move(store);
    std::string values[3];
    const char* names[3] = {"dvid_server", "dvid_uuid", "dvid_datatypename"};
    for (int i = 0; i < 3; ++i)
    {
        std::string key;
        if (m_store.FormKey(names[i], key))
        {
            values[i] = m_store.GetValue<std::string>(key, "");
        }
    }
    if (values[0].empty() && values[1].empty() && values[2].empty())
    {
        return;
    }
    DVIDConfig config;
    config.serverAddress = values[0];
    config.uuid = values[1];
    config.dataInstance = values[2];
    m_configured = true;
    if (m_imageSource)
    {
        m_imageSource->CancelAll();
    }
    m_imageSource = std::make_shared<DVIDImageSource>(std::move(config));
}

void DVIDGrabber::RequestSlice(const SliceDescriptor& descriptor)
{
    if (descriptor.width <= 0 || descriptor.height <= 0 || !m_imageSource)
    {
        return;
    }
    // Only the newest request matters; a fetch already running finishes.
    m_pool->ClearQueue();
    // The work holds the grabber weakly: a grabber let go by its project goes at once,
    // on the thread that lets it go, and its pending work with it.
    m_pool->AddTask(TaskManager::Task(
        [self = m_self, source = m_imageSource,
         descriptor](TaskManager::Task::Completion& completion)
        {
            const int w = descriptor.width;
            const int h = descriptor.height;
            const size_t bytes = (size_t(w) * size_t(h) + 3) & ~size_t(3);
            std::shared_ptr<uint8_t[]> image(new uint8_t[bytes]());
            const glm::ivec3 center(int(descriptor.center[0]), int(descriptor.center[1]),
                                    int(descriptor.center[2]));
            source->RetrieveArbitraryImage(w, h, center, glm::dvec3(Vec(descriptor.columnAxis)),
                                           glm::dvec3(Vec(descriptor.rowAxis)), image.get(), 0,
                                           false);
            completion = [self, descriptor, image]
            {
                if (auto grabber = self.lock())
                {
                    grabber->Show(descriptor, image);
                }
            };
        }));
}

void DVIDGrabber::SetSliceDepth(int steps)
{
    SliceDescriptor moved = m_descriptor;
    for (int i = 0; i < 3; ++i)
    {
        moved.center[i] += float(steps) * moved.normal[i];
    }
    RequestSlice(moved);
}

void DVIDGrabber::Update(float /*seconds*/)
{
    m_pool->RunMainThreadTasks();
}

void DVIDGrabber::Show(const SliceDescriptor& descriptor, const std::shared_ptr<uint8_t[]>& image)
{
    m_descriptor = descriptor;
    const float w = float(descriptor.width);
    const float h = float(descriptor.height);
    const glm::vec3 c = Vec(descriptor.center);
    const glm::vec3 u = Vec(descriptor.columnAxis);
    const glm::vec3 v = Vec(descriptor.rowAxis);
    const glm::vec3 corners[3] = {c - (w / 2) * u - (h / 2) * v, c + (w / 2) * u - (h / 2) * v,
                                  c - (w / 2) * u + (h / 2) * v};
    m_mesh = std::make_unique<Mesh>();
    m_mesh->m_vertexStride = 12;
    m_mesh->m_positionOffset = 0;
    m_mesh->m_verticesCount = 3;
    m_mesh->m_rawVertices = std::make_unique<uint8_t[]>(sizeof(corners));
    std::memcpy(m_mesh->m_rawVertices.get(), corners, sizeof(corners));
    m_mesh->m_indicesCount = 3;
    m_mesh->m_rawShortIndices = std::make_unique<uint16_t[]>(3);
    for (uint16_t i = 0; i < 3; ++i)
    {
        m_mesh->m_rawShortIndices[i] = i;
    }
    m_mesh->PushToVideoMemory(true, false);

    m_texture->Bind(0);
    UploadImage(descriptor.width, descriptor.height, image.get());
    m_texture->Unbind();
}

void DVIDGrabber::Draw(Qe::Camera* camera, ProjectPlacement* project)
{
    if (!m_enabled)
    {
        return;
    }
    auto& gl = OpenGL::Get();
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    if (camera == nullptr || m_program == nullptr || !m_program->IsValid())
    {
        return;
    }
    glm::mat4 model(1.0f);
    if (project != nullptr && project->GetTransformation() != nullptr)
    {
        model = project->GetTransformation()->GetUnscaledTransform();
    }
    m_program->Use();
    SetMatrix(*m_program, "u_WV", camera->GetViewProjectionMatrix() * model);
    SetMatrix(*m_program, "u_P", camera->GetProjectionMatrix());
    if (const int location = m_program->GetUniform("u_texture").location; location >= 0)
    {
        gl.Uniform1i(location, 0);
    }
    if (const int location = m_program->GetUniform("u_textureTransform").location; location >= 0)
    {
        const int w = m_descriptor.width;
        const int h = m_descriptor.height;
        gl.Uniform4f(location, float(w), float(h), float(w / 2), float(h / 2));
    }
    m_texture->Bind(0);
    if (m_mesh->m_indicesCount > 0)
    {
        m_mesh->Draw(m_program);
    }
    m_texture->Unbind();
}

glm::vec3 DVIDGrabber::GetSliceNormal() const
{
    return Vec(m_descriptor.normal);
}
