#pragma once
#include <cstdint>
#include <glm/vec3.hpp>

// What the skeleton's point queries answer, positions in the scene.

// The nearest skeleton vertex or helper node: its id (a helper node's index), its radius
// and its position; id -1 and radius 0 when there was nothing to search.
struct NearestPointResult
{
    int64_t id = -1;
    float radius = 0.0f;
    glm::vec3 position{0.0f};
};

// A vertex by id: radius 0.000001 and the origin when the id names no vertex.
struct VertexLookupResult
{
    float radius = 0.0f;
    glm::vec3 position{0.0f};
};
