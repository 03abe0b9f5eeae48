#include "geometryrenderer/RenderPass.h"

#include "qeframework/qegl/OpenGL.h"

#include <cmath>

RenderPass::RenderPass()
{
    // Until a scene camera aims it: at the origin looking along +y, z up, as the room's
    // viewer does.
    m_camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    m_camera.SetPosition(glm::vec3(0.0f));
    m_camera.LookAt(glm::vec3(0.0f, 1.0f, 0.0f));
    m_camera.SetPerspective(60.0f, 1.0f);
    m_camera.SetClipPlanes(0.05f, 100.0f);
    m_camera.UpdateProjectionMatrix();
}

void RenderPass::BeginFrame(float elapsedSeconds)
{
    if (std::fabs(elapsedSeconds) >= 0.5f && m_sceneCamera)
    {
        m_camera = *m_sceneCamera;
        const glm::vec3 viewer = m_sceneCamera->GetPosition();
        m_camera.SetPosition(viewer + m_sceneCamera->GetForward());
        m_camera.LookAt(viewer);
        m_camera.SetPerspective(60.0f, 1.0f);
        m_camera.UpdateProjectionMatrix();
    }
    auto& gl = OpenGL::Get();
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    if (m_key != 0)
        gl.CullFace(GL_FRONT);
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_CULL_FACE);
}

void RenderPass::EndFrame()
{
    auto& gl = OpenGL::Get();
    gl.CullFace(GL_BACK);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_DEPTH_TEST);
}
