#include "foundation/voxels/crosshair/Crosshair.h"

#include "foundation/voxels/crosshair/CrosshairServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projects/transformation/ITransformation.h"
#include "projects/transformation/ProjectPlacement.h"

#include <glm/glm.hpp>

void Crosshair::Update()
{
    if (!m_visible || !m_core)
        return;
    ProjectPlacement* project = m_core->GetProject();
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
