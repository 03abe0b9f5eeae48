// The mask file written through the ROI manager: appended records, saves of GPU blocks
// and rasters, refusals, and saves killed at many points.
#include "foundation/roimanager/assembly/ROIManagerTestUtil.h"
#include "foundation/voxels/octreedriver/MaskTestUtil.h"
#include "projectfileio/MaskOctreeFile.h"
#include "projectfileio/ProjectTestUtil.h"
#include "support/LogCapture.h"

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace MaskTest;

namespace
{
const std::vector<int> kLeaves = {1, 2, 3, 4, 5, 6, 7, 8};
const uint64_t kBody = uint64_t(kSide) * kSide * kSide * 2;

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MaskWriter : public MaskFixture
{
protected:
    void SetUp() override
    {
        MaskFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_roi = std::make_unique<ROIManager>(nullptr, false);
        Attach(*m_roi, m_driver);
    }
    void TearDown() override
    {
        m_roi.reset();
        OctreeDriverTestAccess::SetRoiManager(m_driver, nullptr);
    }

    void Attach(ROIManager& roi, OctreeDriver& driver)
    {
        ROIManagerTestAccess::SetOctree(roi, &driver);
        ROIManagerTestAccess::SetRenderer(roi, &m_dvr);
        OctreeDriverTestAccess::SetRoiManager(driver, &roi);
    }

    Brush Sphere(glm::vec3 position, float radius, uint16_t id) const
    {
        Brush b;
        b.position = position;
        b.radius = radius;
        b.id = id;
        return b;
    }

    // The node's voxels as a driver that opens the file now reads them (all zero without
    // a record).
    static std::vector<uint16_t> Reopened(OctreeDriver& reopened, int node)
    {
        std::vector<uint16_t> ids(size_t(kSide * kSide * kSide), 0);
        const uint64_t offset = reopened.GetOctreeBlockEntryOffset(0, node);
        if (offset > 1)
        {
            EXPECT_TRUE(ProjectIO::MaskOctreeFile::ReadBody(reopened.GetMaskOctreePath(), offset, 0,
                                                            node, ids.data(), kBody))
                << node;
        }
        return ids;
    }

    Raster Filled(uint16_t value) const
    {
        Raster r = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kSide));
        std::fill_n(reinterpret_cast<uint16_t*>(r.GetData()), r.GetDataSize() / 2, value);
        return r;
    }

    std::unique_ptr<ROIManager> m_roi;
};
} // namespace

// A reserved block gets its zero-filled record from the manager, and the index that
// follows names it; a record the driver did not reserve is refused and nothing changes.
TEST_F(MaskWriter, AppendsWriteReservedRecordsOnly)
{
    VeTest::LogCapture log;
    m_driver.AppendMaskBlock(0, 3);
    m_roi->WaitForMaskWrites();
    EXPECT_TRUE(log.Contains("Block 3 of Frame 0 is appended to the .vek file"));
    EXPECT_TRUE(log.Contains("Appending mask index to end of the file, after block 3 of Frame 0."));
    const uint64_t offset = m_driver.GetOctreeBlockEntryOffset(0, 3);
    EXPECT_EQ(offset, 36u);
    {
        OctreeDriver reopened;
        reopened.Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
        EXPECT_EQ(reopened.GetOctreeBlockEntryOffset(0, 3), offset);
        EXPECT_EQ(Mismatches(Reopened(reopened, 3), std::vector<uint16_t>(4096, 0)), 0u);
    }

    const std::filesystem::path path = m_driver.GetMaskOctreePath();
    const std::string before = FileBytes(path);
    // Over the record of block 3, for another block, at an odd place, past the end.
    for (const auto& [block, at] : std::vector<std::pair<int, uint64_t>>{
             {5, offset}, {3, offset}, {4, 37}, {6, uint64_t(1) << 40}})
        m_roi->AppendMaskBlock(0, block, at, kBody);
    m_roi->WaitForMaskWrites();
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_TRUE(log.Contains("was not reserved"));
}

// Painted blocks saved through the manager reopen as painted; a second save gets new
// records and leaves the first save's whole; the GPU form reads the block back itself.
TEST_F(MaskWriter, SavesReopenAndNeverOverwriteCommittedRecords)
{
    Stroke(Sphere({-3.3f, 2.1f, -1.7f}, 8.2f, 5), kLeaves);
    m_driver.HandleUpdatedMaskBlocks(true);
    m_driver.DownSampleMaskBlocks(OctreeDriverTestAccess::ToDownSample(m_driver));
    const std::vector<uint16_t> firstLeaf = Node(1);
    const std::vector<uint16_t> firstRoot = Node(0);
    m_driver.SaveUpdatedMaskBlocks(false);
    EXPECT_FALSE(m_driver.GetIsSavingMaskBlock());
    const uint64_t firstOffset = m_driver.GetOctreeBlockEntryOffset(0, 1);

    Stroke(Sphere({4.0f, -4.0f, 4.0f}, 5.0f, 6), kLeaves);
    m_driver.HandleUpdatedMaskBlocks(true);
    m_driver.SaveUpdatedMaskBlocks(true);
    m_driver.WaitForMaskSaves();
    EXPECT_EQ(m_roi->GetPendingSaves(), 0);
    EXPECT_NE(m_driver.GetOctreeBlockEntryOffset(0, 1), firstOffset);
    std::vector<uint16_t> old(4096, 0);
    ASSERT_TRUE(ProjectIO::MaskOctreeFile::ReadBody(m_driver.GetMaskOctreePath(), firstOffset, 0, 1,
                                                    old.data(), kBody));
    EXPECT_EQ(Mismatches(old, firstLeaf), 0u);

    // A block painted again and saved by the host through the GPU form.
    Stroke(Sphere({-6.0f, -6.0f, -6.0f}, 3.0f, 9), {1});
    m_driver.HandleUpdatedMaskBlocks(true);
    VeTest::LogCapture log;
    m_roi->SaveMaskBlock(1, false);
    EXPECT_TRUE(log.Contains("saving mask block 1, Sync"));
    EXPECT_TRUE(log.Contains("Mask raster 1 saved."));

    OctreeDriver reopened;
    reopened.Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
    for (int leaf : kLeaves)
        EXPECT_EQ(Mismatches(Reopened(reopened, leaf), Node(leaf)), 0u) << leaf;
    EXPECT_EQ(Mismatches(Reopened(reopened, 0), firstRoot), 0u);
    EXPECT_EQ(m_project.GetAllMaskIDs(""), std::vector<uint16_t>{5});
}

// Bad saves are refused with a reason and change nothing on disk.
TEST_F(MaskWriter, BadSavesAreRefused)
{
    const std::filesystem::path path = m_driver.GetMaskOctreePath();
    const std::string before = FileBytes(path);
    VeTest::LogCapture log;
    m_roi->SaveMaskBlock(Raster::ConstructEmpty(Raster::R8, glm::ivec3(kSide)), 1, false);
    EXPECT_TRUE(log.Contains("a mask is saved from a 16-bit raster"));
    m_roi->SaveMaskBlock(Raster::ConstructEmpty(Raster::R16, glm::ivec3(8)), 1, false);
    m_roi->SaveMaskBlock(Filled(3), 99, false);
    m_roi->SaveMaskBlock(Filled(3), -1, false);
    EXPECT_TRUE(log.Contains("cannot be saved"));
    // No voxels on the GPU for that node.
    m_roi->SaveMaskBlock(42, true);
    EXPECT_TRUE(log.Contains("has no voxels on the GPU"));
    m_roi->WaitForMaskWrites();
    EXPECT_EQ(m_roi->GetPendingSaves(), 0);
    EXPECT_EQ(FileBytes(path), before);
}

// Saves of a raster run after the zero-filled record of their block even when that append
// is still queued; saves held together become durable together.
TEST_F(MaskWriter, HeldSavesCommitTogetherAfterTheirAppends)
{
    m_roi->HoldMaskCommits();
    for (int node = 0; node < 9; ++node)
        m_roi->SaveMaskBlock(Filled(uint16_t(node + 1)), node, true);
    m_roi->ReleaseMaskCommits();
    m_roi->WaitForMaskWrites();
    m_roi->Update(nullptr, nullptr);
    EXPECT_FALSE(m_driver.GetIsSavingMaskBlock());
    OctreeDriver reopened;
    reopened.Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
    for (int node = 0; node < 9; ++node)
        EXPECT_EQ(Reopened(reopened, node)[17], node + 1) << node;
}

// A child saves generation after generation of all nine blocks through the manager and
// reports each save; it is killed at many points. The file always reopens whole, with
// every block of one generation: the last reported or the one being saved.
TEST_F(MaskWriter, KilledSavesReopenOldOrNew)
{
    const std::filesystem::path path = m_driver.GetMaskOctreePath();
    const uint64_t record = ProjectIO::MaskOctreeFile::RecordSize(glm::ivec3(kSide));
    int32_t committed = 0;
    std::set<std::string> outcomes;
    for (int round = 0; round < 16; ++round)
    {
        VeTest::LogCapture log;
        auto driver = std::make_unique<OctreeDriver>();
        driver->Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
        ASSERT_FALSE(log.Contains("Vek file is broken.")) << round;
        const bool recovered = log.Contains("The .vek file has been recovered with last backup.");
        int32_t generation = -1;
        for (int node = 0; node < 9; ++node)
        {
            const uint16_t value = Reopened(*driver, node)[100];
            if (node == 0)
                generation = value;
            EXPECT_EQ(value, generation) << "round " << round << ", node " << node;
        }
        EXPECT_TRUE(generation == committed || generation == committed + 1)
            << "round " << round << ": generation " << generation << ", saved " << committed;
        outcomes.insert(std::string(recovered ? "recovered, " : "intact, ") +
                        (generation == committed ? "old" : "new"));
        committed = generation;

        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const uint64_t start = std::filesystem::file_size(path);
        // Stops among the appends and saves of a generation, or in its commit.
        const uint64_t stop = start + uint64_t(round % 5) * 9 * record +
                              (round % 2 == 0 ? uint64_t(round % 7 + 1) * record + 13u * round
                                              : 9 * record + 50u * round);
        ProjectTest::KillWhileWriting(
            [&]
            {
                ::close(pipeEnds[0]);
                ROIManager writer(nullptr, false);
                Attach(writer, *driver);
                for (int32_t g = generation + 1;; ++g)
                {
                    writer.HoldMaskCommits();
                    for (int node = 0; node < 9; ++node)
                        writer.SaveMaskBlock(Filled(uint16_t(g)), node, (node + g) % 2 == 0);
                    writer.ReleaseMaskCommits();
                    writer.WaitForMaskWrites();
                    if (::write(pipeEnds[1], &g, sizeof(g)) != sizeof(g))
                        return;
                }
            },
            path, stop);
        ::close(pipeEnds[1]);
        int32_t value = 0;
        while (::read(pipeEnds[0], &value, sizeof(value)) == sizeof(value))
            committed = value;
        ::close(pipeEnds[0]);
    }
    for (const std::string& outcome : outcomes)
        std::fprintf(stderr, "outcome: %s\n", outcome.c_str());
}
