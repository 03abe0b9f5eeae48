#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class BlockSelectorProject;

// The octree blocks a user marks at one resolution level as the area for machine-learning
// cell finding. The grid of level L has 2^L blocks along x and y and (K / 4)^L along z
// (K, the project's children per node, is 8 or 4); block b of a level is the one whose
// block index (BlockIndex) is b, and its node ID in the breadth-first numbering of the
// octree (root 0, children of c at c K + 1 .. c K + K) is b + (K^L - 1) / (K - 1).
//
//   BlockSelector selector(project);        // level = the project's pyramid height
//   selector.SetLevel(1);
//   selector.Pick(point, 2);                 // selects the block under the point
//   std::vector<uint64_t> ids = selector.GetSelectedBlocks();
//
// The selection is kept as the coarsest nodes wholly selected, not as one bit per block:
// selecting everything at the finest level of a deep tree costs one entry, and drawing,
// picking and level changes cost what the selection holds, not the size of the grid.
// Levels stop where K^L would no longer fit a 32-bit signed integer (10 for K = 8). Nothing
// of the selection is stored. The thread that owns the window only.
class VE_API BlockSelector
{
public:
    // Selected blocks are drawn one by one up to this many; a larger selection is drawn as
    // the boxes of the coarser nodes it is made of.
    static constexpr uint64_t k_maxDrawnBlocks = 4096;

    explicit BlockSelector(std::shared_ptr<BlockSelectorProject> project);

    int GetLevel() const { return m_level; }
    // Clamped to 0 .. the pyramid height. Going coarser selects a block when any block
    // under it was; going finer selects the blocks under each selected one.
    void SetLevel(int level);
    void SelectAll();
    void SelectNone();
    // `point` in the space of the project's volume box; mode 0 hover, 2 select, 3 deselect,
    // anything else a preview that changes nothing. A point outside the box (its faces
    // count as inside) does nothing; one on a far face picks the last block of that axis.
    void Pick(const glm::vec3& point, int mode);
    // The selected blocks for this frame, into the project's renderer.
    void Draw();
    // Node IDs of the selected blocks, in increasing block index.
    std::vector<uint64_t> GetSelectedBlocks() const;
    bool HasSelection() const { return m_hasSelection; }

    // One flag per hand's block-selector menu; set from the low byte (first) and the
    // high byte (second).
    std::pair<bool, bool> GetMenuRefreshFlags() const { return m_menuRefresh; }
    void SetMenuRefreshFlags(uint16_t flags);

    // Block index at level L of block coordinates: the sum over bits i < L of
    // K^i (x_i + 2 y_i + 4 z_i), bit 0 being the finest.
    static uint64_t BlockIndex(const glm::ivec3& coordinates, int treeK, int level);
    // Block coordinates of a node ID of level L (the inverse of BlockIndex and the ID
    // offset); for K = 4, z is 0.
    static glm::ivec3 BlockCoordinates(uint64_t nodeID, int treeK, int level);
    // The deepest level this class handles for a tree of K children.
    static int MaxLevel(int treeK);

private:
    // (level, block index at that level): every block of the current level under it is
    // selected. No entry lies under another.
    using Node = std::pair<int, uint64_t>;

    glm::ivec3 GridSize(int level) const;
    glm::vec3 CellSize(int level) const;
    uint64_t Power(int exponent) const; // K^exponent
    bool IsSelected(uint64_t block) const;
    void Select(uint64_t block);
    void Deselect(uint64_t block);
    uint64_t SelectedCount() const;
    void DrawNode(const Node& node, float inset, float width, bool select) const;

    std::shared_ptr<BlockSelectorProject> m_project;
    int m_treeK = 8;
    int m_pyramidHeight = 0;
    bool m_hasSelection = false;
    int m_level = 0;
    std::set<Node> m_selected;
    std::pair<bool, bool> m_menuRefresh{true, true};
};
