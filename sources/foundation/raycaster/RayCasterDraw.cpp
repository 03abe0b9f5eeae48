// What the ray caster draws: frame boxes, the preview of a frame, the per-ray thickness
// lines and the sites with their labels.
#include "foundation/raycaster/RayCaster.h"
#include "foundation/raycaster/RayCasterServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "interactiveobject/InteractivePointDualTransformation.h"

#include <cmath>

namespace
{
glm::ivec4 CornerColour(const glm::vec3& corner)
{
    return glm::ivec4(corner.x > 0 ? 255 : 0, corner.y > 0 ? 255 : 0, corner.z > 0 ? 255 : 0, 255);
}

const glm::ivec4 kGrey(127, 127, 127, 127);
} // namespace

void RayCaster::DrawFrameBox(GeometryRenderer* renderer, UserGeometrySync* recorder,
                             const glm::mat4& m, float size) const
{
    if (!renderer)
        return;
    const glm::vec3 loop[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    auto add = [&](const glm::vec3& corner)
    { renderer->AddVertex(glm::vec3(m * glm::vec4(corner, 1.0f)), size, CornerColour(corner)); };
    auto emit = [&]
    {
        if (recorder)
            recorder->SyncLines();
        renderer->EmitLines();
    };
    for (float z : {-1.0f, 1.0f})
    {
        for (int i = 0; i <= 4; ++i)
            add(glm::vec3(loop[i % 4].x, loop[i % 4].y, z));
        emit();
    }
    for (const glm::vec3& corner : loop)
    {
        add(glm::vec3(corner.x, corner.y, -1.0f));
        add(glm::vec3(corner.x, corner.y, 1.0f));
        emit();
    }
}

void RayCaster::DrawFrame(const glm::mat4& frame, UserGeometrySync* recorder)
{
    GeometryRenderer* renderer = m_services ? m_services->GetWorldRenderer() : nullptr;
    if (!renderer)
        return;
    const glm::mat4 w = m_services->GetPlacement().transform * frame;
    DrawFrameBox(renderer, recorder, w, 0.003f);
    const glm::vec3 up = glm::vec3(w[1]);
    const float length = glm::length(up);
    const glm::vec3 direction = length > 0.0f ? up / length : glm::vec3(0.0f);
    for (float x : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f})
        {
            const glm::vec3 corner(w * glm::vec4(x, 1.0f, z, 1.0f));
            renderer->AddVertex(corner, 0.0006f, kGrey);
            renderer->AddVertex(corner + 0.05f * direction, 0.006f, kGrey);
            if (recorder)
                recorder->SyncCylinders();
            renderer->EmitCylinders();
        }
    for (float y : {1.0f - 2.0f * m_rayThresholds.x, 1.0f - 2.0f * m_rayThresholds.y})
        for (float x : {-1.0f, 1.0f})
            for (float z : {-1.0f, 1.0f})
                renderer->AddVertex(glm::vec3(w * glm::vec4(x, y, z, 1.0f)), 0.006f, kGrey);
    if (recorder)
        recorder->SyncSpheres();
    renderer->EmitSWCSpheres();
}

void RayCaster::DrawRays(GeometryRenderer* renderer) const
{
    if (!renderer)
        return;
    const glm::vec4 thin(63, 0, 0, 255), thick(255, 255, 127, 255);
    for (size_t r = 0; r < m_rayResults.size() && r < m_rayGrid.size(); ++r)
    {
        const glm::vec3& result = m_rayResults[r];
        if (!(result.z >= 0.0f))
            continue;
        const glm::vec3 p(m_frame * glm::vec4(m_rayGrid[r].x, result.x, m_rayGrid[r].y, 1.0f));
        const glm::ivec4 colour((thick - thin) * result.z + thin);
        renderer->AddVertex(p, 0.005f, colour);
        renderer->AddVertex(p + result.y * m_averageNormal, 0.005f, colour);
    }
    renderer->EmitLines();
}

void RayCaster::DrawSites()
{
    GeometryRenderer* renderer = m_services ? m_services->GetFrontRenderer() : nullptr;
    if (!renderer || m_sites.empty())
        return;
    const RayCasterPlacement placement = m_services->GetPlacement();
    const bool moved = placement.transform != m_lastProjectTransform;
    m_lastProjectTransform = placement.transform;
    const float size =
        0.001f * placement.scale / (placement.resetScale > 0.0f ? placement.resetScale : 1.0f);
    const bool numbers = m_exportRequested->load();
    for (RayCasterSite& site : m_sites)
    {
        glm::vec3 anchor;
        if (site.marker)
        {
            if (moved)
                site.marker->SetTransform(
                    glm::vec3(placement.transform * glm::vec4(site.marker->m_secondPosition, 1.0f)),
                    glm::mat4(1.0f));
            renderer->AddVertex(glm::vec3(site.frame * glm::vec4(1, 1, 1, 1)), size,
                                glm::ivec4(255, 255, 255, 255));
            renderer->AddVertex(site.marker->m_secondPosition, size, glm::ivec4(55, 55, 55, 55));
            renderer->EmitLines();
            anchor = site.marker->m_secondPosition;
        }
        else
        {
            anchor = glm::vec3(site.frame * glm::vec4(1.3f, 1.0f, 1.3f, 1.0f));
        }
        renderer->AddVertex(anchor, size, glm::ivec4(255, 255, 255, 255));
        const glm::ivec2 labelSize = numbers ? site.numberLabelSize : site.resultsLabelSize;
        renderer->SetBillboardTexture(numbers ? site.numberLabel : site.resultsLabel, labelSize,
                                      labelSize / 2);
        renderer->EmitBillboards();
    }
}
