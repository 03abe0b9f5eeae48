#pragma once
#include "common/VeApi.h"
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>

// The geometry of a converted volume: every frame is an octree of equal-sized blocks.
//
// Levels run from 0 (the root) to the pyramid height H (the leaves); a node of level l covers
// blockSize * 2^(H-l) full-resolution voxels, sampled down to one block. Nodes are numbered by
// path: the root is 0, the children of p are 8p+1 .. 8p+8, and in child i bit 0 / 1 / 2 means
// the upper half along x / y / z. Level l holds the 8^l paths from (8^l-1)/7 on, and the
// index of a node within its level is the Morton (z-order) code of its cell, x in the lowest
// bit. The leaves tile the padded size, blockSize * 2^H per axis, which covers the image.
//
// Every node of the padded octree exists, also those wholly beyond the image. The conversion,
// the project container and the block readers all key blocks by (frame, path) with these rules.
class VE_API OctreeLayout
{
public:
    // A block holds at most this many voxels before its sides are rounded up to multiples of 4.
    static constexpr uint64_t MaxBlockVoxels = 0x4000000;

    // Orders leaf grid coordinates by x, then y, then z.
    struct GridLess
    {
        bool operator()(const glm::ivec3& a, const glm::ivec3& b) const
        {
            if (a.x != b.x)
            {
                return a.x < b.x;
            }
            if (a.y != b.y)
            {
                return a.y < b.y;
            }
            return a.z < b.z;
        }
    };
    using LeafGridMap = std::map<glm::ivec3, int, GridLess>;

    // No data: block size (0, 0, 0), height 0; not Valid.
    OctreeLayout() = default;
    // A layout as a project's header records it.
    OctreeLayout(const glm::ivec3& blockSize, int pyramidHeight);

    // Halves the image size (rounding up) until a block holds at most MaxBlockVoxels, counting
    // the halvings as the height, then rounds each side up to a multiple of 4. An image with
    // an empty or negative side gives the empty layout.
    static OctreeLayout FromImageSize(const glm::ivec3& imageSize);

    // The block size is positive, the height not negative, and the padded size and the node
    // count fit an int. On other layouts the node and leaf queries below answer -1.
    bool Valid() const { return m_valid; }

    const glm::ivec3& GetBlockSize() const { return m_blockSize; }
    int GetPyramidHeight() const { return m_height; }
    // blockSize * 2^H; -1 on an axis where that does not fit an int.
    glm::ivec3 GetPaddedSize() const { return m_paddedSize; }
    // Nodes per frame, (8^(H+1) - 1) / 7; -1 when that does not fit an int.
    int GetBlockCountPerFrame() const { return m_blockCountPerFrame; }
    // The leaves are the paths from here to GetBlockCountPerFrame() - 1.
    int GetFirstLeafPath() const;
    bool IsLeaf(int path) const;

    // Where the node's box starts and how far it reaches, in full-resolution voxels.
    glm::ivec3 GetNodeOffset(int path) const;
    glm::ivec3 GetNodeExtent(int path) const;

    // The leaves form a 2^H grid per axis; the leaf at grid coordinate g lies at g * blockSize.
    int GetLeafPath(const glm::ivec3& gridCoordinate) const;
    glm::ivec3 GetLeafGridCoordinate(int path) const;
    LeafGridMap BuildLeafGridMap() const;

    // Calls visit(int path, const glm::ivec3& offset) for every leaf, in increasing path order.
    template <typename Visit> void ForEachLeaf(Visit&& visit) const
    {
        if (!m_valid)
        {
            return;
        }
        for (int path = GetFirstLeafPath(); path < m_blockCountPerFrame; ++path)
        {
            visit(path, GetNodeOffset(path));
        }
    }

    // Path numbering; it does not depend on the block size. Levels 0 to 10 are numbered in
    // full by ints; answers are -1 where an argument is out of range.
    static int64_t GetBlockCountForHeight(int pyramidHeight);
    static int GetLevelFirstPath(int level);
    static int GetLevel(int path);
    static int GetParent(int path);
    static int GetChild(int path, int childIndex);
    static int GetChildIndex(int path);
    // Where child i (0..7) of a node starts, in units of the child's extent: bit 0 / 1 / 2 of
    // i along x / y / z. (-1000, -1000, -1000) for any other i.
    static glm::ivec3 GetChildOffset(int childIndex);
    // The node of a level by its cell (0 to 2^level - 1 per axis), and back.
    static int GetPath(int level, const glm::ivec3& cell);
    static glm::ivec3 GetCell(int path);

private:
    glm::ivec3 m_blockSize{0, 0, 0};
    int m_height = 0;
    glm::ivec3 m_paddedSize{0, 0, 0};
    int m_blockCountPerFrame = 1;
    bool m_valid = false;
};
