#pragma once
#include <glm/vec3.hpp>

// An axis-aligned box of a mesh in its stored coordinates. Stored as six float32: min x,
// y, z, then max x, y, z.
struct MeshBounds
{
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};
