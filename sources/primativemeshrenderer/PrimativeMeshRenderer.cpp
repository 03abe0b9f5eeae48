#include "primativemeshrenderer/PrimativeMeshRenderer.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/ModelLoader.h"

#include <glm/gtc/type_ptr.hpp>

PrimativeMeshRenderer::PrimativeMeshRenderer(Qe::IMaterialFactory* materialFactory,
                                             const Qe::Camera* camera)
    : m_camera(camera)
{
    ModelLoader loader;
    loader.SetMaterialFactory(materialFactory);
    m_model.reset(loader.Load("models/FlipMenu/Sphere.bdae", false));
    if (!m_model)
        return;
    m_model->UploadMeshes(true);
    m_sphere = m_model->FindByName("Sphere");
    if (!m_sphere || m_sphere->m_renderProxies.empty())
    {
        VE_LOG_ERROR("models/FlipMenu/Sphere.bdae has no node \"Sphere\" with a mesh");
        m_sphere = nullptr;
        return;
    }
    // A second local matrix makes the queue hand the proxy two world matrices, so the
    // proxy leaves the instance buffers to this renderer.
    m_sphere->m_localMatrices.push_back(m_sphere->m_localMatrices.front());
    m_sphere->MarkTransformDirty();
    // The root's matrix list is this frame's instances; it starts empty, and so does the
    // colour list (a loaded proxy has one white colour).
    Clear();
}

PrimativeMeshRenderer::~PrimativeMeshRenderer() = default;

RenderProxy* PrimativeMeshRenderer::SphereProxy() const
{
    return m_sphere ? &m_sphere->m_renderProxies.front() : nullptr;
}

size_t PrimativeMeshRenderer::GetInstanceCount() const
{
    return m_model ? m_model->m_localMatrices.size() : 0;
}

void PrimativeMeshRenderer::AddInstance(const glm::mat4& transform, const glm::vec4& color)
{
    if (!m_model || !m_sphere)
        return;
    m_model->MarkTransformDirty();
    m_model->m_localMatrices.push_back(transform);
    SphereProxy()->AddInstanceColor(color);
}

void PrimativeMeshRenderer::Clear()
{
    if (!m_model || !m_sphere)
        return;
    m_model->m_localMatrices.clear();
    SphereProxy()->ClearInstanceColors();
}

void PrimativeMeshRenderer::Draw(RenderQueue& renderQueue)
{
    if (!m_model || !m_sphere || !m_model->m_visible || m_model->m_localMatrices.empty())
        return;
    RenderProxy* proxy = SphereProxy();
    if (!proxy->m_mesh)
        return;
    const glm::mat4 local = m_sphere->m_localMatrices.front();
    const size_t count = m_model->m_localMatrices.size();
    m_instanceMatrices.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_instanceMatrices[i] = m_model->m_localMatrices[i] * local;
    // Colours beyond those added read as white rather than past the list.
    while (proxy->m_colors.size() < count)
        proxy->m_colors.emplace_back(1.0f);
    IMesh& mesh = *proxy->m_mesh;
    mesh.SetInstanceCount(int32_t(count));
    mesh.SetInstanceColors(glm::value_ptr(proxy->m_colors.front()));
    mesh.SetInstanceMatrices(glm::value_ptr(m_instanceMatrices.front()));
    mesh.UploadInstanceColors();
    mesh.UploadInstanceMatrices();

    auto& gl = OpenGL::Get();
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.BlendEquation(GL_FUNC_ADD);
    // The queued sphere proxy carries two world matrices, so it draws from the instance
    // buffers filled above.
    renderQueue.Add(m_model.get());
    renderQueue.Draw(m_camera);
    gl.Disable(GL_BLEND);
}
