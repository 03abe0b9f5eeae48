#pragma once
#include <cstdint>
#include <glm/vec3.hpp>

// A box in the volume's local coordinates.
struct BlockBox
{
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};

    glm::vec3 Centre() const { return (min + max) * 0.5f; }
};

// A block the traversal wants: testBox decides whether it is still wanted when its data
// is about to be read (the parent's box in level-of-detail mode, its own at a fixed level).
struct BlockRequest
{
    int32_t block = 0;
    float distance = 0.0f;
    BlockBox testBox;
    BlockBox box;
};

// One entry of the draw list.
struct DrawBlock
{
    BlockBox box;
    int32_t block = 0;
};
