#pragma once
// A 32-cubed volume in 16-cubed blocks (height 1: the root and eight leaves) with a
// renderer in mask preview, and CPU references of what the mask programs do.
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "support/gl/VolumeGLScene.h"

#include <algorithm>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <vector>

namespace MaskTest
{
constexpr int kSide = 16;

inline size_t Index(const glm::ivec3& v, const glm::ivec3& size)
{
    return (size_t(v.z) * size_t(size.y) + size_t(v.y)) * size_t(size.x) + size_t(v.x);
}

// A stroke as the mask program applies it.
struct Brush
{
    glm::vec3 position{0.0f};
    float radius = 1.0f;
    bool erase = false;
    int type = 0;
    glm::mat4 rotation{1.0f};
    uint16_t id = 1;
    bool editCurrent = false;
    bool editPainted = false;
    float flatScale = 0.0f;
};

inline Brush Sphere(glm::vec3 position, float radius, uint16_t id)
{
    Brush b;
    b.position = position;
    b.radius = radius;
    b.id = id;
    return b;
}

inline bool UnderBrush(const Brush& b, glm::vec3 d)
{
    if (b.flatScale > 0.0f && std::abs(d.z) > b.flatScale * 0.5f)
        return false;
    if (b.flatScale > 0.0f)
        d.z = 0.0f;
    if (b.type == 1)
    {
        const glm::vec3 q = glm::mat3(b.rotation) * d;
        return glm::all(glm::lessThanEqual(glm::abs(q), glm::vec3(b.radius)));
    }
    return glm::dot(d, d) <= b.radius * b.radius;
}

// The mask `ids` of a block of `size` voxels at `block` inside `volume` after the stroke.
inline void ApplyBrush(std::vector<uint16_t>& ids, const glm::ivec3& size, const BlockBox& block,
                       const BlockBox& volume, const Brush& b)
{
    const glm::vec3 e = volume.max - volume.min;
    const glm::vec3 bbMin = (block.min - volume.min) / e, bbMax = (block.max - volume.min) / e;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const glm::vec3 n =
                    glm::mix(bbMin, bbMax, (glm::vec3(x, y, z) + 0.5f) / glm::vec3(size));
                const glm::vec3 local = (n - 0.5f) / (1.0f / e);
                if (!UnderBrush(b, local - b.position))
                    continue;
                uint16_t& id = ids[Index({x, y, z}, size)];
                if (b.erase)
                {
                    if (!b.editCurrent || id == b.id)
                        id = 0;
                    continue;
                }
                if (b.editPainted && id == 0)
                    continue;
                id = b.id;
            }
}

// Every voxel of a parent takes the most frequent ID of the 2 x 2 x 2 child voxels it
// covers (the first one met, x fastest, on ties).
inline std::vector<uint16_t> DownSampleReference(const std::vector<std::vector<uint16_t>>& leaves)
{
    const glm::ivec3 size(kSide);
    std::vector<uint16_t> parent(size_t(kSide * kSide * kSide), 0);
    for (int z = 0; z < kSide; ++z)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                const glm::ivec3 gid(x, y, z);
                const glm::ivec3 octant = glm::ivec3(glm::greaterThanEqual(gid, glm::ivec3(8)));
                const int child = octant.x + 2 * octant.y + 4 * octant.z;
                const glm::ivec3 base = (gid - octant * 8) * 2;
                std::vector<uint16_t> ids;
                for (int dz = 0; dz < 2; ++dz)
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            ids.push_back(
                                leaves[size_t(child)][Index(base + glm::ivec3(dx, dy, dz), size)]);
                uint16_t best = ids[0];
                long bestCount = 0;
                for (uint16_t id : ids)
                {
                    const long n = std::count(ids.begin(), ids.end(), id);
                    if (n > bestCount)
                    {
                        best = id;
                        bestCount = n;
                    }
                }
                parent[Index(gid, size)] = best;
            }
    return parent;
}

inline size_t Mismatches(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

class MaskFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
        ConfigManager::SetBoolVariable("maskBlank", true);
        ConfigManager::SetBoolVariable("cutplaneMaskInteraction", false);
        ConfigManager::SetBoolVariable("eraseCurrentMask", false);
        ConfigManager::SetBoolVariable("overwriteExistingMaskOnly", false);
        ConfigManager::SetBoolVariable("demoMode", false);
        m_dvr.Init(10, 10);
        m_source.size = glm::ivec3(32);
        m_source.dataType = ProjectIO::UINT8;
        m_project = OctreeTest::Convert(m_dir.Path(), m_source, glm::ivec3(kSide), 1);
        m_placement = OctreeTest::Placement(glm::vec3(32));
        m_driver.Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
        m_placement.GetBoundingBox(m_volume.min, m_volume.max);
        m_dvr.SetVolumeExtent(m_volume.max - m_volume.min);
        m_dvr.SetMaskPreviewEnabled(true);
    }

    BlockBox LeafBox(int leaf) const { return OctreeDriver::ChildBox(m_volume, leaf - 1, 8); }

    // One frame of brush edits over the given blocks.
    void Stroke(const Brush& b, const std::vector<int>& blocks)
    {
        m_dvr.SetCubeRotation(b.rotation);
        m_dvr.SetBrush(b.position, b.radius, b.erase, b.type);
        m_dvr.SetMaskID(b.id);
        m_dvr.SetFlatStroke(b.flatScale > 0.0f);
        m_dvr.SetVoxelSize(glm::vec3(1.0f, 1.0f, b.flatScale > 0.0f ? b.flatScale : 1.0f));
        ConfigManager::SetBoolVariable("eraseCurrentMask", b.editCurrent);
        ConfigManager::SetBoolVariable("overwriteExistingMaskOnly", b.editPainted);
        EditFrame(blocks);
    }

    void EditFrame(const std::vector<int>& blocks)
    {
        m_driver.ResetMaskRasterUpdated(false);
        for (int block : blocks)
            m_driver.EditMaskBlock(block, block == 0 ? m_volume : LeafBox(block), m_volume,
                                   m_volume);
    }

    std::vector<uint16_t> Node(int node)
    {
        std::vector<uint16_t> ids = m_driver.ReadMaskNode(node);
        if (ids.empty())
            ids.assign(size_t(kSide * kSide * kSide), 0);
        return ids;
    }

    VeTest::VolumeGLScene m_scene;
    VeTest::TempDir m_dir;
    DenseVoxelRenderer m_dvr;
    OctreeTest::Source m_source;
    ProjectIO::Project m_project;
    UserCoordinateFrameTransformation m_placement;
    OctreeDriver m_driver;
    BlockBox m_volume;
};
} // namespace MaskTest
