#pragma once
// Where the nodes of an octree level lie, decoded digit by digit from the level index
// (x-bit + 2 y-bit + 4 z-bit per level, most significant first), independently of the
// code under test.
#include <cstdint>
#include <glm/vec3.hpp>

namespace OctreeCells
{
// The node's first cell, in blocks of its level.
inline glm::ivec3 CellOf(int level, int levelIndex)
{
    glm::ivec3 cell(0);
    for (int d = level - 1; d >= 0; --d)
    {
        const int digit = (levelIndex >> (3 * d)) & 7;
        cell = cell * 2 + glm::ivec3(digit & 1, (digit >> 1) & 1, (digit >> 2) & 1);
    }
    return cell;
}

// The path of the level's first node.
inline int FirstPath(int level)
{
    return int(((int64_t(1) << (3 * level)) - 1) / 7);
}
} // namespace OctreeCells
