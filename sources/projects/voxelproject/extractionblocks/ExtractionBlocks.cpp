#include "projects/voxelproject/extractionblocks/ExtractionBlocks.h"

#include "configsettings/ConfigManager.h"
#include "qeframework/qeassert/VeAssert.h"

#include <glm/glm.hpp>
#include <limits>

namespace
{
// The axes of each direction as child-position bits.
constexpr int kDirectionAxes[7] = {1, 2, 4, 3, 5, 6, 7};

int64_t NeighbourByAxes(int64_t block, int axes)
{
    if (block <= 0)
        return -1;
    const int position = int((block - 1) % 8);
    const int64_t parent = (block - 1) / 8;
    const int carried = axes & position;
    if (carried == 0)
        return 8 * parent + 1 + (position | axes);
    const int64_t parentNeighbour = NeighbourByAxes(parent, carried);
    if (parentNeighbour < 0)
        return -1;
    return 8 * parentNeighbour + 1 + (position ^ axes);
}
} // namespace

ExtractionBox OctantBox(const ExtractionBox& box, int octant)
{
    VEASSERT(octant >= 0 && octant <= 7, "No octant %d", octant);
    if (octant < 0 || octant > 7)
        return box;
    ExtractionBox child = box;
    for (int a = 0; a < 3; ++a)
    {
        const float middle = (box.min[a] + box.max[a]) * 0.5f;
        if ((octant >> a) & 1)
            child.min[a] = middle;
        else
            child.max[a] = middle;
    }
    return child;
}

bool BoxesOverlap(const ExtractionBox& a, const ExtractionBox& b)
{
    return glm::all(glm::lessThan(a.min, b.max)) && glm::all(glm::greaterThan(a.max, b.min));
}

ExtractionBox WatertightClip(const ExtractionBox& region, const ExtractionBox& block,
                             float blockEdge, WatertightSides& sides)
{
    const bool watertight = ConfigManager::GetBoolVariable("watertight");
    for (int a = 0; a < 3; ++a)
    {
        sides[a] = watertight && block.min[a] <= region.min[a] && region.min[a] <= block.max[a];
        sides[3 + a] = watertight && block.min[a] <= region.max[a] && region.max[a] <= block.max[a];
    }
    ExtractionBox clipped;
    clipped.min = glm::clamp((region.min - block.min) / blockEdge, 0.0f, 1.0f);
    clipped.max = glm::clamp((region.max - block.min) / blockEdge, 0.0f, 1.0f);
    return clipped;
}

int32_t OctreeNeighbourIndex(int32_t block, int direction)
{
    if (direction < 0 || direction > 6)
        return -1;
    const int64_t neighbour = NeighbourByAxes(block, kDirectionAxes[direction]);
    return neighbour > std::numeric_limits<int32_t>::max() ? -1 : int32_t(neighbour);
}

BorderRegion NeighbourBorderRegion(const glm::ivec3& blockSize, int direction)
{
    if (direction < 0 || direction > 6)
        return {blockSize, blockSize};
    const int axes = kDirectionAxes[direction];
    BorderRegion region;
    for (int a = 0; a < 3; ++a)
    {
        const bool along = (axes >> a) & 1;
        region.extent[a] = along ? 1 : blockSize[a];
        region.offset[a] = along ? blockSize[a] : 0;
    }
    return region;
}
