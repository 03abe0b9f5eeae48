#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/octree/OctreeLayout.h"

#include <glm/vec3.hpp>
#include <optional>
#include <vector>

namespace ProjectIO
{
// How the block tree of a project lies over the resolution levels of an Imaris file
// (layout and reasons: docs/project-storage.md, "Imaris files").
//
// A node is a block of voxels that each cover 2^exponents full-resolution voxels
// per axis, at `cell` (in blocks) of that resolution. The tree's nodes have equal
// exponents on the three axes (H - level); nodes with unequal ones lie between the
// tree's levels, where the file's levels halve some axes and not others.
class VE_API ImarisPyramid
{
public:
    // The tree is the lowest whose blocks, whole chunks of the finest level, hold at
    // most this many voxels along each axis (one chunk where a chunk is larger).
    static constexpr int kTargetBlockSide = 128;
    // Heights beyond this do not number their nodes in an int.
    static constexpr int kMaxHeight = 10;

    struct Node
    {
        glm::ivec3 exponents{0, 0, 0};
        glm::ivec3 cell{0, 0, 0};
    };

    // The tree for an image whose finest level is stored in chunks of `chunk` voxels
    // ((0, 0, 0): not chunked): each block side the image's halved H times, rounded up
    // to whole chunks and to a multiple of 4. Not Valid when the image is larger than a
    // tree can number.
    static OctreeLayout ChooseLayout(const glm::ivec3& imageSize, const glm::ivec3& chunk);

    // log2 of how many image voxels one voxel of a level covers, per axis: the least
    // k with the level's size the image's divided by 2^k, rounded down or up. None
    // when some axis is no such halving.
    static std::optional<glm::ivec3> LevelExponents(const glm::ivec3& imageSize,
                                                    const glm::ivec3& levelSize);

    ImarisPyramid() = default;
    // levelSizes[0] is the image.
    ImarisPyramid(const OctreeLayout& layout, const std::vector<glm::ivec3>& levelSizes);

    const OctreeLayout& GetLayout() const { return m_layout; }
    const glm::ivec3& GetImageSize() const { return m_imageSize; }
    // Levels left out because they do not halve the image by powers of two.
    const std::vector<int>& GetUnusableLevels() const { return m_unusable; }
    // (-1, -1, -1) for a level that is left out or missing.
    glm::ivec3 GetLevelExponents(int level) const;

    // The node of a tree path (the path must be one of the tree).
    Node NodeOfPath(int path) const;
    // The node lies wholly beyond the image.
    bool IsOutside(const Node& node) const;
    // The file level whose voxels are exactly the node's resolution, or -1.
    int ExactLevel(const glm::ivec3& exponents) const;
    // The coarsest file level no coarser than the node on any axis (level 0 at
    // least): the node is built from it.
    int SourceLevel(const glm::ivec3& exponents) const;
    // Where a node built by halving takes the even sample only, as a conversion does
    // at the image's far edge: result voxels at or beyond (block size - border), per
    // axis with a positive exponent.
    glm::ivec3 Border(const Node& node) const;

private:
    OctreeLayout m_layout;
    glm::ivec3 m_imageSize{0, 0, 0};
    // Per file level; (-1, -1, -1) for one left out.
    std::vector<glm::ivec3> m_exponents;
    std::vector<int> m_unusable;
};
} // namespace ProjectIO
