// The chairs around the chosen table, their instanced drawing and the placement of a
// project before the selected chair.
#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderUniforms.h"
#include "vrroom/RoomManager.h"
#include "vrroom/RoomServices.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace
{
constexpr float kPi = 3.14159265358979f;

bool IsFinite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

// A chair a project can be placed before: finite, with a finite inverse (the placement
// turns the project by it).
bool IsPlaceableChair(const glm::mat4& m)
{
    return IsFinite(m) && glm::determinant(m) != 0.0f && IsFinite(glm::inverse(m));
}

glm::mat4 RotateZ(const glm::mat4& m, float angle)
{
    return glm::rotate(m, angle, glm::vec3(0.0f, 0.0f, 1.0f));
}

glm::mat4 WithTranslation(glm::mat4 m, const glm::vec3& at)
{
    m[3] = glm::vec4(at, 1.0f);
    return m;
}
} // namespace

void RoomManager::PlaceChair(const glm::mat4& transform)
{
    if (m_chair)
    {
        m_chair->m_localMatrices.push_back(transform);
        m_chair->MarkTransformDirty();
    }
    m_chairTransforms.push_back(transform);
}

void RoomManager::ArrangeChairs()
{
    // The chair model keeps instances for 13 chairs; around the round table a thirteenth
    // would stand on the first.
    const int limit = m_tableMode == 2 ? kMaxRoundTableChairs : kMaxChairs;
    if (m_chairCount > limit || m_chairCount < 0)
    {
        if (m_clampedChairCount != m_chairCount)
            VE_LOG_WARNING("A chair count of %d is held to %d.", m_chairCount,
                           m_chairCount < 0 ? 0 : limit);
        m_clampedChairCount = m_chairCount;
        m_chairCount = m_chairCount < 0 ? 0 : limit;
    }
    if (m_tableMode < 1 || m_tableMode > 3)
        return;
    const int n = m_chairCount;
    if (m_chair)
        m_chair->m_localMatrices.clear();
    m_chairTransforms.clear();
    if (m_tableMode == 1)
    {
        if (m_conferenceTable)
            m_conferenceTable->m_visible = true;
        if (m_roundTable)
            m_roundTable->m_visible = false;
        if (m_chair)
            m_chair->m_visible = n != 0;
        const glm::mat4 first = RotateZ(glm::mat4(1.0f), -kPi / 2.0f);
        for (int i = 0; i < n / 2 + n % 2; ++i)
            PlaceChair(WithTranslation(first, glm::vec3(float(i) - 2.0f, -1.0f, 0.0f)));
        const glm::mat4 last = m_chairTransforms.empty() ? first : m_chairTransforms.back();
        const glm::mat4 second = RotateZ(last, kPi);
        for (int i = 0; i < n / 2; ++i)
            PlaceChair(WithTranslation(second, glm::vec3(float(i) - 2.0f, 1.0f, 0.0f)));
    }
    else if (m_tableMode == 2)
    {
        if (m_roundTable)
            m_roundTable->m_visible = true;
        if (m_conferenceTable)
            m_conferenceTable->m_visible = false;
        if (m_chair)
            m_chair->m_visible = n != 0;
        for (int i = 0; i < n; ++i)
        {
            const float theta = float(i) * 0.5235988f;
            const glm::vec4 p =
                RotateZ(glm::mat4(1.0f), theta) * glm::vec4(0.0f, -1.3f, 0.0f, 1.0f);
            const glm::vec3 d = glm::normalize(-glm::vec3(p));
            glm::mat4 m;
            m[0] = glm::vec4(d.y, -d.x, 0.0f, 0.0f);
            m[1] = glm::vec4(d.x, d.y, d.z, 0.0f);
            m[2] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
            m[3] = glm::vec4(p.x, p.y, p.z, 1.0f);
            PlaceChair(RotateZ(m, -kPi / 2.0f));
        }
    }
    else
    {
        for (SceneNode* table : {m_conferenceTable, m_roundTable})
            if (table)
                table->m_visible = false;
        if (m_chair)
            m_chair->m_visible = true;
        const glm::mat4 first =
            RotateZ(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -1.0f, 0.0f)), -kPi / 2.0f);
        PlaceChair(first);
        PlaceChair(WithTranslation(RotateZ(first, kPi), glm::vec3(0.0f, 1.0f, 0.0f)));
    }
}

void RoomManager::SetHighlightedChair(bool highlight, glm::mat4 transform)
{
    if (highlight && !IsFinite(transform))
    {
        // Drawn as an instance matrix it would smear the highlight over the view.
        VE_LOG_WARNING("The room refuses a highlighted chair that is not a finite matrix.");
        return;
    }
    if (highlight)
        m_highlightedChairTransforms.push_back(transform);
    else
        m_highlightedChairTransforms.clear();
    m_highlightChairs = highlight;
}

void RoomManager::SetSelectedChairTransform(glm::mat4 transform)
{
    if (!IsPlaceableChair(transform))
    {
        // Projects placed before it would get a position and a turn that are no numbers;
        // the chair selected before stays.
        VE_LOG_WARNING("The room refuses a selected chair that is not a finite, invertible "
                       "matrix.");
        return;
    }
    m_selectedChairTransform = transform;
    m_hasSelectedChair = true;
}

void RoomManager::MoveTransformToFrontOfChair(ITransformation* transform)
{
    if (!m_hasSelectedChair || !transform)
        return;
    transform->SetTransform(m_selectedChairTransform);
    const glm::vec3 position = transform->GetPosition();
    const glm::mat4 inverse = glm::inverse(m_selectedChairTransform);
    const glm::vec3 d(inverse[0][3] - inverse[0][0], inverse[1][3] - inverse[1][0],
                      inverse[2][3] - inverse[2][0]);
    const float length = glm::length(d);
    // A degenerate chair matrix gives no direction: the project stays on the chair.
    if (std::isfinite(length) && length > 0.0f)
        transform->SetPosition(position + d / length);
    // The turn alone: the position is set above.
    transform->SetRotation(glm::mat4(glm::mat3(RotateZ(inverse, kPi / 2.0f))));
}

void RoomManager::DrawChairs(RenderQueue& queue, SceneNode* node,
                             const std::vector<glm::mat4>& matrices, bool highlight,
                             size_t instances)
{
    for (const auto& child : node->m_children)
    {
        std::vector<glm::mat4> placed(matrices.size());
        for (size_t i = 0; i < matrices.size(); ++i)
            placed[i] = matrices[i] * child->m_localMatrices.front();
        if (child->m_renderProxies.empty())
        {
            DrawChairs(queue, child.get(), placed, highlight, child->m_localMatrices.size());
            continue;
        }
        const size_t count = std::min(highlight ? matrices.size() : instances, placed.size());
        if (count == 0)
            continue;
        for (RenderProxy& proxy : child->m_renderProxies)
        {
            if (!proxy.m_mesh)
                continue;
            while (proxy.m_colors.size() < count)
                proxy.m_colors.emplace_back(1.0f);
            proxy.m_mesh->SetInstanceCount(int32_t(count));
            proxy.m_mesh->SetInstanceMatrices(glm::value_ptr(placed.front()));
            proxy.m_mesh->SetInstanceColors(glm::value_ptr(proxy.m_colors.front()));
            proxy.m_mesh->UploadInstanceMatrices();
            proxy.m_mesh->UploadInstanceColors();
        }
        queue.Add(child.get());
    }
}

void RoomManager::RenderNodes(RenderQueue& queue)
{
    if (!m_chair || !m_services || !m_services->GetCamera() || !m_chair->m_visible)
        return;
    const Qe::Camera* camera = m_services->GetCamera();
    if (m_highlightChairs && !m_highlightedChairTransforms.empty() && m_highlightShader)
    {
        DrawChairs(queue, m_chair, m_highlightedChairTransforms, true,
                   m_highlightedChairTransforms.size());
        auto& gl = OpenGL::Get();
        GLint depthFunc = GL_LESS;
        gl.GetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        gl.Disable(GL_CULL_FACE);
        gl.DepthMask(GL_TRUE);
        gl.DepthFunc(GL_ALWAYS);
        Qe::Shader& shader = *m_highlightShader;
        shader.Use();
        ShaderUniforms::SetFloat(shader, "u_instanced", 2.0f);
        ShaderUniforms::SetInt(shader, "u_model_matrix_tbo", 1);
        const char* colour =
            ConfigManager::GetBoolVariable("useColorBlindMode") ? "Accent" : "GreenTeleport";
        ShaderUniforms::SetVec4(shader, "u_highlightColor", m_services->GetColorVariable(colour));
        ShaderUniforms::SetFloat(shader, "u_mode", 1.0f);
        queue.DrawWithShader(camera, m_highlightShader, false);
        ShaderUniforms::SetFloat(shader, "u_mode", 0.0f);
        queue.DrawWithShader(camera, m_highlightShader, true);
        gl.DepthFunc(GLenum(depthFunc));
        gl.Disable(GL_BLEND);
        gl.Enable(GL_CULL_FACE);
    }
    DrawChairs(queue, m_chair, m_chair->m_localMatrices, false, m_chair->m_localMatrices.size());
    queue.Draw(camera);
}
