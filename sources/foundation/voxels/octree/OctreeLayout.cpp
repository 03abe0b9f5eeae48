#include "foundation/voxels/octree/OctreeLayout.h"

#include <climits>

namespace
{
// Levels whose first path is still an int; level 11 is only partly numbered.
constexpr int kMaxLevel = 11;

bool FitsInt(int64_t v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

int64_t LevelFirstPath(int level)
{
    return ((int64_t(1) << (3 * level)) - 1) / 7;
}

// Scales a size by 2^shift, or -1 where the result is not an int.
int ScaleOrMinusOne(int v, int shift)
{
    if (shift < 0 || shift > 31)
    {
        return -1;
    }
    const int64_t scaled = int64_t(v) * (int64_t(1) << shift);
    return FitsInt(scaled) ? int(scaled) : -1;
}
} // namespace

OctreeLayout::OctreeLayout(const glm::ivec3& blockSize, int pyramidHeight)
    : m_blockSize(blockSize), m_height(pyramidHeight)
{
    const int64_t count = GetBlockCountForHeight(pyramidHeight);
    m_blockCountPerFrame = (count >= 0 && FitsInt(count)) ? int(count) : -1;
    for (int a = 0; a < 3; ++a)
    {
        m_paddedSize[a] = ScaleOrMinusOne(blockSize[a], pyramidHeight);
    }
    m_valid = blockSize.x > 0 && blockSize.y > 0 && blockSize.z > 0 && pyramidHeight >= 0 &&
              m_blockCountPerFrame > 0 && m_paddedSize.x > 0 && m_paddedSize.y > 0 &&
              m_paddedSize.z > 0;
}

OctreeLayout OctreeLayout::FromImageSize(const glm::ivec3& imageSize)
{
    if (imageSize.x <= 0 || imageSize.y <= 0 || imageSize.z <= 0)
    {
        return OctreeLayout();
    }
    int64_t x = imageSize.x;
    int64_t y = imageSize.y;
    int64_t z = imageSize.z;
    int height = 0;
    // The volume of a huge image overflows even 64 bits; that too exceeds the cap.
    auto exceedsCap = [](uint64_t x, uint64_t y, uint64_t z)
    {
        uint64_t xy = 0;
        uint64_t xyz = 0;
        return __builtin_mul_overflow(x, y, &xy) || __builtin_mul_overflow(xy, z, &xyz) ||
               xyz > MaxBlockVoxels;
    };
    while (exceedsCap(x, y, z))
    {
        x = x / 2 + x % 2;
        y = y / 2 + y % 2;
        z = z / 2 + z % 2;
        ++height;
    }
    // The cap holds before the rounding, so each side is at most 2^26 here.
    auto roundUp4 = [](int64_t v) { return int((v + 3) & ~int64_t(3)); };
    return OctreeLayout(glm::ivec3(roundUp4(x), roundUp4(y), roundUp4(z)), height);
}

int OctreeLayout::GetFirstLeafPath() const
{
    return m_valid ? GetLevelFirstPath(m_height) : -1;
}

bool OctreeLayout::IsLeaf(int path) const
{
    return m_valid && path >= GetLevelFirstPath(m_height) && path < m_blockCountPerFrame;
}

glm::ivec3 OctreeLayout::GetNodeOffset(int path) const
{
    if (!m_valid || path < 0 || path >= m_blockCountPerFrame)
    {
        return glm::ivec3(-1);
    }
    return GetCell(path) * GetNodeExtent(path);
}

glm::ivec3 OctreeLayout::GetNodeExtent(int path) const
{
    if (!m_valid || path < 0 || path >= m_blockCountPerFrame)
    {
        return glm::ivec3(-1);
    }
    return m_blockSize * (1 << (m_height - GetLevel(path)));
}

int OctreeLayout::GetLeafPath(const glm::ivec3& gridCoordinate) const
{
    return m_valid ? GetPath(m_height, gridCoordinate) : -1;
}

glm::ivec3 OctreeLayout::GetLeafGridCoordinate(int path) const
{
    return IsLeaf(path) ? GetCell(path) : glm::ivec3(-1);
}

OctreeLayout::LeafGridMap OctreeLayout::BuildLeafGridMap() const
{
    LeafGridMap map;
    ForEachLeaf([&](int path, const glm::ivec3&) { map.emplace(GetCell(path), path); });
    return map;
}

int64_t OctreeLayout::GetBlockCountForHeight(int pyramidHeight)
{
    // 8^(H+1) must fit 63 bits.
    if (pyramidHeight < 0 || pyramidHeight > 19)
    {
        return -1;
    }
    return LevelFirstPath(pyramidHeight + 1);
}

int OctreeLayout::GetLevelFirstPath(int level)
{
    return (level < 0 || level > kMaxLevel) ? -1 : int(LevelFirstPath(level));
}

int OctreeLayout::GetLevel(int path)
{
    if (path < 0)
    {
        return -1;
    }
    int level = 0;
    while (LevelFirstPath(level + 1) <= path)
    {
        ++level;
    }
    return level;
}

int OctreeLayout::GetParent(int path)
{
    return path > 0 ? (path - 1) / 8 : -1;
}

int OctreeLayout::GetChild(int path, int childIndex)
{
    if (path < 0 || childIndex < 0 || childIndex > 7)
    {
        return -1;
    }
    const int64_t child = int64_t(path) * 8 + 1 + childIndex;
    return FitsInt(child) ? int(child) : -1;
}

glm::ivec3 OctreeLayout::GetChildOffset(int childIndex)
{
    if (childIndex < 0 || childIndex > 7)
    {
        return glm::ivec3(-1000, -1000, -1000);
    }
    return glm::ivec3(childIndex & 1, (childIndex >> 1) & 1, (childIndex >> 2) & 1);
}

int OctreeLayout::GetChildIndex(int path)
{
    return path > 0 ? (path - 1) % 8 : -1;
}

int OctreeLayout::GetPath(int level, const glm::ivec3& cell)
{
    if (level < 0 || level > kMaxLevel)
    {
        return -1;
    }
    const int side = 1 << level;
    for (int a = 0; a < 3; ++a)
    {
        if (cell[a] < 0 || cell[a] >= side)
        {
            return -1;
        }
    }
    // Interleave the coordinates' bits: x lowest, then y, then z.
    int64_t index = 0;
    for (int bit = 0; bit < level; ++bit)
    {
        const int64_t digit =
            ((cell.x >> bit) & 1) | (((cell.y >> bit) & 1) << 1) | (((cell.z >> bit) & 1) << 2);
        index |= digit << (3 * bit);
    }
    const int64_t path = LevelFirstPath(level) + index;
    return FitsInt(path) ? int(path) : -1;
}

glm::ivec3 OctreeLayout::GetCell(int path)
{
    const int level = GetLevel(path);
    if (level < 0)
    {
        return glm::ivec3(-1);
    }
    const int64_t index = path - LevelFirstPath(level);
    glm::ivec3 cell(0);
    for (int bit = 0; bit < level; ++bit)
    {
        const int digit = int((index >> (3 * bit)) & 7);
        cell.x |= (digit & 1) << bit;
        cell.y |= ((digit >> 1) & 1) << bit;
        cell.z |= ((digit >> 2) & 1) << bit;
    }
    return cell;
}
