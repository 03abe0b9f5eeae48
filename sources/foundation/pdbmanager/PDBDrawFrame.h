#pragma once
#include <glm/glm.hpp>

// What the PDB manager draws in, taken from its project when a frame's geometry is built:
// the mesh set's transform with its base (where atoms are drawn, as the set's meshes are,
// so that a molecule lies on a mesh of its atoms' coordinates), the first scale component and the
// unscaled transform of the project's placement, and the viewer's tracked position in the
// project's frame.
struct PDBDrawFrame
{
    glm::mat4 meshSetTransform{1.0f};
    float placementScale = 1.0f;
    glm::mat4 placementUnscaled{1.0f};
    glm::vec3 viewer{0.0f};
};
