#include "toolchain/tools/toolshared/AxisCross.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"

void DrawAxisCross(GeometryRenderer* renderer, UserGeometrySync* sync, const glm::vec3& centre,
                   float halfLength, float vertexSize, const glm::ivec4& color)
{
    if (!renderer)
        return;
    for (int axis = 0; axis < 3; ++axis)
    {
        glm::vec3 offset(0.0f);
        offset[axis] = halfLength;
        renderer->AddVertex(centre - offset, vertexSize, color);
        renderer->AddVertex(centre + offset, vertexSize, color);
        if (sync)
            sync->SyncLines();
        renderer->EmitLines();
    }
}
