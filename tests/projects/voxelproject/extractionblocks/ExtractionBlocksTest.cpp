#include "projects/voxelproject/extractionblocks/ExtractionBlocks.h"
#include "configsettings/ConfigManager.h"
#include "support/ConfigSandbox.h"

#include <cstring>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{
// The level and grid position of every block, by walking down from the root: independent
// of the index arithmetic under test.
struct Place
{
    int level = 0;
    glm::ivec3 grid{0};
};

// Breadth first, children in position order: the order in which the numbering counts.
std::vector<Place> AllBlocks(int levels)
{
    std::vector<Place> blocks{Place{}};
    for (size_t n = 0; n < blocks.size(); ++n)
    {
        const Place parent = blocks[n];
        if (parent.level == levels)
            continue;
        for (int p = 0; p < 8; ++p)
            blocks.push_back({parent.level + 1,
                              parent.grid * 2 + glm::ivec3(p & 1, (p >> 1) & 1, (p >> 2) & 1)});
    }
    return blocks;
}

const glm::ivec3 kSteps[7] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                              {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
} // namespace

TEST(ExtractionBlocks, OctantsTileTheirParent)
{
    const ExtractionBox parent{{0.25f, -1.0f, 0.0f}, {0.75f, 1.0f, 0.5f}};
    float volume = 0.0f;
    for (int o = 0; o < 8; ++o)
    {
        const ExtractionBox child = OctantBox(parent, o);
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(child.min, parent.min)));
        EXPECT_TRUE(glm::all(glm::lessThanEqual(child.max, parent.max)));
        const glm::vec3 e = child.max - child.min;
        EXPECT_EQ(e, (parent.max - parent.min) * 0.5f);
        volume += e.x * e.y * e.z;
        for (int other = 0; other < 8; ++other)
            EXPECT_EQ(BoxesOverlap(child, OctantBox(parent, other)), other == o) << o << other;
    }
    const glm::vec3 e = parent.max - parent.min;
    EXPECT_FLOAT_EQ(volume, e.x * e.y * e.z);
    // Octant 1: the upper half in x only.
    const ExtractionBox one = OctantBox(parent, 1);
    EXPECT_EQ(one.min, glm::vec3(0.5f, -1.0f, 0.0f));
    EXPECT_EQ(one.max, glm::vec3(0.75f, 0.0f, 0.25f));
}

TEST(ExtractionBlocks, BoxesThatOnlyTouchDoNotOverlap)
{
    const ExtractionBox unit{{0, 0, 0}, {1, 1, 1}};
    struct Case
    {
        ExtractionBox other;
        bool overlaps;
    };
    const Case cases[] = {
        {{{1, 0, 0}, {2, 1, 1}}, false},
        {{{0, -1, 0}, {1, 0, 1}}, false},
        {{{0.99f, 0.99f, 0.99f}, {2, 2, 2}}, true},
        {{{0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}}, true},
        {{{-1, -1, -1}, {2, 2, 2}}, true},
        {{{0.5f, 0.5f, 1.5f}, {0.6f, 0.6f, 2}}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(BoxesOverlap(unit, c.other), c.overlaps);
        EXPECT_EQ(BoxesOverlap(c.other, unit), c.overlaps);
    }
}

TEST(ExtractionBlocks, WatertightSidesAndTheRegionInBlockUnits)
{
    VeTest::ConfigSandbox config;
    // A level-2 block (edge 0.25) at (0.25, 0.5, 0); the region cuts it at x = 0.3 and
    // y = 0.6, and covers it beyond on the others.
    const ExtractionBox block{{0.25f, 0.5f, 0.0f}, {0.5f, 0.75f, 0.25f}};
    const ExtractionBox region{{0.3f, 0.0f, -1.0f}, {0.9f, 0.6f, 0.25f}};
    WatertightSides sides{};
    ConfigManager::SetBoolVariable("watertight", true);
    ExtractionBox inBlock = WatertightClip(region, block, 0.25f, sides);
    EXPECT_EQ(sides, (WatertightSides{true, false, false, false, true, true}));
    EXPECT_NEAR(inBlock.min.x, 0.2f, 1e-6f);
    EXPECT_EQ(inBlock.min.y, 0.0f);
    EXPECT_EQ(inBlock.min.z, 0.0f);
    EXPECT_EQ(inBlock.max.x, 1.0f);
    EXPECT_NEAR(inBlock.max.y, 0.4f, 1e-6f);
    EXPECT_EQ(inBlock.max.z, 1.0f);

    ConfigManager::SetBoolVariable("watertight", false);
    sides.fill(true);
    inBlock = WatertightClip(region, block, 0.25f, sides);
    EXPECT_EQ(sides, WatertightSides{});
    EXPECT_NEAR(inBlock.min.x, 0.2f, 1e-6f);
}

TEST(ExtractionBlocks, NeighbourIndicesMatchAWalkOfTheTree)
{
    EXPECT_EQ(OctreeNeighbourIndex(0, 3), -1);
    EXPECT_EQ(OctreeNeighbourIndex(1, 0), 2);
    EXPECT_EQ(OctreeNeighbourIndex(2, 0), -1);
    EXPECT_EQ(OctreeNeighbourIndex(1, 6), 8);
    EXPECT_EQ(OctreeNeighbourIndex(8, 0), -1);
    EXPECT_EQ(OctreeNeighbourIndex(-4, 0), -1);
    EXPECT_EQ(OctreeNeighbourIndex(1, 7), -1);
    EXPECT_EQ(OctreeNeighbourIndex(1, -1), -1);

    const int levels = 3;
    const std::vector<Place> blocks = AllBlocks(levels);
    ASSERT_EQ(blocks.size(), size_t((512 * 8 - 1) / 7));
    for (size_t n = 0; n < blocks.size(); ++n)
    {
        const Place& at = blocks[n];
        for (int d = 0; d < 7; ++d)
        {
            const glm::ivec3 wanted = at.grid + kSteps[d];
            int32_t expected = -1;
            if (at.level > 0 && glm::all(glm::lessThan(wanted, glm::ivec3(1 << at.level))))
            {
                for (size_t m = 0; m < blocks.size(); ++m)
                    if (blocks[m].level == at.level && blocks[m].grid == wanted)
                        expected = int32_t(m);
            }
            ASSERT_EQ(OctreeNeighbourIndex(int32_t(n), d), expected) << n << " " << d;
        }
    }
}

TEST(ExtractionBlocks, BorderRegionsReassembleTheEnlargedBlock)
{
    // A volume of 2 x 2 x 2 blocks of an uneven size, random voxels.
    const glm::ivec3 b(4, 3, 5), volume = b * 2;
    std::mt19937 random(11);
    std::vector<uint16_t> voxels(size_t(volume.x) * volume.y * volume.z);
    for (uint16_t& v : voxels)
        v = uint16_t(random() % 60000 + 1);
    const auto at = [&](glm::ivec3 p) -> uint16_t
    {
        if (glm::any(glm::lessThan(p, glm::ivec3(0))) || glm::any(glm::greaterThanEqual(p, volume)))
            return 0;
        return voxels[size_t(p.x + volume.x * (p.y + volume.y * p.z))];
    };
    const auto origin = [&](int block)
    {
        const int p = block - 1;
        return glm::ivec3(p & 1, (p >> 1) & 1, (p >> 2) & 1) * b;
    };
    const glm::ivec3 e = b + 1;
    for (int block = 1; block <= 8; ++block)
    {
        // The block itself, then each neighbour's slab where the table puts it.
        std::vector<uint16_t> enlarged(size_t(e.x) * e.y * e.z, 0);
        const auto put = [&](glm::ivec3 q, uint16_t v)
        { enlarged[size_t(q.x + e.x * (q.y + e.y * q.z))] = v; };
        for (int z = 0; z < b.z; ++z)
            for (int y = 0; y < b.y; ++y)
                for (int x = 0; x < b.x; ++x)
                    put({x, y, z}, at(origin(block) + glm::ivec3(x, y, z)));
        for (int d = 0; d < 7; ++d)
        {
            const int32_t neighbour = OctreeNeighbourIndex(block, d);
            if (neighbour < 0)
                continue;
            const BorderRegion r = NeighbourBorderRegion(b, d);
            for (int z = 0; z < r.extent.z; ++z)
                for (int y = 0; y < r.extent.y; ++y)
                    for (int x = 0; x < r.extent.x; ++x)
                        put(r.offset + glm::ivec3(x, y, z),
                            at(origin(neighbour) + glm::ivec3(x, y, z)));
        }
        // A crop of the volume one voxel larger on the high sides.
        for (int z = 0; z < e.z; ++z)
            for (int y = 0; y < e.y; ++y)
                for (int x = 0; x < e.x; ++x)
                    ASSERT_EQ(enlarged[size_t(x + e.x * (y + e.y * z))],
                              at(origin(block) + glm::ivec3(x, y, z)))
                        << block << " at " << x << "," << y << "," << z;
    }
    const BorderRegion other = NeighbourBorderRegion(b, 9);
    EXPECT_EQ(other.extent, b);
    EXPECT_EQ(other.offset, b);
}
