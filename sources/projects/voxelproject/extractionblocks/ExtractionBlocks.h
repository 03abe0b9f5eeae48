#pragma once
#include <array>
#include <cstdint>
#include <glm/vec3.hpp>

// The geometry a surface extraction needs to cut its work into octree blocks. Boxes are in
// normalised project coordinates (the whole volume is the unit cube) unless said
// otherwise. Blocks are numbered as a linear octree: the root is 0, the children of m are
// 8m + 1 .. 8m + 8, child position bit 0 the upper half in x, bit 1 in y, bit 2 in z.
// Neighbour directions: 0 +x, 1 +y, 2 +z, 3 +x+y, 4 +x+z, 5 +y+z, 6 +x+y+z.
// All of it is pure and runs on any thread.

struct ExtractionBox
{
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

// Minimum faces (x, y, z), then maximum faces (x, y, z): the region's face cuts the block.
using WatertightSides = std::array<bool, 6>;

// The child box of `octant` (0 .. 7): the upper half on every axis whose bit is set.
ExtractionBox OctantBox(const ExtractionBox& box, int octant);

// Strict: boxes that only touch do not overlap.
bool BoxesOverlap(const ExtractionBox& a, const ExtractionBox& b);

// The region inside the block in block units ([0, 1] per axis), the block's edge being
// `blockEdge` on every axis. With the setting "watertight" on, `sides` tells which faces
// of the region cut the block; with it off all are clear.
ExtractionBox WatertightClip(const ExtractionBox& region, const ExtractionBox& block,
                             float blockEdge, WatertightSides& sides);

// The block of the same level one block further along every axis of `direction`, or -1
// when that lies outside the tree (and for the root, an invalid index or direction).
int32_t OctreeNeighbourIndex(int32_t block, int direction);

// The slab a neighbour in `direction` lends to a block of `blockSize` voxels enlarged by
// one layer on its +x, +y and +z sides: its extent, taken from the neighbour's low corner,
// and where it goes in the enlarged raster.
struct BorderRegion
{
    glm::ivec3 extent{0};
    glm::ivec3 offset{0};
};
BorderRegion NeighbourBorderRegion(const glm::ivec3& blockSize, int direction);
