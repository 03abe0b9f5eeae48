#include "keyframes/CameraGizmo.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "keyframes/KeyFrameServices.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/Texture.h"

#include <array>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
// A point of the projection's cube, through the inverse projection, placed by m.
glm::vec3 Place(const glm::mat4& projection, const glm::mat4& m, const glm::vec3& corner)
{
    glm::vec4 v = projection * glm::vec4(corner, 1.0f);
    v = glm::vec4(glm::vec3(v) / v.w, 1.0f);
    return glm::vec3(m * v);
}

glm::ivec4 WithAlpha(const glm::ivec3& colour, int alpha)
{
    return glm::ivec4(colour, alpha);
}
} // namespace

glm::vec3 GizmoCubeCorner(int index)
{
    return glm::vec3((index & 1) ? 1.0f : -1.0f, (index & 2) ? 1.0f : -1.0f,
                     (index & 4) ? 1.0f : -1.0f);
}

void DrawCameraGizmo(KeyFrameServices* core, const glm::vec3& position, const glm::quat& rotation,
                     const glm::ivec3& colour, const std::string& label)
{
    KeyFrameProject* project = core ? core->GetProject() : nullptr;
    GeometryRenderer* renderer = core ? core->GetGeometryRenderer() : nullptr;
    if (!project || !renderer)
        return;
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
    const glm::mat4 projection = project->GetProjection();
    std::array<glm::vec3, 8> w;
    for (int i = 0; i < 8; ++i)
        w[size_t(i)] = Place(projection, m, GizmoCubeCorner(i));
    // The far face is pulled almost onto the near one: the gizmo is a thin slab.
    for (size_t i = 4; i < 8; ++i)
        w[i] = 0.9985f * w[i - 4] + 0.0015f * w[i];

    for (int i : {0, 1, 3, 2, 0})
        renderer->AddVertex(w[size_t(i)], 0.001f, WithAlpha(colour, 75));
    renderer->EmitLines();
    for (const auto& [near, far] : {std::pair{0, 4}, {1, 5}, {3, 7}, {2, 6}})
    {
        renderer->AddVertex(w[size_t(near)], 0.001f, WithAlpha(colour, 75));
        renderer->AddVertex(w[size_t(far)], 0.001f, WithAlpha(colour, 0));
        renderer->EmitLines();
    }

    LabelTextureFactory* labels = core->GetLabelTextureFactory();
    if (label.empty() || !labels)
        return;
    const glm::ivec2 size(40, 32);
    const Qe::TexturePtr texture =
        labels->GetLabelTexture(label, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f),
                                TextEngine::Instance().GetFontStyle("Large"), &size, true);
    if (!texture)
        return;
    const glm::vec3 at = Place(projection, m, GizmoCubeCorner(1) + glm::vec3(-0.175f, 0.25f, 0.0f));
    renderer->AddVertex(at, 0.0012f, glm::ivec4(255));
    renderer->SetBillboardTexture(texture, size, glm::ivec2(20, 16));
    renderer->EmitBillboards();
}

void DrawPreviewThumbnail(KeyFrameServices* core, const glm::mat4& m,
                          const std::shared_ptr<Qe::Texture>& texture)
{
    KeyFrameProject* project = core ? core->GetProject() : nullptr;
    GeometryRenderer* renderer = core ? core->GetGeometryRenderer() : nullptr;
    if (!project || !renderer || !texture)
        return;
    const glm::vec3 at =
        Place(project->GetProjection(), m, GizmoCubeCorner(1) + glm::vec3(0.28f, 0.25f, 0.0f));
    renderer->AddVertex(at, 0.0012f, glm::ivec4(255));
    renderer->SetBillboardTexture(texture, glm::ivec2(64, 36), glm::ivec2(32, 18));
    renderer->EmitBillboards();
}
