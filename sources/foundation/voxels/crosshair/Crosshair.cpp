#include "foundation/voxels/crosshair/Crosshair.h"

#include "core/Core.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"

#include <glm/glm.hpp>

void Crosshair::Update()
{
    if (!m_visible || !m_core)
        return;
    BaseProject* project = m_core->GetProject();
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    GeometryRenderer* renderer = m_core->GetGeometryRenderer();
    if (!transformation || !renderer)
        return;
    const glm::vec3 centre = transformation->LocalToWorld(m_position);
    const glm::ivec4 colour(100, 10, 10, 255);
    for (int axis = 0; axis < 3; ++axis)
    {
        glm::vec3 offset(0.0f);
        offset[axis] = k_halfLength;
        renderer->AddVertex(centre + offset, k_lineSize, colour);
        renderer->AddVertex(centre - offset, k_lineSize, colour);
        renderer->EmitLines();
    }
}
