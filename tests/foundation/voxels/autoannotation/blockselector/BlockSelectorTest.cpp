#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"

#include "foundation/voxels/autoannotation/blockselector/BlockSelectorProject.h"
#include "foundation/voxels/octree/OctreeLayout.h"
#include "geometryrenderer/GeometryRenderer.h"

#include <glm/common.hpp>
#include <gtest/gtest.h>
#include <random>

namespace
{
class FakeSelectorProject : public BlockSelectorProject
{
public:
    FakeSelectorProject(int height, int treeK, glm::vec3 min = glm::vec3(0.0f),
                        glm::vec3 max = glm::vec3(2.0f))
        : m_height(height), m_treeK(treeK), m_min(min), m_max(max)
    {
    }
    int GetBlockSelectorPyramidHeight() const override { return m_height; }
    int GetBlockSelectorTreeK() const override { return m_treeK; }
    void GetBlockSelectorVolumeBox(glm::vec3& min, glm::vec3& max) const override
    {
        min = m_min;
        max = m_max;
    }
    GeometryRenderer* GetBlockSelectorRenderer() const override { return &m_renderer; }
    GeometryRenderer& Renderer() { return m_renderer; }

private:
    int m_height, m_treeK;
    glm::vec3 m_min, m_max;
    mutable GeometryRenderer m_renderer;
};

struct DrawnBox
{
    glm::vec3 min, max;
    glm::ivec4 colour;
    float width;
};

// Every twelve line segments the renderer holds make one box.
std::vector<DrawnBox> DrawnBoxes(const GeometryRenderer& renderer)
{
    std::vector<DrawnBox> boxes;
    const auto& v = renderer.GetVertices();
    const auto& pairs = renderer.GetLineIndices();
    for (size_t i = 0; i + 24 <= pairs.size(); i += 24)
    {
        DrawnBox box{glm::vec3(1e9f), glm::vec3(-1e9f), v[size_t(pairs[i])].GetColour(),
                     v[size_t(pairs[i])].size};
        for (size_t j = i; j < i + 24; ++j)
        {
            box.min = glm::min(box.min, v[size_t(pairs[j])].position);
            box.max = glm::max(box.max, v[size_t(pairs[j])].position);
        }
        boxes.push_back(box);
    }
    return boxes;
}

// The selection as one bit per block of the current level, changed exactly as the
// selector's rules say: what the selector's sparse form must always answer like.
class DenseSelection
{
public:
    DenseSelection(int height, int treeK) : m_k(treeK), m_height(height), m_level(height)
    {
        m_bits.assign(Blocks(m_level), false);
    }
    size_t Blocks(int level) const
    {
        size_t n = 1;
        for (int i = 0; i < level; ++i)
            n *= size_t(m_k);
        return n;
    }
    glm::ivec3 Grid(int level) const { return {1 << level, 1 << level, m_k == 8 ? 1 << level : 1}; }
    void SetLevel(int level)
    {
        const int n = std::clamp(level, 0, m_height);
        if (n == m_level)
            return;
        std::vector<bool> next(Blocks(n), false);
        const bool coarser = n < m_level;
        const int g = 1 << (coarser ? m_level - n : n - m_level);
        const glm::ivec3 grid = Grid(coarser ? m_level : n);
        for (int x = 0; x < grid.x; ++x)
            for (int y = 0; y < grid.y; ++y)
                for (int z = 0; z < grid.z; ++z)
                {
                    const glm::ivec3 c(x, y, z), parent = c / g;
                    if (coarser)
                    {
                        const uint64_t p = BlockSelector::BlockIndex(parent, m_k, n);
                        next[p] = next[p] || m_bits[BlockSelector::BlockIndex(c, m_k, m_level)];
                    }
                    else
                        next[BlockSelector::BlockIndex(c, m_k, n)] =
                            m_bits[BlockSelector::BlockIndex(parent, m_k, m_level)];
                }
        m_bits = next;
        m_level = n;
    }
    void Set(const glm::ivec3& c, bool on)
    {
        m_bits[BlockSelector::BlockIndex(c, m_k, m_level)] = on;
    }
    void All(bool on) { m_bits.assign(m_bits.size(), on); }
    std::vector<uint64_t> Ids() const
    {
        std::vector<uint64_t> ids;
        const uint64_t offset = (Blocks(m_level) - 1) / uint64_t(m_k - 1);
        for (size_t b = 0; b < m_bits.size(); ++b)
            if (m_bits[b])
                ids.push_back(b + offset);
        return ids;
    }
    int Level() const { return m_level; }

private:
    int m_k, m_height, m_level;
    std::vector<bool> m_bits;
};
} // namespace

TEST(BlockSelector, ANewSelectorSitsAtThePyramidHeightWithNothingSelected)
{
    auto project = std::make_shared<FakeSelectorProject>(3, 8);
    BlockSelector selector(project);
    EXPECT_EQ(selector.GetLevel(), 3);
    EXPECT_TRUE(selector.GetSelectedBlocks().empty());
    EXPECT_FALSE(selector.HasSelection());
    EXPECT_EQ(selector.GetMenuRefreshFlags(), std::make_pair(true, true));
    selector.SelectAll();
    const std::vector<uint64_t> ids = selector.GetSelectedBlocks();
    ASSERT_EQ(ids.size(), 512u);
    EXPECT_EQ(ids.front(), 73u); // the first node of level 3: 1 + 8 + 64
    EXPECT_EQ(ids.back(), 584u);
    selector.SelectNone();
    EXPECT_TRUE(selector.GetSelectedBlocks().empty());
    EXPECT_FALSE(selector.HasSelection());
}

TEST(BlockSelector, LevelsAreClampedToTheTree)
{
    auto project = std::make_shared<FakeSelectorProject>(3, 8);
    BlockSelector selector(project);
    const std::vector<std::pair<int, int>> cases = {{-5, 0}, {2, 2}, {2, 2}, {99, 3}, {1, 1}};
    for (const auto& [asked, level] : cases)
    {
        selector.SetLevel(asked);
        EXPECT_EQ(selector.GetLevel(), level) << asked;
    }
    // A tree deeper than 32-bit block counts allow is handled to its deepest safe level.
    EXPECT_EQ(BlockSelector::MaxLevel(8), 10);
    EXPECT_EQ(BlockSelector::MaxLevel(4), 15);
    auto deep = std::make_shared<FakeSelectorProject>(12, 8);
    EXPECT_EQ(BlockSelector(deep).GetLevel(), 10);
}

TEST(BlockSelector, PicksSelectDeselectAndPreviewTheBlockUnderThePoint)
{
    auto project = std::make_shared<FakeSelectorProject>(3, 8);
    BlockSelector selector(project);
    selector.SetLevel(1);
    struct Case
    {
        glm::vec3 point;
        int mode;
        std::vector<uint64_t> ids; // selected afterwards
        bool drawn;
        glm::ivec4 colour;
    };
    const glm::ivec4 select(100, 255, 100, 255), deselect(255, 100, 150, 255);
    const std::vector<Case> cases = {
        {{1.5f, 0.5f, 0.5f}, 2, {2}, true, select},      // block (1, 0, 0): bit 1, node 2
        {{2.0f, 2.0f, 2.0f}, 2, {2, 8}, true, select},   // the far corner: the last block
        {{0.5f, 0.5f, 0.5f}, 0, {2, 8}, true, select},   // hover
        {{0.5f, 0.5f, 0.5f}, 7, {2, 8}, true, deselect}, // preview
        {{2.0f, 2.0f, 2.0f}, 3, {2}, true, deselect},
        {{2.01f, 0.5f, 0.5f}, 2, {2}, false, select}, // outside
        {{0.0f, 0.0f, -0.01f}, 2, {2}, false, select},
    };
    for (const Case& c : cases)
    {
        project->Renderer().Clear(false);
        selector.Pick(c.point, c.mode);
        EXPECT_EQ(selector.GetSelectedBlocks(), c.ids) << c.mode;
        const std::vector<DrawnBox> boxes = DrawnBoxes(project->Renderer());
        ASSERT_EQ(boxes.size(), c.drawn ? 1u : 0u) << c.mode;
        if (!c.drawn)
            continue;
        EXPECT_EQ(boxes[0].colour, c.colour);
        EXPECT_FLOAT_EQ(boxes[0].width, 0.003f);
        const glm::vec3 corner = glm::floor(glm::min(c.point, glm::vec3(1.999f)));
        EXPECT_LT(glm::length(boxes[0].min - (corner + 0.0015f)), 1e-5f);
        EXPECT_LT(glm::length(boxes[0].max - (corner + 1.0f - 0.0015f)), 1e-5f);
    }
    EXPECT_TRUE(selector.HasSelection());
}

TEST(BlockSelector, DrawShowsTheSelectedBlocksAndForgetsAnEmptySelection)
{
    auto project = std::make_shared<FakeSelectorProject>(2, 8, glm::vec3(-1.0f), glm::vec3(1.0f));
    BlockSelector selector(project);
    selector.Pick({-0.9f, -0.9f, -0.9f}, 2);
    selector.Pick({0.9f, -0.9f, 0.9f}, 2);
    project->Renderer().Clear(false); // the picks' own boxes
    selector.Draw();
    std::vector<DrawnBox> boxes = DrawnBoxes(project->Renderer());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_LT(glm::length(boxes[0].min - glm::vec3(-1.0f + 0.0005f)), 1e-5f);
    EXPECT_LT(glm::length(boxes[0].max - glm::vec3(-0.5f - 0.0005f)), 1e-5f);
    EXPECT_FLOAT_EQ(boxes[1].width, 0.001f);

    // Deselecting the last blocks by hand leaves the flag set until a draw finds nothing.
    selector.Pick({-0.9f, -0.9f, -0.9f}, 3);
    selector.Pick({0.9f, -0.9f, 0.9f}, 3);
    EXPECT_TRUE(selector.HasSelection());
    project->Renderer().Clear(false);
    selector.Draw();
    EXPECT_FALSE(selector.HasSelection());
    EXPECT_TRUE(DrawnBoxes(project->Renderer()).empty());

    selector.SelectAll();
    selector.SelectNone();
    selector.Draw();
    EXPECT_TRUE(DrawnBoxes(project->Renderer()).empty());
    EXPECT_FALSE(selector.HasSelection());
}

TEST(BlockSelector, AWholeDeepTreeIsSelectedAndDrawnWithoutABitPerBlock)
{
    // 8^10 blocks: one bit each would be 128 MiB, and a walk over them every frame.
    auto project = std::make_shared<FakeSelectorProject>(10, 8);
    BlockSelector selector(project);
    selector.SelectAll();
    selector.Pick({0.0f, 0.0f, 0.0f}, 3);
    project->Renderer().Clear(false);
    selector.Draw();
    // The root split down to the removed block: seven siblings at each of ten levels.
    EXPECT_EQ(DrawnBoxes(project->Renderer()).size(), 70u);
    selector.SetLevel(0);
    EXPECT_EQ(selector.GetSelectedBlocks(), std::vector<uint64_t>{0});
    selector.SetLevel(1);
    EXPECT_EQ(selector.GetSelectedBlocks().size(), 8u);
}

TEST(BlockSelector, AgreesWithOneBitPerBlockOverRandomEdits)
{
    for (const int k : {8, 4})
    {
        const int height = 3;
        auto project = std::make_shared<FakeSelectorProject>(height, k, glm::vec3(0.0f),
                                                             glm::vec3(8.0f, 8.0f, 4.0f));
        BlockSelector selector(project);
        DenseSelection dense(height, k);
        std::mt19937 random(7u + unsigned(k));
        std::uniform_real_distribution<float> along(0.0f, 1.0f);
        for (int step = 0; step < 600; ++step)
        {
            const int op = int(random() % 10);
            if (op < 6)
            {
                const glm::vec3 point =
                    glm::vec3(along(random), along(random), along(random)) * glm::vec3(8, 8, 4);
                const bool on = op < 4;
                selector.Pick(point, on ? 2 : 3);
                const glm::ivec3 grid = dense.Grid(dense.Level());
                const glm::ivec3 c =
                    glm::min(glm::ivec3(point / (glm::vec3(8, 8, 4) / glm::vec3(grid))), grid - 1);
                dense.Set(c, on);
            }
            else if (op < 9)
            {
                const int level = int(random() % 5) - 1;
                selector.SetLevel(level);
                dense.SetLevel(level);
            }
            else
            {
                const bool all = random() % 2 == 0;
                all ? selector.SelectAll() : selector.SelectNone();
                dense.All(all);
            }
            ASSERT_EQ(selector.GetSelectedBlocks(), dense.Ids()) << "K " << k << " step " << step;
        }
    }
}

TEST(BlockSelector, NodeIdsAndBlockCoordinatesFollowTheOctreeNumbering)
{
    for (int level = 0; level <= 4; ++level)
    {
        const OctreeLayout layout(glm::ivec3(4), level);
        const int side = 1 << level;
        for (int x = 0; x < side; ++x)
            for (int y = 0; y < side; ++y)
                for (int z = 0; z < side; ++z)
                {
                    const glm::ivec3 c(x, y, z);
                    const uint64_t id = BlockSelector::BlockIndex(c, 8, level) +
                                        uint64_t(OctreeLayout::GetLevelFirstPath(level));
                    ASSERT_EQ(id, uint64_t(layout.GetLeafPath(c))) << level;
                    ASSERT_EQ(BlockSelector::BlockCoordinates(id, 8, level), c);
                    // A tree of four children never splits z.
                    const uint64_t flat = BlockSelector::BlockIndex(c, 4, level) +
                                          ((uint64_t(1) << (2 * level)) - 1) / 3;
                    ASSERT_EQ(BlockSelector::BlockCoordinates(flat, 4, level), glm::ivec3(x, y, 0));
                }
    }
}

TEST(BlockSelector, MenuRefreshFlagsComeFromTheTwoBytes)
{
    auto project = std::make_shared<FakeSelectorProject>(1, 8);
    BlockSelector selector(project);
    const std::vector<std::pair<uint16_t, std::pair<bool, bool>>> cases = {{0x0000, {false, false}},
                                                                           {0x0001, {true, false}},
                                                                           {0x0100, {false, true}},
                                                                           {0x0202, {true, true}}};
    for (const auto& [flags, expected] : cases)
    {
        selector.SetMenuRefreshFlags(flags);
        EXPECT_EQ(selector.GetMenuRefreshFlags(), expected) << flags;
    }
}
