#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>
#include <string>

// What the PDB manager draws in, taken from its project when a frame's geometry is built:
// the mesh set's transform with its base (where atoms are drawn, as the set's meshes are,
// so that a molecule lies on a mesh of its atoms' coordinates), the project's units per
// Ångström (structures are written in Ångström, the mesh set counts in the project's
// unit), the first scale component and the unscaled transform of the project's placement,
// and the viewer's tracked position in the project's frame.
struct VE_API PDBDrawFrame
{
    glm::mat4 meshSetTransform{1.0f};
    float unitsPerAngstrom = 1.0f;
    float placementScale = 1.0f;
    glm::mat4 placementUnscaled{1.0f};
    glm::vec3 viewer{0.0f};

    // Atom coordinates to the mesh set's space: Ångström to the project's unit, then the
    // set's transform. Atom radii and bond widths scale with it.
    glm::mat4 AtomTransform() const;
};

// The project's units per Ångström for its stored length unit; 1 (the coordinates taken
// as they stand) for a project counted in voxels or in a unit that is not known.
VE_API float UnitsPerAngstrom(const std::string& projectUnit);
