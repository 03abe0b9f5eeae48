#include "foundation/voxels/octreedriver/MaskTestUtil.h"
#include "projectfileio/MaskOctreeFile.h"
#include "projectfileio/MaskOctreeReader.h"
#include "support/LogCapture.h"

#include <fstream>

using namespace MaskTest;

namespace
{
const std::vector<int> kLeafNodes = {1, 2, 3, 4, 5, 6, 7, 8};

class MaskOctree : public MaskFixture
{
protected:
    std::vector<std::vector<uint16_t>> Leaves()
    {
        std::vector<std::vector<uint16_t>> leaves;
        for (int leaf : kLeafNodes)
            leaves.push_back(Node(leaf));
        return leaves;
    }
};
} // namespace

// The driver makes the mask file beside the project: a header and an empty index.
TEST_F(MaskOctree, InitCreatesTheMaskFile)
{
    const std::filesystem::path path = m_driver.GetMaskOctreePath();
    EXPECT_EQ(path, m_project.GetPathToVekFile().string());
    ASSERT_TRUE(std::filesystem::exists(path));
    // Header, then 16 index entries (9 nodes, a power of two) with their trailer.
    EXPECT_EQ(std::filesystem::file_size(path), 36u + 24u + 8u * 16u);
    EXPECT_TRUE(std::filesystem::exists(ProjectIO::MaskOctreeFile::BackupPath(path)));
}

// A shape painted in the leaves shows in the root by the down-sampling rule; a shape
// painted in the root marks the leaves it reaches outdated, and they are derived from it.
TEST_F(MaskOctree, LevelsStayConsistent)
{
    Stroke(Sphere({-6.2f, -5.1f, -7.3f}, 6.6f, 4), kLeafNodes);
    Stroke(Sphere({5.1f, 3.3f, 2.2f}, 4.1f, 9), kLeafNodes);
    m_driver.HandleUpdatedMaskBlocks(true);
    const std::set<int32_t> edited = OctreeDriverTestAccess::ToDownSample(m_driver);
    EXPECT_FALSE(edited.empty());
    m_driver.DownSampleMaskBlocks(edited);
    EXPECT_EQ(Mismatches(Node(0), DownSampleReference(Leaves())), 0u);
    EXPECT_GE(OctreeDriverTestAccess::MaskEntry(m_driver, 0), 36u);

    // The root is edited; only the leaves the brush reaches become outdated.
    const std::vector<std::vector<uint16_t>> before = Leaves();
    const Brush rootStroke = Sphere({-7.7f, 6.4f, 5.9f}, 5.2f, 11);
    Stroke(rootStroke, {0});
    std::vector<uint16_t> root = DownSampleReference(before);
    ApplyBrush(root, glm::ivec3(kSide), m_volume, m_volume, rootStroke);
    EXPECT_EQ(Mismatches(Node(0), root), 0u);
    m_driver.HandleUpdatedMaskBlocks(true);
    std::vector<int32_t> outdated;
    for (int leaf : kLeafNodes)
    {
        const BlockBox box = LeafBox(leaf);
        const bool reached =
            glm::all(glm::lessThan(box.min, rootStroke.position + 5.2f * 1.4142135f)) &&
            glm::all(glm::greaterThan(box.max, rootStroke.position - 5.2f * 1.4142135f));
        EXPECT_EQ((OctreeDriverTestAccess::MaskEntry(m_driver, leaf) & 1) != 0, reached) << leaf;
        if (reached)
            outdated.push_back(leaf);
    }
    ASSERT_FALSE(outdated.empty());
    m_driver.UpSampleMaskBlocks(outdated);
    for (int32_t leaf : outdated)
    {
        EXPECT_EQ(OctreeDriverTestAccess::MaskEntry(m_driver, leaf) & 1, 0u);
        // Each leaf voxel takes the root voxel its centre falls in.
        const glm::ivec3 octant((leaf - 1) & 1, ((leaf - 1) >> 1) & 1, ((leaf - 1) >> 2) & 1);
        std::vector<uint16_t> expected(size_t(kSide * kSide * kSide));
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                {
                    const glm::ivec3 v(x, y, z);
                    expected[Index(v, glm::ivec3(kSide))] =
                        root[Index(octant * (kSide / 2) + v / 2, glm::ivec3(kSide))];
                }
        EXPECT_EQ(Mismatches(Node(leaf), expected), 0u) << leaf;
    }
    // Nodes queued for saving are the edited leaves, the root and the derived leaves.
    std::set<int32_t> queued;
    for (int32_t n = m_driver.GetNextMaskBlockToSave(); n != -1;
         n = m_driver.GetNextMaskBlockToSave())
        queued.insert(n);
    EXPECT_TRUE(queued.count(0));
    for (int32_t leaf : outdated)
        EXPECT_TRUE(queued.count(leaf));
    // The root is never down-sampled from itself.
    m_driver.DownSampleMaskBlocks({0, 1});
}

// Saved masks reopen with the project; a second save writes new records and leaves the
// first save's records alone; the storage's reader sees what the driver saved.
TEST_F(MaskOctree, SavesReopen)
{
    Stroke(Sphere({-3.3f, 2.1f, -1.7f}, 8.2f, 5), kLeafNodes);
    m_driver.HandleUpdatedMaskBlocks(true);
    m_driver.DownSampleMaskBlocks(OctreeDriverTestAccess::ToDownSample(m_driver));
    const std::vector<std::vector<uint16_t>> first = Leaves();
    const std::vector<uint16_t> firstRoot = Node(0);
    m_driver.SaveUpdatedMaskBlocks(false);
    EXPECT_FALSE(m_driver.GetIsSavingMaskBlock());
    const uint64_t firstOffset = m_driver.GetOctreeBlockEntryOffset(0, 1);

    // Edits after the save go to new records.
    Stroke(Sphere({4.0f, -4.0f, 4.0f}, 5.0f, 6), kLeafNodes);
    m_driver.HandleUpdatedMaskBlocks(true);
    m_driver.SaveUpdatedMaskBlocks(true);
    m_driver.WaitForMaskSaves();
    EXPECT_FALSE(m_driver.GetIsSavingMaskBlock());
    const std::vector<std::vector<uint16_t>> second = Leaves();
    // The brush reached leaf 1 again: it has a new record, and the old one is whole.
    EXPECT_NE(m_driver.GetOctreeBlockEntryOffset(0, 1), firstOffset);
    std::vector<uint16_t> old(4096, 0);
    ASSERT_TRUE(ProjectIO::MaskOctreeFile::ReadBody(m_driver.GetMaskOctreePath(), firstOffset, 0, 1,
                                                    old.data(), old.size() * 2));
    EXPECT_EQ(Mismatches(old, first[0]), 0u);

    OctreeDriver reopened;
    reopened.Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
    OctreeDriverTestAccess::ReadMaskBlocks(reopened, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    for (int leaf : kLeafNodes)
        EXPECT_EQ(Mismatches(reopened.ReadMaskNode(leaf).empty() ? std::vector<uint16_t>(4096, 0)
                                                                 : reopened.ReadMaskNode(leaf),
                             second[size_t(leaf - 1)]),
                  0u)
            << leaf;
    EXPECT_EQ(Mismatches(reopened.ReadMaskNode(0), firstRoot), 0u);
    EXPECT_EQ(reopened.GetOctreeBlockEntryOffset(0, 1), m_driver.GetOctreeBlockEntryOffset(0, 1));

    ProjectIO::MaskOctreeReader reader;
    ASSERT_TRUE(reader.Init(m_project, ProjectIO::UINT8, ProjectIO::SingleChannel,
                            glm::ivec3(kSide), 1, 1));
    const Raster leaf = reader.ReadBlock(0, 1);
    ASSERT_TRUE(leaf.Valid());
    EXPECT_EQ(std::memcmp(leaf.GetData(), second[0].data(), leaf.GetDataSize()), 0);
    EXPECT_EQ(m_project.GetAllMaskIDs(""), std::vector<uint16_t>{5});
}

// A mask file whose tail was torn reopens with the last save and says so.
TEST_F(MaskOctree, TornFileReopensWithTheLastSave)
{
    Stroke(Sphere({2.3f, 2.1f, 2.7f}, 7.2f, 8), kLeafNodes);
    m_driver.HandleUpdatedMaskBlocks(true);
    m_driver.SaveUpdatedMaskBlocks(false);
    const std::vector<std::vector<uint16_t>> saved = Leaves();
    // A save cut short: records written over the index, no new index.
    const std::filesystem::path path = m_driver.GetMaskOctreePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(-40, std::ios::end);
        const std::string junk(300, 'x');
        out.write(junk.data(), std::streamsize(junk.size()));
    }
    VeTest::LogCapture log;
    OctreeDriver reopened;
    reopened.Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
    EXPECT_TRUE(log.Contains("The .vek file has been recovered with last backup."));
    OctreeDriverTestAccess::ReadMaskBlocks(reopened, {1, 2, 3, 4, 5, 6, 7, 8});
    for (int leaf : kLeafNodes)
    {
        std::vector<uint16_t> ids = reopened.ReadMaskNode(leaf);
        if (ids.empty())
            ids.assign(4096, 0);
        EXPECT_EQ(Mismatches(ids, saved[size_t(leaf - 1)]), 0u) << leaf;
    }
}

TEST_F(MaskOctree, IdsAndReservations)
{
    VeTest::LogCapture log;
    // No root mask yet.
    EXPECT_EQ(m_driver.GetMaskIDCount(), 0);
    EXPECT_EQ(m_driver.GetNextUnusedMaskID(0), 1);
    EXPECT_TRUE(log.Contains("Voxel grid for mask with path 0 has no data"));

    Raster root = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kSide));
    uint16_t* ids = reinterpret_cast<uint16_t*>(root.GetData());
    ids[0] = 1;
    ids[100] = 2;
    ids[200] = 2;
    OctreeDriverTestAccess::SetMaskNode(m_driver, 0, root);
    EXPECT_EQ(m_driver.GetMaskIDCount(), 2);
    EXPECT_EQ(m_driver.GetNextUnusedMaskID(0), 3);
    EXPECT_EQ(m_driver.GetNextUnusedMaskID(65535), 3);
    EXPECT_EQ(m_driver.GetNextUnusedMaskID(4), 5);

    // A node reserved twice has one record.
    m_driver.AppendMaskBlock(0, 3);
    const uint64_t offset = m_driver.GetOctreeBlockEntryOffset(0, 3);
    m_driver.AppendMaskBlock(0, 3);
    EXPECT_EQ(m_driver.GetOctreeBlockEntryOffset(0, 3), offset);
    EXPECT_EQ(m_driver.GetOctreeBlockOffsetByPath(3), offset + 20);
    // Bad requests: a frame beyond the index, a node without a record.
    m_driver.AppendMaskBlock(40, 3);
    EXPECT_TRUE(log.Contains("Out of index."));
    EXPECT_EQ(m_driver.GetOctreeBlockOffsetByPath(5), 0u);
    EXPECT_TRUE(log.Contains("Mask block meta data is corrupted."));
    EXPECT_EQ(m_driver.GetMaskedVolumeByID(77), 0.0f);
    EXPECT_TRUE(m_driver.GetMaskedTags().empty());
}
