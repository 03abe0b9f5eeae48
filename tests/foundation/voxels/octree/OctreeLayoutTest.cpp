#include "foundation/voxels/octree/OctreeLayout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

namespace glm
{
// Readable failures for the vector comparisons below.
inline void PrintTo(const ivec3& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
} // namespace glm

namespace
{
using glm::ivec3;

// The rules computed the plain way, independently of the implementation: the halving loop
// in 128 bits, node counts by summing levels, offsets by walking the tree from the root with
// the extent padded / 2^depth, leaf paths by the digit sum of the grid coordinate's bits.
struct Reference
{
    ivec3 block;
    int height;
};

Reference ReferenceChoose(ivec3 image)
{
    __int128 x = image.x, y = image.y, z = image.z;
    int h = 0;
    while (x * y * z > 67108864)
    {
        x = (x + 1) / 2;
        y = (y + 1) / 2;
        z = (z + 1) / 2;
        ++h;
    }
    auto up4 = [](__int128 v) { return int((v + 3) / 4 * 4); };
    return {ivec3(up4(x), up4(y), up4(z)), h};
}

__int128 ReferenceNodeCount(int height)
{
    __int128 n = 0;
    __int128 perLevel = 1;
    for (int l = 0; l <= height; ++l)
    {
        n += perLevel;
        perLevel *= 8;
    }
    return n;
}

struct Walk
{
    std::map<int, ivec3> offsets;
    std::map<int, int> depths;
    std::vector<int> leaves;
};

void ReferenceWalk(int path, int depth, ivec3 offset, ivec3 padded, int n, Walk& out)
{
    out.offsets[path] = offset;
    out.depths[path] = depth;
    if (8 * path + 1 < n)
    {
        const ivec3 e = padded / (1 << (depth + 1));
        for (int i = 0; i < 8; ++i)
        {
            const ivec3 step((i & 1) ? e.x : 0, (i & 2) ? e.y : 0, (i & 4) ? e.z : 0);
            ReferenceWalk(8 * path + 1 + i, depth + 1, offset + step, padded, n, out);
        }
    }
    else
    {
        out.leaves.push_back(path);
    }
}

int64_t ReferenceLeafPath(ivec3 g, int h)
{
    int64_t path = 0; // the first leaf, 1 + 8 + ... + 8^(H-1)
    int64_t pow8 = 1;
    for (int l = 0; l < h; ++l)
    {
        path += pow8;
        pow8 *= 8;
    }
    int64_t weight = pow8;
    for (int d = 1; d <= h; ++d)
    {
        weight /= 8;
        const int bit = h - d;
        const int digit = ((g.x >> bit) & 1) + 2 * ((g.y >> bit) & 1) + 4 * ((g.z >> bit) & 1);
        path += digit * weight;
    }
    return path;
}
} // namespace

TEST(OctreeLayout, BlockSizeAndHeightFollowTheImageSize)
{
    const struct
    {
        ivec3 image, block;
        int height, nodes;
        ivec3 padded;
    } cases[] = {
        {{1, 1, 1}, {4, 4, 4}, 0, 1, {4, 4, 4}},
        {{4096, 4096, 4}, {4096, 4096, 4}, 0, 1, {4096, 4096, 4}}, // exactly the cap
        {{4096, 4096, 5}, {2048, 2048, 4}, 1, 9, {4096, 4096, 8}},
        {{1000, 1000, 100}, {500, 500, 52}, 1, 9, {1000, 1000, 104}},
        {{1000000, 100, 1}, {500000, 52, 4}, 1, 9, {1000000, 104, 8}}, // elongated blocks
        {{406, 406, 406}, {408, 408, 408}, 0, 1, {408, 408, 408}},     // rounding passes the cap
        {{2048, 2048, 100}, {1024, 1024, 52}, 1, 9, {2048, 2048, 104}},
        {{4097, 4097, 4097}, {260, 260, 260}, 4, 4681, {4160, 4160, 4160}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.image));
        const OctreeLayout layout = OctreeLayout::FromImageSize(c.image);
        EXPECT_TRUE(layout.Valid());
        EXPECT_EQ(layout.GetBlockSize(), c.block);
        EXPECT_EQ(layout.GetPyramidHeight(), c.height);
        EXPECT_EQ(layout.GetBlockCountPerFrame(), c.nodes);
        EXPECT_EQ(layout.GetPaddedSize(), c.padded);
    }

    // Odd and extreme sizes against the plain computation.
    const ivec3 odd[] = {
        {3, 5, 7},         {513, 1023, 77},     {65535, 3, 1000}, {1, 1, 2000000000},
        {99999, 99999, 9}, {12345, 6789, 1011}, {INT_MAX, 1, 1},  {INT_MAX, INT_MAX, INT_MAX}};
    for (const ivec3& image : odd)
    {
        SCOPED_TRACE(::testing::PrintToString(image));
        const Reference ref = ReferenceChoose(image);
        const OctreeLayout layout = OctreeLayout::FromImageSize(image);
        EXPECT_EQ(layout.GetBlockSize(), ref.block);
        EXPECT_EQ(layout.GetPyramidHeight(), ref.height);
        const __int128 nodes = ReferenceNodeCount(ref.height);
        bool fits = nodes <= INT_MAX;
        for (int a = 0; a < 3; ++a)
        {
            const __int128 padded = __int128(ref.block[a]) << ref.height;
            fits = fits && padded <= INT_MAX;
            if (padded <= INT_MAX)
            {
                EXPECT_EQ(layout.GetPaddedSize()[a], int64_t(padded));
                EXPECT_GE(int64_t(padded), image[a]) << "the octree must cover the image";
            }
        }
        EXPECT_EQ(layout.Valid(), fits);
    }
}

TEST(OctreeLayout, ImagesWithoutVoxelsAndUnrepresentableLayoutsAreInvalid)
{
    EXPECT_FALSE(OctreeLayout().Valid());
    EXPECT_EQ(OctreeLayout().GetBlockSize(), ivec3(0));
    for (const ivec3& image : {ivec3(0, 5, 5), ivec3(5, 0, 5), ivec3(5, 5, -3)})
    {
        const OctreeLayout layout = OctreeLayout::FromImageSize(image);
        EXPECT_FALSE(layout.Valid());
        EXPECT_EQ(layout.GetBlockSize(), ivec3(0));
    }

    // 2^31 - 1 voxels in a row: five halvings, and the padded row no longer fits an int.
    const OctreeLayout row = OctreeLayout::FromImageSize({INT_MAX, 1, 1});
    EXPECT_EQ(row.GetBlockSize(), ivec3(67108864, 4, 4));
    EXPECT_EQ(row.GetPyramidHeight(), 5);
    EXPECT_FALSE(row.Valid());
    EXPECT_EQ(row.GetPaddedSize(), ivec3(-1, 128, 128));
    EXPECT_EQ(row.GetNodeOffset(0), ivec3(-1));
    EXPECT_EQ(row.GetLeafPath({0, 0, 0}), -1);
    int visited = 0;
    row.ForEachLeaf([&](int, const ivec3&) { ++visited; });
    EXPECT_EQ(visited, 0);

    // Height 10 is the last whose node count is an int.
    EXPECT_TRUE(OctreeLayout({64, 64, 64}, 10).Valid());
    EXPECT_EQ(OctreeLayout({64, 64, 64}, 10).GetBlockCountPerFrame(), 1227133513);
    EXPECT_FALSE(OctreeLayout({64, 64, 64}, 11).Valid());
    EXPECT_EQ(OctreeLayout({64, 64, 64}, 11).GetBlockCountPerFrame(), -1);
    EXPECT_FALSE(OctreeLayout({64, 0, 64}, 1).Valid());
    EXPECT_FALSE(OctreeLayout({64, 64, 64}, -1).Valid());
}

TEST(OctreeLayout, PathNumberingByLevel)
{
    const int firstPaths[] = {0, 1, 9, 73, 585, 4681};
    for (int l = 0; l < 6; ++l)
    {
        EXPECT_EQ(OctreeLayout::GetLevelFirstPath(l), firstPaths[l]);
        EXPECT_EQ(OctreeLayout::GetBlockCountForHeight(l - 1), l == 0 ? -1 : firstPaths[l]);
        EXPECT_EQ(OctreeLayout::GetLevel(firstPaths[l]), l);
        if (l > 0)
        {
            EXPECT_EQ(OctreeLayout::GetLevel(firstPaths[l] - 1), l - 1);
        }
    }
    EXPECT_EQ(OctreeLayout::GetBlockCountForHeight(4), 4681);
    EXPECT_EQ(OctreeLayout::GetBlockCountForHeight(10), 1227133513);
    EXPECT_EQ(OctreeLayout::GetLevel(INT_MAX), 11);

    // Height 2: level 1 is paths 1..8, the leaves 9..72; parents climb to the root.
    const OctreeLayout h2({64, 64, 64}, 2);
    EXPECT_EQ(h2.GetFirstLeafPath(), 9);
    EXPECT_EQ(h2.GetBlockCountPerFrame(), 73);
    EXPECT_FALSE(h2.IsLeaf(8));
    EXPECT_TRUE(h2.IsLeaf(9));
    EXPECT_TRUE(h2.IsLeaf(72));
    EXPECT_FALSE(h2.IsLeaf(73));
    EXPECT_EQ(OctreeLayout::GetParent(72), 8);
    EXPECT_EQ(OctreeLayout::GetParent(8), 0);
    EXPECT_EQ(OctreeLayout::GetParent(0), -1);
    EXPECT_EQ(OctreeLayout::GetChild(8, 7), 72);
    EXPECT_EQ(OctreeLayout::GetChildIndex(72), 7);
    // The child's offset agrees with the cell numbering: child i of the root is the cell
    // of path i + 1.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(OctreeLayout::GetChildOffset(i), OctreeLayout::GetCell(i + 1)) << i;
    }

    // Out of range.
    EXPECT_EQ(OctreeLayout::GetChildOffset(8), ivec3(-1000));
    EXPECT_EQ(OctreeLayout::GetChildOffset(-1), ivec3(-1000));
    EXPECT_EQ(OctreeLayout::GetChild(0, 8), -1);
    EXPECT_EQ(OctreeLayout::GetChild(-1, 0), -1);
    EXPECT_EQ(OctreeLayout::GetChild(INT_MAX / 8, 7), -1);
    EXPECT_EQ(OctreeLayout::GetChildIndex(0), -1);
    EXPECT_EQ(OctreeLayout::GetLevel(-3), -1);
    EXPECT_EQ(OctreeLayout::GetCell(-3), ivec3(-1));
    EXPECT_EQ(OctreeLayout::GetPath(2, {4, 0, 0}), -1);
    EXPECT_EQ(OctreeLayout::GetPath(1, {0, -1, 0}), -1);
    EXPECT_EQ(OctreeLayout::GetPath(-1, {0, 0, 0}), -1);
    EXPECT_EQ(OctreeLayout::GetPath(12, {0, 0, 0}), -1);
    EXPECT_EQ(OctreeLayout::GetPath(11, {2047, 2047, 2047}), -1); // beyond int
    EXPECT_EQ(h2.GetNodeOffset(73), ivec3(-1));
    EXPECT_EQ(h2.GetNodeOffset(-1), ivec3(-1));
    EXPECT_EQ(h2.GetLeafGridCoordinate(8), ivec3(-1));
}

// Path <-> (level, cell) both ways, and parent <-> child, over whole levels and a sample of
// deep paths.
TEST(OctreeLayout, PathAndCellRoundTrip)
{
    for (int level = 0; level <= 3; ++level)
    {
        const int side = 1 << level;
        for (int z = 0; z < side; ++z)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    const int path = OctreeLayout::GetPath(level, {x, y, z});
                    ASSERT_EQ(path, ReferenceLeafPath({x, y, z}, level));
                    ASSERT_EQ(OctreeLayout::GetLevel(path), level);
                    ASSERT_EQ(OctreeLayout::GetCell(path), ivec3(x, y, z));
                }
    }

    std::vector<int> paths;
    for (int p = 0; p < 4681; ++p)
    {
        paths.push_back(p);
    }
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        paths.push_back(int(seed % 1227133513u)); // levels 0 to 9
    }
    for (int p : paths)
    {
        const int level = OctreeLayout::GetLevel(p);
        int depth = 0;
        for (int q = p; q > 0; q = (q - 1) / 8)
        {
            ++depth;
        }
        ASSERT_EQ(level, depth) << p;
        ASSERT_EQ(OctreeLayout::GetPath(level, OctreeLayout::GetCell(p)), p);
        ASSERT_EQ(ReferenceLeafPath(OctreeLayout::GetCell(p), level), p);
        if (p < INT_MAX / 8 - 1)
        {
            for (int i = 0; i < 8; ++i)
            {
                const int child = OctreeLayout::GetChild(p, i);
                ASSERT_EQ(child, 8 * p + 1 + i);
                ASSERT_EQ(OctreeLayout::GetParent(child), p);
                ASSERT_EQ(OctreeLayout::GetChildIndex(child), i);
                // The child's cell is the parent's doubled plus the index bits.
                const ivec3 bits(i & 1, (i >> 1) & 1, (i >> 2) & 1);
                ASSERT_EQ(OctreeLayout::GetCell(child), OctreeLayout::GetCell(p) * 2 + bits);
            }
        }
    }
}

TEST(OctreeLayout, NodeOffsetsOfTheWorkedExamples)
{
    // 1000 x 1000 x 100: leaves 1, 2, 3, 5 and 8.
    const OctreeLayout layout = OctreeLayout::FromImageSize({1000, 1000, 100});
    EXPECT_EQ(layout.GetNodeOffset(0), ivec3(0, 0, 0));
    EXPECT_EQ(layout.GetNodeExtent(0), ivec3(1000, 1000, 104));
    EXPECT_EQ(layout.GetNodeOffset(1), ivec3(0, 0, 0));
    EXPECT_EQ(layout.GetNodeOffset(2), ivec3(500, 0, 0));
    EXPECT_EQ(layout.GetNodeOffset(3), ivec3(0, 500, 0));
    EXPECT_EQ(layout.GetNodeOffset(5), ivec3(0, 0, 52));
    EXPECT_EQ(layout.GetNodeOffset(8), ivec3(500, 500, 52));
    EXPECT_EQ(layout.GetNodeExtent(8), ivec3(500, 500, 52));

    // Height 2, leaf grid to path.
    const OctreeLayout h2({64, 64, 64}, 2);
    EXPECT_EQ(h2.GetLeafPath({1, 0, 0}), 10);
    EXPECT_EQ(h2.GetLeafPath({2, 0, 0}), 17);
    EXPECT_EQ(h2.GetLeafPath({0, 0, 1}), 13);
    EXPECT_EQ(h2.GetLeafPath({3, 3, 3}), 72);
    EXPECT_EQ(h2.GetLeafPath({4, 0, 0}), -1);
    // Level index 43 (digits 5 then 3) of level 2 is path 52, at (192, 64, 128).
    EXPECT_EQ(h2.GetNodeOffset(52), ivec3(192, 64, 128));
    EXPECT_EQ(h2.GetLeafGridCoordinate(52), ivec3(3, 1, 2));
    EXPECT_EQ(h2.GetNodeOffset(8), ivec3(128, 128, 128));
    EXPECT_EQ(h2.GetNodeExtent(8), ivec3(128, 128, 128));
}

// Every node's offset, the leaves in walking order and the leaf grid map, against the walk
// from the root, for heights 0 to 4 and uneven block sizes.
TEST(OctreeLayout, WholeTreesMatchTheWalkFromTheRoot)
{
    const ivec3 blocks[] = {{500, 500, 52}, {4, 12, 8}, {2048, 2048, 4}, {500000, 52, 4}};
    for (const ivec3& block : blocks)
    {
        for (int h = 0; h <= 4; ++h)
        {
            SCOPED_TRACE(::testing::PrintToString(block) + " height " + std::to_string(h));
            const OctreeLayout layout(block, h);
            ASSERT_TRUE(layout.Valid());
            const int n = int(ReferenceNodeCount(h));
            ASSERT_EQ(layout.GetBlockCountPerFrame(), n);
            ASSERT_EQ(layout.GetPaddedSize(), block * (1 << h));
            ASSERT_EQ(layout.GetFirstLeafPath(), (n - 1) / 8);

            Walk walk;
            ReferenceWalk(0, 0, ivec3(0), layout.GetPaddedSize(), n, walk);
            ASSERT_EQ(int(walk.offsets.size()), n);
            for (const auto& [path, offset] : walk.offsets)
            {
                ASSERT_EQ(layout.GetNodeOffset(path), offset) << "path " << path;
                ASSERT_EQ(layout.GetNodeExtent(path), block * (1 << (h - walk.depths[path])));
                ASSERT_EQ(OctreeLayout::GetLevel(path), walk.depths[path]);
            }

            // Leaves: the last N - (N-1)/8 paths, met in increasing order.
            ASSERT_EQ(int(walk.leaves.size()), n - (n - 1) / 8);
            std::vector<int> visited;
            layout.ForEachLeaf(
                [&](int path, const ivec3& offset)
                {
                    visited.push_back(path);
                    EXPECT_EQ(offset, walk.offsets[path]);
                });
            ASSERT_EQ(visited, walk.leaves);

            // The grid map covers the whole 2^H grid; each leaf lies at grid * block size.
            const OctreeLayout::LeafGridMap map = layout.BuildLeafGridMap();
            ASSERT_EQ(map.size(), size_t(1) << (3 * h));
            for (int path : walk.leaves)
            {
                ASSERT_TRUE(layout.IsLeaf(path));
                const ivec3 grid = walk.offsets[path] / block;
                ASSERT_EQ(grid * block, walk.offsets[path]);
                ASSERT_EQ(map.at(grid), path);
                ASSERT_EQ(layout.GetLeafPath(grid), path);
                ASSERT_EQ(ReferenceLeafPath(grid, h), path);
                ASSERT_EQ(layout.GetLeafGridCoordinate(path), grid);
            }
            // Ordered by x, then y, then z.
            ivec3 previous(-1);
            for (const auto& [grid, path] : map)
            {
                ASSERT_TRUE(OctreeLayout::GridLess()(previous, grid));
                previous = grid;
            }
            if (h > 0)
            {
                const int side = 1 << h;
                EXPECT_EQ(map.begin()->first, ivec3(0, 0, 0));
                EXPECT_EQ(map.rbegin()->first, ivec3(side - 1));
                EXPECT_EQ(std::next(map.begin())->first, ivec3(0, 0, 1));
            }
        }
    }
}

// A deep tree: sampled leaves against the digit-sum formula; the last leaf ends the padding.
TEST(OctreeLayout, DeepTreesKeepTheirLeafGrid)
{
    const OctreeLayout layout({64, 68, 4}, 10);
    ASSERT_TRUE(layout.Valid());
    EXPECT_EQ(layout.GetPaddedSize(), ivec3(65536, 69632, 4096));
    const int side = 1 << 10;
    uint32_t seed = 777;
    for (int i = 0; i < 5000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const ivec3 g(seed % side, (seed >> 10) % side, (seed >> 20) % side);
        const int path = layout.GetLeafPath(g);
        ASSERT_EQ(path, ReferenceLeafPath(g, 10));
        ASSERT_TRUE(layout.IsLeaf(path));
        ASSERT_EQ(layout.GetNodeOffset(path), g * ivec3(64, 68, 4));
    }
    const int last = layout.GetBlockCountPerFrame() - 1;
    EXPECT_EQ(layout.GetLeafPath(ivec3(side - 1)), last);
    EXPECT_EQ(layout.GetNodeOffset(last) + layout.GetBlockSize(), layout.GetPaddedSize());
}
