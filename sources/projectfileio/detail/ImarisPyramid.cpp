#include "projectfileio/detail/ImarisPyramid.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>

namespace ProjectIO
{
namespace
{
// Chunks larger than this along an axis are not a useful block grid.
constexpr int kMaxChunkSide = 1 << 16;
} // namespace

OctreeLayout ImarisPyramid::ChooseLayout(const glm::ivec3& imageSize, const glm::ivec3& chunk)
{
    if (imageSize.x <= 0 || imageSize.y <= 0 || imageSize.z <= 0)
    {
        return OctreeLayout();
    }
    // Whole chunks per block, so that reading a block decodes no chunk that another
    // block of the level needs too; sides stay multiples of 4.
    glm::ivec3 unit(4);
    const bool chunked =
        chunk.x > 0 && chunk.y > 0 && chunk.z > 0 && chunk.x <= kMaxChunkSide &&
        chunk.y <= kMaxChunkSide && chunk.z <= kMaxChunkSide &&
        uint64_t(chunk.x) * uint64_t(chunk.y) * uint64_t(chunk.z) <= OctreeLayout::MaxBlockVoxels;
    if (chunked)
    {
        for (int a = 0; a < 3; ++a)
        {
            unit[a] = std::lcm(chunk[a], 4);
        }
    }
    // The lowest tree whose blocks, each side the image's halved and rounded up to
    // whole units, stay within the target side (or one unit where that is larger).
    auto blockAt = [&](int height)
    {
        glm::ivec3 block;
        for (int a = 0; a < 3; ++a)
        {
            const int64_t halved = (int64_t(imageSize[a]) + (int64_t(1) << height) - 1) >> height;
            block[a] = int((halved + unit[a] - 1) / unit[a] * unit[a]);
        }
        return block;
    };
    int height = 0;
    while (height < kMaxHeight)
    {
        const glm::ivec3 block = blockAt(height);
        if (block.x <= std::max(kTargetBlockSide, unit.x) &&
            block.y <= std::max(kTargetBlockSide, unit.y) &&
            block.z <= std::max(kTargetBlockSide, unit.z))
        {
            break;
        }
        ++height;
    }
    const glm::ivec3 block = blockAt(height);
    if (uint64_t(block.x) * uint64_t(block.y) * uint64_t(block.z) > OctreeLayout::MaxBlockVoxels)
    {
        return OctreeLayout::FromImageSize(imageSize);
    }
    return OctreeLayout(block, height);
}

std::optional<glm::ivec3> ImarisPyramid::LevelExponents(const glm::ivec3& imageSize,
                                                        const glm::ivec3& levelSize)
{
    glm::ivec3 exponents;
    for (int a = 0; a < 3; ++a)
    {
        const int64_t s = imageSize[a];
        const int64_t l = levelSize[a];
        int k = 0;
        for (; k < 31; ++k)
        {
            const int64_t p = int64_t(1) << k;
            const int64_t down = s / p;
            const int64_t up = (s + p - 1) / p;
            if (l == up || (down >= 1 && l == down))
            {
                break;
            }
        }
        if (k == 31 || l < 1)
        {
            return std::nullopt;
        }
        exponents[a] = k;
    }
    return exponents;
}

ImarisPyramid::ImarisPyramid(const OctreeLayout& layout, const std::vector<glm::ivec3>& levelSizes)
    : m_layout(layout), m_imageSize(levelSizes.empty() ? glm::ivec3(0) : levelSizes.front())
{
    for (size_t level = 0; level < levelSizes.size(); ++level)
    {
        const std::optional<glm::ivec3> e = LevelExponents(m_imageSize, levelSizes[level]);
        m_exponents.push_back(e ? *e : glm::ivec3(-1));
        if (!e)
        {
            m_unusable.push_back(int(level));
        }
    }
}

glm::ivec3 ImarisPyramid::GetLevelExponents(int level) const
{
    return level >= 0 && size_t(level) < m_exponents.size() ? m_exponents[size_t(level)]
                                                            : glm::ivec3(-1);
}

ImarisPyramid::Node ImarisPyramid::NodeOfPath(int path) const
{
    const int exponent = m_layout.GetPyramidHeight() - OctreeLayout::GetLevel(path);
    return Node{glm::ivec3(exponent), OctreeLayout::GetCell(path)};
}

bool ImarisPyramid::IsOutside(const Node& node) const
{
    for (int a = 0; a < 3; ++a)
    {
        const int64_t offset = (int64_t(node.cell[a]) * m_layout.GetBlockSize()[a])
                               << node.exponents[a];
        if (offset >= m_imageSize[a])
        {
            return true;
        }
    }
    return false;
}

int ImarisPyramid::ExactLevel(const glm::ivec3& exponents) const
{
    for (size_t level = 0; level < m_exponents.size(); ++level)
    {
        if (m_exponents[level] == exponents)
        {
            return int(level);
        }
    }
    return -1;
}

int ImarisPyramid::SourceLevel(const glm::ivec3& exponents) const
{
    int best = 0;
    int bestSum = 0;
    for (size_t level = 1; level < m_exponents.size(); ++level)
    {
        const glm::ivec3& e = m_exponents[level];
        if (e.x < 0 || e.x > exponents.x || e.y > exponents.y || e.z > exponents.z)
        {
            continue;
        }
        if (e.x + e.y + e.z > bestSum)
        {
            best = int(level);
            bestSum = e.x + e.y + e.z;
        }
    }
    return best;
}

glm::ivec3 ImarisPyramid::Border(const Node& node) const
{
    // A conversion gives a leaf the overhang (offset + block - image), a node the
    // largest overhang of its children as its border, and itself half of that. Over
    // the chain of halvings that is the node's own overhang, shifted once per level
    // between the node's children and the leaves.
    glm::ivec3 border(0);
    for (int a = 0; a < 3; ++a)
    {
        const int e = node.exponents[a];
        if (e < 1)
        {
            continue;
        }
        const int64_t extent = int64_t(m_layout.GetBlockSize()[a]) << e;
        const int64_t over = int64_t(node.cell[a]) * extent + extent - m_imageSize[a];
        border[a] = over <= 0 ? 0 : int(std::min<int64_t>(over >> (e - 1), INT_MAX));
    }
    return border;
}
} // namespace ProjectIO
