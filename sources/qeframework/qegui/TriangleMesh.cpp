#include "qeframework/qegui/TriangleMesh.h"

#include "avatarmanager/AvatarManager.h"
#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"

TriangleMesh::TriangleMesh(const TriangleMesh& other)
    : GuiElement(other), m_passes(other.m_passes), m_lastTime(other.m_lastTime),
      m_avatarColor(other.m_avatarColor), m_levelSource(other.m_levelSource), m_ownsPasses(false)
{
}

TriangleMesh::~TriangleMesh()
{
    if (!m_ownsPasses)
        return;
    // The owned passes are those under key 0; the
    // others are not touched, their owners may have destroyed them already.
    for (auto& [key, pass] : m_passes)
        if (key == 0)
            delete pass;
}

void TriangleMesh::AddPass(RenderPass* pass, int key)
{
    if (m_passes.count(key) || !pass)
        return;
    pass->SetKey(key);
    if (key == 0)
        static_cast<GeometryRenderer*>(pass)->LoadShaders();
    m_passes[key] = pass;
}

RenderPass* TriangleMesh::GetPass(int key) const
{
    const auto found = m_passes.find(key);
    return found == m_passes.end() ? nullptr : found->second;
}

void TriangleMesh::Draw(const glm::mat4& viewProjection, bool)
{
    if (!m_visible || !OverlapsClip())
        return;
    UpdateLocalTransform();
    glm::mat4 M(1.0f);
    M[3] = glm::vec4(m_local2dTransform[2].x, m_local2dTransform[2].y, 0.0f, 1.0f);
    const float mouth = float(m_levelSource ? *m_levelSource : 0) * 0.0001220703125f;
    for (auto& [key, pass] : m_passes)
    {
        if (key == 0)
        {
            auto* renderer = static_cast<GeometryRenderer*>(pass);
            const int32_t emotion = ConfigManager::GetIntVariable("avatarEmotion");
            if (m_passes.size() == 1)
                renderer->DrawAvatarHead(m_avatarColor, renderer->GetPose(), mouth, true, emotion);
            else if (emotion == 4)
                renderer->DrawPartyHat(m_avatarColor, renderer->GetPose());
        }
        else if (key == 1)
            static_cast<AvatarManager*>(pass)->SetMouthOpenOnMenu(mouth);
        pass->BeginFrame(m_time - m_lastTime);
        pass->DrawOnMenu(viewProjection * M);
        pass->EndFrame();
    }
    m_lastTime = m_time;
}
