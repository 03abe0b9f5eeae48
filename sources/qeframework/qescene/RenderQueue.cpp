#include "qeframework/qescene/RenderQueue.h"

#include "configsettings/ConfigManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qetime/GetMilliseconds.h"

#include <cstdio>
#include <glm/gtc/type_ptr.hpp>

namespace
{
double Now()
{
    return double(GetMilliseconds()) * 0.001;
}

// The unit cube as 12 triangles, faces +X, -X, +Y, -Y, +Z, -Z.
constexpr float kCube[108] = {
    1,  -1, -1, 1, -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1, -1, -1, -1, -1, 1,  -1,
    -1, -1, -1, 1, -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,  -1, 1, -1, 1,  1,  -1, 1,  1,
    1,  1,  1,  1, -1, 1,  1,  -1, 1,  -1, -1, -1, -1, -1, -1, 1, 1,  -1, -1, 1,  -1, -1,
    -1, -1, 1,  1, -1, 1,  -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1, 1,  1,  1,  -1, 1,  -1,
    -1, 1,  -1, 1, -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1, -1, -1, 1,  -1};

glm::mat4 ViewProjection(const Qe::Camera& camera)
{
    // The camera names the world-to-camera matrix GetViewProjectionMatrix.
    return camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix();
}

glm::vec3 EyePosition(const Qe::Camera& camera)
{
    return glm::vec3(camera.GetViewMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}
} // namespace

RenderQueue::RenderQueue() : m_lastTime(Now()) {}

RenderQueue::~RenderQueue()
{
    auto& gl = OpenGL::Get();
    if (m_skyboxBuffer != 0 && gl.DeleteBuffers && gl.IsBuffer(m_skyboxBuffer))
        gl.DeleteBuffers(1, &m_skyboxBuffer);
}

RenderQueue& RenderQueue::Add(SceneNode* node)
{
    const glm::mat4 world = node->GetWorldMatrix();
    for (const RenderProxy& proxy : node->m_renderProxies)
    {
        m_proxies.push_back(proxy);
        RenderProxy& queued = m_proxies.back();
        queued.SetWorldMatrix(world);
        if (node->m_localMatrices.size() > 1)
        {
            for (size_t i = 0; i < node->m_localMatrices.size(); ++i)
                queued.SetInstanceWorldMatrix(world, i);
        }
    }
    for (const auto& child : node->m_children)
    {
        if (child->m_visible)
            Add(child.get());
    }
    return *this;
}

void RenderQueue::Draw(const Qe::Camera* camera)
{
    const glm::mat4 viewProjection = ViewProjection(*camera);
    const glm::vec3 eye = EyePosition(*camera);
    for (RenderProxy& proxy : m_proxies)
    {
        proxy.SetTime(m_elapsed);
        proxy.Draw(viewProjection, eye);
    }
    Clear();
}

void RenderQueue::DrawWithShader(const Qe::Camera* camera, Qe::Shader* shader, bool clear)
{
    const glm::mat4 viewProjection = ViewProjection(*camera);
    const glm::vec3 eye = EyePosition(*camera);
    for (RenderProxy& proxy : m_proxies)
    {
        proxy.SetTime(m_elapsed);
        proxy.DrawWithShader(shader, viewProjection, eye);
    }
    if (clear)
        Clear();
}

void RenderQueue::Clear()
{
    m_proxies.clear();
}

void RenderQueue::UpdateTime()
{
    const double now = Now();
    m_elapsed += float(now - m_lastTime);
    m_lastTime = now;
}

void RenderQueue::InitSkybox(bool create, int skyboxNumber)
{
    if (create)
    {
        auto& gl = OpenGL::Get();
        m_skyboxShader = ShaderCache::Instance().GetProgram("skybox.fs", "skybox.vs", "");
        if (m_skyboxBuffer == 0)
            gl.GenBuffers(1, &m_skyboxBuffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, m_skyboxBuffer);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof kCube, kCube, GL_STATIC_DRAW);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }
    m_skyboxNumber = skyboxNumber;
    if (skyboxNumber < 0)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "skybox_%d.pvr", skyboxNumber);
    m_skyboxTexture = TextureManager::Instance().GetTexture(name, true);
}

void RenderQueue::DrawSkybox(const Qe::Camera* camera, int skyboxNumber)
{
    if (skyboxNumber != m_skyboxNumber)
        InitSkybox(false, skyboxNumber);
    auto& gl = OpenGL::Get();
    if (skyboxNumber == -2)
    {
        const uint32_t argb = uint32_t(ConfigManager::GetIntVariable("greenScreenColorARGB"));
        gl.Disable(GL_FRAMEBUFFER_SRGB);
        gl.ClearColor(0.003921569f * float((argb >> 16) & 0xFF),
                      0.003921569f * float((argb >> 8) & 0xFF), 0.003921569f * float(argb & 0xFF),
                      1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Enable(GL_FRAMEBUFFER_SRGB);
        return;
    }
    if (skyboxNumber < 0 || !m_skyboxShader || m_skyboxBuffer == 0 || !m_skyboxTexture)
        return;

    gl.BindBuffer(GL_ARRAY_BUFFER, m_skyboxBuffer);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    // The sky follows the viewer but shifts by a fortieth of the camera's movement.
    glm::mat4 view = camera->GetViewProjectionMatrix();
    view[3] = glm::vec4(glm::vec3(view[3]) * 0.025f, 1.0f);
    const glm::mat4 viewProjection = camera->GetProjectionMatrix() * view;
    gl.DepthMask(GL_FALSE);
    m_skyboxShader->Use();
    GLint activeUnit = GL_TEXTURE0;
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    m_skyboxTexture->Bind(activeUnit - GL_TEXTURE0);
    const UniformInfo vp = m_skyboxShader->GetUniform("u_VP");
    if (vp.location != -1)
        gl.UniformMatrix4fv(vp.location, 1, GL_FALSE, glm::value_ptr(viewProjection));
    const UniformInfo brightness = m_skyboxShader->GetUniform("u_brightness");
    if (brightness.location != -1)
        gl.Uniform1f(brightness.location, ConfigManager::GetFloatVariable("skyboxBrightness"));
    if (m_skyboxShader->u_cubemap.location != -1)
        gl.Uniform1i(m_skyboxShader->u_cubemap.location, activeUnit - GL_TEXTURE0);
    gl.DrawArrays(GL_TRIANGLES, 0, 36);
    gl.DepthMask(GL_TRUE);
    // Attribute 0 is left pointing at nothing that a later draw could over-read.
    gl.DisableVertexAttribArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}
