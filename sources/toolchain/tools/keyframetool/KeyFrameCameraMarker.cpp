#include "toolchain/tools/keyframetool/KeyFrameCameraMarker.h"

#include "geometryrenderer/GeometryRenderer.h"

#include <array>

void KeyFrameCameraMarker::Draw(GeometryRenderer* renderer, bool hasProject,
                                const glm::vec3& position, const glm::quat& orientation,
                                const glm::ivec3& colour, const std::string&)
{
    if (!renderer || !hasProject)
        return;
    const glm::ivec4 rgba(colour, 255);
    auto at = [&](float x, float y, float z)
    { return position + orientation * glm::vec3(x, y, z); };
    const std::array<glm::vec3, 4> frame = {
        at(-kHalfWidth, -kHalfHeight, -kDepth), at(kHalfWidth, -kHalfHeight, -kDepth),
        at(kHalfWidth, kHalfHeight, -kDepth), at(-kHalfWidth, kHalfHeight, -kDepth)};
    for (int i : {0, 1, 2, 3, 0})
        renderer->AddVertex(frame[size_t(i)], kVertexSize, rgba);
    renderer->EmitLines();
    for (const glm::vec3& corner : frame)
    {
        renderer->AddVertex(position, kVertexSize, rgba);
        renderer->AddVertex(corner, kVertexSize, rgba);
        renderer->EmitLines();
    }
    // Which way is up.
    renderer->AddVertex(at(-0.3f * kHalfWidth, kHalfHeight, -kDepth), kVertexSize, rgba);
    renderer->AddVertex(at(0.0f, 1.6f * kHalfHeight, -kDepth), kVertexSize, rgba);
    renderer->AddVertex(at(0.3f * kHalfWidth, kHalfHeight, -kDepth), kVertexSize, rgba);
    renderer->EmitLines();
}
