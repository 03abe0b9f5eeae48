#include "foundation/voxels/projectblocks/detail/ProjectTree.h"

#include <algorithm>
#include <cmath>

namespace
{
// Axes halved per level: x and y always, z in an octree only.
int SplitAxes(int arity)
{
    return arity == 8 ? 3 : arity == 4 ? 2 : 0;
}
} // namespace

ProjectTree::ProjectTree(int arity, const glm::ivec3& blockSize, int pyramidHeight)
    : m_arity(arity), m_blockSize(blockSize), m_height(pyramidHeight)
{
    m_valid = SplitAxes(arity) != 0 && blockSize.x > 0 && blockSize.y > 0 && blockSize.z > 0 &&
              pyramidHeight >= 0 && pyramidHeight <= GetMaxLevel(arity);
}

int ProjectTree::GetMaxLevel(int arity)
{
    // The last path of level L is (k^(L+1) - 1) / (k - 1) - 1, which must stay below 2^31.
    return arity == 8 ? 10 : arity == 4 ? 15 : -1;
}

int64_t ProjectTree::GetLevelFirstPath(int arity, int level)
{
    const int bits = SplitAxes(arity);
    if (bits == 0 || level < 0 || level > GetMaxLevel(arity) + 1)
    {
        return -1;
    }
    return ((int64_t(1) << (bits * level)) - 1) / (arity - 1);
}

int64_t ProjectTree::GetLevelExtent(int level, int axis) const
{
    if (!HasLevel(level) || axis < 0 || axis > 2)
    {
        return 0;
    }
    const bool split = axis < SplitAxes(m_arity);
    return int64_t(m_blockSize[axis]) << (split ? level : 0);
}

int ProjectTree::GetLevelIndexAtPoint(int level, const glm::vec3& point) const
{
    if (!HasLevel(level))
    {
        return -1;
    }
    const int bits = SplitAxes(m_arity);
    const int64_t cells = int64_t(1) << level;
    int64_t cell[3] = {0, 0, 0};
    for (int a = 0; a < bits; ++a)
    {
        const double c = std::floor(double(point[a]) / double(m_blockSize[a]));
        if (std::isnan(c))
        {
            return -1;
        }
        // Every cell before the first acts as the first, every one beyond the last as the
        // last: clamping first keeps the conversion to an integer defined.
        cell[a] = int64_t(std::clamp(c, -1.0, double(cells)));
    }
    // Digit by digit from the root: the half size of each axis is halved per depth, and a
    // cell in the upper half sets that axis' bit of the digit.
    int64_t half[3] = {cells, cells, cells};
    int64_t index = 0;
    for (int g = level - 1; g >= 0; --g)
    {
        const int64_t place = int64_t(1) << (bits * g);
        for (int a = bits - 1; a >= 0; --a)
        {
            half[a] /= 2;
            if (cell[a] >= half[a])
            {
                cell[a] -= half[a];
                index += (int64_t(1) << a) * place;
            }
        }
    }
    return int(index);
}

int ProjectTree::GetPath(int level, int levelIndex) const
{
    if (level == 0)
    {
        return levelIndex == 0 ? 0 : -1;
    }
    const int64_t first = level <= GetMaxLevel(m_arity) ? GetLevelFirstPath(m_arity, level) : -1;
    const int64_t count = int64_t(1) << (SplitAxes(m_arity) * std::max(level, 0));
    if (first < 0 || levelIndex < 0 || levelIndex >= count)
    {
        return -1;
    }
    return int(first + levelIndex);
}

glm::vec3 ProjectTree::GetNodeOffset(int arity, const glm::ivec3& blockSize, int level,
                                     int levelIndex)
{
    glm::vec3 offset(0.0f);
    const int bits = SplitAxes(arity);
    if (bits == 0)
    {
        return offset;
    }
    const uint32_t index = uint32_t(levelIndex);
    // Digits above the 32 bits of the index are zero and move nothing, so a deep level
    // costs no more than the index has digits.
    for (int g = std::min(level - 1, 31 / bits); g >= 0; --g)
    {
        const uint64_t e = uint64_t(1) << (g * bits);
        const float half = std::ldexp(1.0f, g);
        if ((index & e) == e)
        {
            offset.x += half * float(blockSize.x);
        }
        if ((index & (2 * e)) == 2 * e)
        {
            offset.y += half * float(blockSize.y);
        }
        if (bits == 3 && (index & (4 * e)) == 4 * e)
        {
            offset.z += half * float(blockSize.z);
        }
    }
    return offset;
}
