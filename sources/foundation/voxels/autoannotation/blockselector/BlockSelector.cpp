#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"

#include "foundation/voxels/autoannotation/blockselector/BlockSelectorProject.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"

#include <algorithm>
#include <glm/common.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <limits>
#include <map>
#include <utility>

namespace
{
const glm::ivec4 kSelectColour(100, 255, 100, 255);
const glm::ivec4 kDeselectColour(255, 100, 150, 255);

int ValidK(int treeK)
{
    return treeK == 4 ? 4 : 8;
}

// Coordinates of block index `index` at `level` (bit i of each coordinate from digit i).
glm::ivec3 IndexCoordinates(uint64_t index, int treeK, int level)
{
    glm::ivec3 c(0);
    for (int i = 0; i < level; ++i)
    {
        const uint64_t digit = index % uint64_t(treeK);
        index /= uint64_t(treeK);
        c.x += int(digit % 2) << i;
        c.y += int((digit / 2) % 2) << i;
        c.z += int(digit / 4) << i;
    }
    return c;
}
} // namespace

BlockSelector::BlockSelector(std::shared_ptr<BlockSelectorProject> project)
    : m_project(std::move(project))
{
    if (m_project)
    {
        m_treeK = ValidK(m_project->GetBlockSelectorTreeK());
        m_pyramidHeight =
            std::clamp(m_project->GetBlockSelectorPyramidHeight(), 0, MaxLevel(m_treeK));
    }
    m_level = m_pyramidHeight;
}

int BlockSelector::MaxLevel(int treeK)
{
    // K^L must stay below 2^31.
    int level = 0;
    for (int64_t blocks = ValidK(treeK); blocks <= std::numeric_limits<int32_t>::max();
         blocks *= ValidK(treeK))
        ++level;
    return level;
}

uint64_t BlockSelector::Power(int exponent) const
{
    uint64_t value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= uint64_t(m_treeK);
    return value;
}

glm::ivec3 BlockSelector::GridSize(int level) const
{
    return glm::ivec3(1 << level, 1 << level, m_treeK == 8 ? 1 << level : 1);
}

glm::vec3 BlockSelector::CellSize(int level) const
{
    glm::vec3 min(0.0f), max(0.0f);
    if (m_project)
        m_project->GetBlockSelectorVolumeBox(min, max);
    return (max - min) / glm::vec3(GridSize(level));
}

void BlockSelector::SetLevel(int level)
{
    const int next = std::clamp(level, 0, m_pyramidHeight);
    if (next == m_level)
        return;
    if (next < m_level)
    {
        // A coarser block is selected when any block under it was.
        std::set<Node> coarser;
        for (const Node& node : m_selected)
        {
            if (node.first <= next)
                coarser.insert(node);
            else
                coarser.insert({next, node.second / Power(node.first - next)});
        }
        // Entries that now lie under a coarser one go.
        m_selected.clear();
        for (const Node& node : coarser)
        {
            bool covered = false;
            for (int l = 0; l < node.first && !covered; ++l)
                covered = coarser.count({l, node.second / Power(node.first - l)}) != 0;
            if (!covered)
                m_selected.insert(node);
        }
    }
    // Going finer, every entry already stands for all the blocks under it.
    m_level = next;
}

bool BlockSelector::IsSelected(uint64_t block) const
{
    for (int l = 0; l <= m_level; ++l)
        if (m_selected.count({l, block / Power(m_level - l)}))
            return true;
    return false;
}

void BlockSelector::Select(uint64_t block)
{
    if (!IsSelected(block))
        m_selected.insert({m_level, block});
}

void BlockSelector::Deselect(uint64_t block)
{
    for (int l = 0; l <= m_level; ++l)
    {
        const Node ancestor{l, block / Power(m_level - l)};
        if (!m_selected.erase(ancestor))
            continue;
        // Split the selected ancestor down to the block: every sibling on the way stays.
        for (int depth = l + 1; depth <= m_level; ++depth)
        {
            const uint64_t onPath = block / Power(m_level - depth);
            const uint64_t first = (onPath / uint64_t(m_treeK)) * uint64_t(m_treeK);
            for (uint64_t child = first; child < first + uint64_t(m_treeK); ++child)
                if (child != onPath)
                    m_selected.insert({depth, child});
        }
        return;
    }
}

uint64_t BlockSelector::SelectedCount() const
{
    uint64_t count = 0;
    for (const Node& node : m_selected)
        count += Power(m_level - node.first);
    return count;
}

void BlockSelector::SelectAll()
{
    m_selected = {{0, 0}};
    m_hasSelection = true;
}

void BlockSelector::SelectNone()
{
    m_selected.clear();
    m_hasSelection = false;
}

void BlockSelector::Pick(const glm::vec3& point, int mode)
{
    if (!m_project)
        return;
    glm::vec3 min(0.0f), max(0.0f);
    m_project->GetBlockSelectorVolumeBox(min, max);
    if (glm::any(glm::lessThan(point, min)) || glm::any(glm::greaterThan(point, max)))
        return;
    const glm::vec3 cell = CellSize(m_level);
    const glm::ivec3 grid = GridSize(m_level);
    glm::ivec3 c(0);
    for (int a = 0; a < 3; ++a)
        c[a] = cell[a] > 0.0f ? std::clamp(int((point[a] - min[a]) / cell[a]), 0, grid[a] - 1) : 0;
    const uint64_t block = BlockIndex(c, m_treeK, m_level);
    bool select = true;
    switch (mode)
    {
    case 2:
        Select(block);
        m_hasSelection = true;
        break;
    case 3:
        Deselect(block);
        select = false;
        break;
    case 0:
        break;
    default:
        select = false;
        break;
    }
    DrawNode({m_level, block}, 0.0015f, 0.003f, select);
}

void BlockSelector::DrawNode(const Node& node, float inset, float width, bool select) const
{
    GeometryRenderer* renderer = m_project ? m_project->GetBlockSelectorRenderer() : nullptr;
    if (!renderer)
        return;
    glm::vec3 min(0.0f), max(0.0f);
    m_project->GetBlockSelectorVolumeBox(min, max);
    const glm::vec3 cell = CellSize(node.first);
    const glm::vec3 c(IndexCoordinates(node.second, m_treeK, node.first));
    UserGeometrySync unshared;
    renderer->DrawBox(unshared, min + cell * c + inset, min + cell * (c + 1.0f) - inset,
                      glm::mat4(1.0f), 0.0f, width, select ? &kSelectColour : &kDeselectColour);
}

void BlockSelector::Draw()
{
    if (!m_hasSelection)
        return;
    if (m_selected.empty())
    {
        m_hasSelection = false;
        return;
    }
    const bool eachBlock = SelectedCount() <= k_maxDrawnBlocks;
    for (const Node& node : m_selected)
    {
        if (!eachBlock)
        {
            DrawNode(node, 0.0005f, 0.001f, true);
            continue;
        }
        const uint64_t span = Power(m_level - node.first);
        for (uint64_t b = node.second * span; b < (node.second + 1) * span; ++b)
            DrawNode({m_level, b}, 0.0005f, 0.001f, true);
    }
}

std::vector<uint64_t> BlockSelector::GetSelectedBlocks() const
{
    const uint64_t offset = (Power(m_level) - 1) / uint64_t(m_treeK - 1);
    std::vector<uint64_t> ids;
    ids.reserve(size_t(SelectedCount()));
    // The entries are ordered by level first; their blocks are gathered, then sorted.
    for (const Node& node : m_selected)
    {
        const uint64_t span = Power(m_level - node.first);
        for (uint64_t b = node.second * span; b < (node.second + 1) * span; ++b)
            ids.push_back(b + offset);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void BlockSelector::SetMenuRefreshFlags(uint16_t flags)
{
    m_menuRefresh = {(flags & 0xFF) != 0, (flags >> 8) != 0};
}

uint64_t BlockSelector::BlockIndex(const glm::ivec3& coordinates, int treeK, int level)
{
    const uint64_t k = uint64_t(ValidK(treeK));
    uint64_t index = 0, weight = 1;
    for (int i = 0; i < level; ++i, weight *= k)
    {
        const uint64_t x = (uint64_t(coordinates.x) >> i) & 1u;
        const uint64_t y = (uint64_t(coordinates.y) >> i) & 1u;
        const uint64_t z = k == 8 ? (uint64_t(coordinates.z) >> i) & 1u : 0u;
        index += weight * (x + 2 * y + 4 * z);
    }
    return index;
}

glm::ivec3 BlockSelector::BlockCoordinates(uint64_t nodeID, int treeK, int level)
{
    const uint64_t k = uint64_t(ValidK(treeK));
    uint64_t levelStart = 0, width = 1;
    for (int i = 0; i < level; ++i, width *= k)
        levelStart += width;
    return IndexCoordinates(nodeID - levelStart, int(k), level);
}
