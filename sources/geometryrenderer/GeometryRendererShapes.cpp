// Wireframe boxes and dashed segments as line strips.
#include "geometryrenderer/GeometryRenderer.h"

#include "geometryrenderer/UserGeometrySync.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace
{
bool IsIdentity(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (m[c][r] != (c == r ? 1.0f : 0.0f))
                return false;
    return true;
}
} // namespace

void GeometryRenderer::DrawBox(UserGeometrySync& sync, const glm::vec3& min, const glm::vec3& max,
                               const glm::mat4& transform, float dashLength, float width,
                               const glm::ivec4* colour)
{
    if (!colour)
        return;
    // Named by the coordinate each takes from min (0) or max (1), in x, y, z order.
    std::array<glm::vec3, 8> p = {glm::vec3(min.x, min.y, min.z), glm::vec3(max.x, min.y, min.z),
                                  glm::vec3(max.x, max.y, min.z), glm::vec3(min.x, max.y, min.z),
                                  glm::vec3(min.x, min.y, max.z), glm::vec3(max.x, min.y, max.z),
                                  glm::vec3(max.x, max.y, max.z), glm::vec3(min.x, max.y, max.z)};
    enum
    {
        p000,
        p100,
        p110,
        p010,
        p001,
        p101,
        p111,
        p011
    };
    if (!IsIdentity(transform))
        for (glm::vec3& corner : p)
            corner = glm::vec3(transform * glm::vec4(corner, 1.0f));

    if (dashLength > 0.0f)
    {
        static constexpr int kEdges[12][2] = {
            {p000, p100}, {p100, p110}, {p110, p010}, {p010, p000}, {p001, p101}, {p101, p111},
            {p111, p011}, {p011, p001}, {p000, p001}, {p100, p101}, {p110, p111}, {p010, p011}};
        for (const auto& edge : kEdges)
            DrawDashedLine(sync, p[size_t(edge[0])], p[size_t(edge[1])], dashLength, width, colour);
        return;
    }
    // One strip over the bottom face, up one edge and round the top face, then the three
    // remaining vertical edges.
    for (int corner : {p000, p100, p110, p010, p000, p001, p101, p111, p011, p001})
        AddVertex(p[size_t(corner)], width, *colour);
    sync.SyncLines();
    EmitLines();
    for (const auto& [from, to] :
         {std::pair{p100, p101}, std::pair{p110, p111}, std::pair{p010, p011}})
    {
        AddVertex(p[size_t(from)], width, *colour);
        AddVertex(p[size_t(to)], width, *colour);
        sync.SyncLines();
        EmitLines();
    }
}

void GeometryRenderer::DrawDashedLine(UserGeometrySync& sync, const glm::vec3& from,
                                      const glm::vec3& to, float dashLength, float width,
                                      const glm::ivec4* colour)
{
    if (!colour)
        return;
    const float length = glm::length(to - from);
    // A segment of no length has no direction, and a dash that is not a positive finite
    // length would never reach the end: both draw the segment as it is.
    if (!(length > 0.0f) || !std::isfinite(length) || !(dashLength > 0.0f) ||
        !std::isfinite(dashLength) || length / dashLength > 1e6f)
    {
        AddVertex(from, width, *colour);
        AddVertex(to, width, *colour);
        sync.SyncLines();
        EmitLines();
        return;
    }
    const glm::vec3 u = (to - from) / length;
    for (float t = 0.0f; t < length; t += dashLength)
    {
        AddVertex(from + u * t, width, *colour);
        t = std::min(t + dashLength, length);
        AddVertex(from + u * t, width, *colour);
        sync.SyncLines();
        EmitLines();
    }
}
