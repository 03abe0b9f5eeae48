#include "foundation/voxels/projectblocks/detail/ProjectTree.h"
#include "foundation/voxels/octree/OctreeLayout.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
const glm::ivec3 kCube(64, 64, 64);

// A quadtree node's offset from its base-4 digits, most significant first.
glm::vec3 QuadOffset(const glm::ivec3& block, int level, int index)
{
    glm::vec3 offset(0.0f);
    for (int depth = 1; depth <= level; ++depth)
    {
        const int digit = (index >> (2 * (level - depth))) & 3;
        const float half = float(1 << (level - depth));
        offset.x += (digit & 1) * half * block.x;
        offset.y += ((digit >> 1) & 1) * half * block.y;
    }
    return offset;
}
} // namespace

TEST(ProjectTree, NodeOffsetOfOctreeAndQuadtree)
{
    // Level index 43 of level 2 has the digits 5 then 3.
    EXPECT_EQ(ProjectTree::GetNodeOffset(8, kCube, 2, 43), glm::vec3(192, 64, 128));
    // In a quadtree the same bits are read two per digit and z never moves.
    EXPECT_EQ(ProjectTree::GetNodeOffset(4, kCube, 3, 43), glm::vec3(64, 448, 0));
    EXPECT_EQ(ProjectTree::GetNodeOffset(4, kCube, 3, 43), QuadOffset(kCube, 3, 43));
    for (int k : {4, 8})
    {
        EXPECT_EQ(ProjectTree::GetNodeOffset(k, kCube, 0, 0), glm::vec3(0)) << k;
        // Nothing but digits of the level moves the node.
        EXPECT_EQ(ProjectTree::GetNodeOffset(k, kCube, 0, 43), glm::vec3(0)) << k;
        EXPECT_EQ(ProjectTree::GetNodeOffset(k, kCube, -3, 43), glm::vec3(0)) << k;
    }
    EXPECT_EQ(ProjectTree::GetNodeOffset(2, kCube, 2, 43), glm::vec3(0));

    const glm::ivec3 block(12, 8, 4);
    for (int level = 0; level <= 4; ++level)
        for (int i = 0; i < (1 << (2 * level)); ++i)
        {
            ASSERT_EQ(ProjectTree::GetNodeOffset(4, block, level, i), QuadOffset(block, level, i))
                << level << " " << i;
        }

    // A deep level or an index with its top bit set stays finite and quick.
    const glm::vec3 deep =
        ProjectTree::GetNodeOffset(8, kCube, std::numeric_limits<int>::max(), -1);
    EXPECT_TRUE(std::isfinite(deep.x) && std::isfinite(deep.y) && std::isfinite(deep.z));
    EXPECT_GT(deep.x, 0.0f);
}

TEST(ProjectTree, OctreeAgreesWithTheOctreeLayout)
{
    // Nodes of every level, their paths, and their offsets scaled to full resolution.
    const glm::ivec3 block(12, 8, 4);
    const int height = 3;
    const ProjectTree tree(8, block, height);
    ASSERT_TRUE(tree.Valid());
    const OctreeLayout layout(block, height);
    for (int level = 0; level <= height; ++level)
    {
        const int scale = 1 << (height - level);
        EXPECT_EQ(tree.GetLevelExtent(level, 0), int64_t(block.x) << level);
        EXPECT_EQ(tree.GetLevelExtent(level, 2), int64_t(block.z) << level);
        for (int i = 0; i < (1 << (3 * level)); ++i)
        {
            const int path = tree.GetPath(level, i);
            ASSERT_EQ(path, OctreeLayout::GetLevelFirstPath(level) + i);
            const glm::vec3 offset = tree.GetNodeOffset(level, i);
            ASSERT_EQ(glm::ivec3(offset) * scale, layout.GetNodeOffset(path)) << path;
            // The point lookup finds the node from its first and its last voxel.
            ASSERT_EQ(tree.GetLevelIndexAtPoint(level, offset), i);
            ASSERT_EQ(tree.GetLevelIndexAtPoint(level, offset + glm::vec3(block) - 0.5f), i);
        }
    }
}

TEST(ProjectTree, PointLookup)
{
    const ProjectTree octree(8, kCube, 2);
    const glm::vec3 point(200, 70, 130);
    const int index = octree.GetLevelIndexAtPoint(2, point);
    EXPECT_EQ(index, 43);
    EXPECT_EQ(octree.GetPath(2, index), 52);
    EXPECT_EQ(octree.GetNodeOffset(2, index), glm::vec3(192, 64, 128));
    EXPECT_EQ(octree.GetLevelIndexAtPoint(0, point), 0);
    EXPECT_EQ(octree.GetPath(0, 0), 0);

    // Cells before the level count as its first, cells beyond it as its last.
    EXPECT_EQ(octree.GetLevelIndexAtPoint(2, glm::vec3(-1, -500, -0.5f)), 0);
    EXPECT_EQ(octree.GetLevelIndexAtPoint(2, glm::vec3(256, 1e30f, 300)), 63);
    EXPECT_EQ(octree.GetLevelIndexAtPoint(2, glm::vec3(-1e30f, 64, 0)), 2);
    // No level, no point.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(octree.GetLevelIndexAtPoint(2, glm::vec3(nan, 0, 0)), -1);
    EXPECT_EQ(octree.GetLevelIndexAtPoint(3, point), -1);
    EXPECT_EQ(octree.GetLevelIndexAtPoint(-1, point), -1);

    // A quadtree splits x and y only: z plays no part.
    const ProjectTree quadtree(4, glm::ivec3(64, 64, 16), 3);
    ASSERT_TRUE(quadtree.Valid());
    EXPECT_EQ(quadtree.GetLevelExtent(3, 2), 16);
    EXPECT_EQ(quadtree.GetLevelExtent(3, 1), 512);
    for (float z : {0.0f, 15.0f, 1e6f})
    {
        // Cell (1, 7): digits 2, 2, 3 (x = 001 and y = 111 in binary).
        EXPECT_EQ(quadtree.GetLevelIndexAtPoint(3, glm::vec3(70, 500, z)), 2 * 16 + 2 * 4 + 3);
    }
    EXPECT_EQ(quadtree.GetPath(3, 47), 21 + 47);
    // Children of p are 4p + 1 .. 4p + 4 in digit order.
    EXPECT_EQ(quadtree.GetPath(2, 4 * 2 + 3), 4 * quadtree.GetPath(1, 2) + 1 + 3);
}

TEST(ProjectTree, LimitsOfTheNumbering)
{
    EXPECT_EQ(ProjectTree::GetMaxLevel(8), 10);
    EXPECT_EQ(ProjectTree::GetMaxLevel(4), 15);
    EXPECT_EQ(ProjectTree::GetLevelFirstPath(8, 2), 9);
    EXPECT_EQ(ProjectTree::GetLevelFirstPath(4, 2), 5);
    EXPECT_EQ(ProjectTree::GetLevelFirstPath(8, 12), -1);

    const ProjectTree deepest(8, glm::ivec3(4), 10);
    ASSERT_TRUE(deepest.Valid());
    const int last = (1 << 30) - 1;
    EXPECT_EQ(deepest.GetPath(10, last), int(ProjectTree::GetLevelFirstPath(8, 11) - 1));
    EXPECT_EQ(deepest.GetLevelIndexAtPoint(10, glm::vec3(1e9f)), last);
    EXPECT_EQ(deepest.GetPath(10, last + 1), -1);
    EXPECT_EQ(deepest.GetPath(2, -1), -1);
    EXPECT_EQ(deepest.GetPath(11, 0), -1);
    EXPECT_EQ(ProjectTree(4, glm::ivec3(4), 15).GetPath(15, last), 357913941 + last);

    EXPECT_FALSE(ProjectTree(8, glm::ivec3(4), 11).Valid());
    EXPECT_FALSE(ProjectTree(8, glm::ivec3(4, 0, 4), 1).Valid());
    EXPECT_FALSE(ProjectTree(8, glm::ivec3(4), -1).Valid());
    EXPECT_FALSE(ProjectTree(2, glm::ivec3(4), 1).Valid());
    EXPECT_FALSE(ProjectTree().HasLevel(0));
    EXPECT_EQ(ProjectTree().GetLevelExtent(0, 0), 0);
}
