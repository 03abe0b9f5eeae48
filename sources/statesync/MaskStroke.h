#pragma once
#include <cstdint>
#include <glm/glm.hpp>

// One record of a mask edit shared with peers (84 bytes on the wire, little-endian):
// brush centre, radius (in a merge stroke the first ID of the pair), flags, and the cube
// rotation column-major, whose last element carries the brush type as a float (1.0f a cube).
// Flags: bits 0-15 the ID painted, cleared (bit 18) or the second ID of a merge pair (bit
// 19); 16 erase only the current ID; 17 erase; 20 paint hidden voxels too; 21 keep the cut
// planes; 22 repaint painted voxels only; 23 flat.
struct MaskStroke
{
    glm::vec3 position{0.0f};
    float radius = 0.0f;
    uint32_t flags = 0;
    glm::mat4 cubeRotation{1.0f};

    static constexpr uint32_t k_editCurrent = 1u << 16;
    static constexpr uint32_t k_erase = 1u << 17;
    static constexpr uint32_t k_clear = 1u << 18;
    static constexpr uint32_t k_merge = 1u << 19;
    static constexpr uint32_t k_paintHidden = 1u << 20;
    static constexpr uint32_t k_considerPlanes = 1u << 21;
    static constexpr uint32_t k_editPainted = 1u << 22;
    static constexpr uint32_t k_flat = 1u << 23;
};
