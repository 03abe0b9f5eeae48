#pragma once
#include <cstdint>
#include <glm/vec3.hpp>

// The block tree of one frame of a converted project: an octree (arity 8: x, y and z are
// halved from level to level) or, for flat data, a quadtree (arity 4: z is never split) of
// blocks of one size.
//
// Level 0 is the root, one block over the whole volume at the coarsest resolution; level L
// has 2^L blocks along every split axis, and its voxels are 2^L times finer there. A node
// of level L is named by its level index, whose base-k digits, most significant first, are
// the children chosen from the root down; a digit is x-bit + 2 * y-bit (+ 4 * z-bit in an
// octree), an axis' bit being 1 for the upper half. Its path, the block number in the
// project, is the number of nodes on the levels above plus the level index, so the children
// of path p are k*p + 1 .. k*p + k (for k = 8 the numbering of OctreeLayout).
//
// Positions are in voxels of the level they belong to.
class ProjectTree
{
public:
    // Not Valid.
    ProjectTree() = default;
    ProjectTree(int arity, const glm::ivec3& blockSize, int pyramidHeight);

    // Arity 4 or 8, a positive block size, and a height whose paths all fit an int.
    bool Valid() const { return m_valid; }
    int GetArity() const { return m_arity; }
    const glm::ivec3& GetBlockSize() const { return m_blockSize; }
    int GetPyramidHeight() const { return m_height; }
    // Levels 0 to the height hold blocks.
    bool HasLevel(int level) const { return m_valid && level >= 0 && level <= m_height; }

    // How far a level reaches along an axis: 2^level blocks on a split axis, one on z of a
    // quadtree. 0 for a level the tree does not have.
    int64_t GetLevelExtent(int level, int axis) const;

    // The level index of the block whose cells contain `point`: cell = floor(point / block
    // size) per axis, where cells before the level's first fall into its first block and
    // cells beyond its last into its last. -1 for a level the tree does not have or a point
    // that is not finite.
    int GetLevelIndexAtPoint(int level, const glm::vec3& point) const;
    // (k^level - 1) / (k - 1) + levelIndex; the root is 0. -1 for a level beyond
    // GetMaxLevel or an index that is not on the level.
    int GetPath(int level, int levelIndex) const;
    glm::vec3 GetNodeOffset(int level, int levelIndex) const
    {
        return GetNodeOffset(m_arity, m_blockSize, level, levelIndex);
    }

    // The first voxel of the node, in voxels of its level, in single precision: every digit
    // of the level index (as an unsigned 32-bit number) that selects an upper half adds that
    // half's length. Any level may be asked; an arity other than 4 or 8 gives (0, 0, 0).
    static glm::vec3 GetNodeOffset(int arity, const glm::ivec3& blockSize, int level,
                                   int levelIndex);
    // The deepest level whose paths all fit an int: 10 for arity 8, 15 for arity 4.
    static int GetMaxLevel(int arity);
    // (k^level - 1) / (k - 1); -1 outside 0 .. GetMaxLevel + 1.
    static int64_t GetLevelFirstPath(int arity, int level);

private:
    int m_arity = 8;
    glm::ivec3 m_blockSize{0, 0, 0};
    int m_height = 0;
    bool m_valid = false;
};
