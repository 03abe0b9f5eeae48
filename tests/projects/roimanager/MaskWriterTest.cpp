// The mask file written through the ROI manager: appended records, saves of GPU blocks
// and rasters, refusals, and saves killed at many points.
#include "foundation/voxels/octreedriver/MaskTestUtil.h"
#include "projectfileio/MaskOctreeFile.h"
#include "projectfileio/ProjectTestUtil.h"
#include "projects/roimanager/ROIManagerTestUtil.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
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

// Closing the main project's manager saves what was painted and commits it.
TEST_F(MaskWriter, ClosingSavesWhatWasPainted)
{
    Stroke(Sphere({1.0f, 1.0f, 1.0f}, 9.0f, 12), kLeaves);
    m_driver.HandleUpdatedMaskBlocks(true);
    const std::vector<uint16_t> painted = Node(8);
    m_roi.reset();
    OctreeDriverTestAccess::SetRoiManager(m_driver, nullptr);
    OctreeDriver reopened;
    reopened.Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
    EXPECT_EQ(Mismatches(Reopened(reopened, 8), painted), 0u);
}

namespace
{
// Two generations of all nine blocks saved and committed through the manager; the file
// and backup bytes after the second.
struct TwoSaves
{
    std::string file, backup;
};

TwoSaves SaveTwice(ROIManager& roi, const std::filesystem::path& path,
                   const std::function<Raster(uint16_t)>& filled)
{
    for (uint16_t g = 1; g <= 2; ++g)
    {
        roi.HoldMaskCommits();
        for (int node = 0; node < 9; ++node)
            roi.SaveMaskBlock(filled(g), node, false);
        roi.ReleaseMaskCommits();
        roi.WaitForMaskWrites();
    }
    return {FileBytes(path), FileBytes(ProjectIO::MaskOctreeFile::BackupPath(path))};
}

// Opens the file as the driver does and reads every node: each read either fails (and
// is reported by the reader) or gives generation 2 whole. False when it cannot be opened.
bool OpensToGeneration2OrReports(const std::filesystem::path& path)
{
    ProjectIO::MaskOctreeFile::Header header;
    ProjectIO::BlockIndex index(ProjectIO::BlockIndex::kAbsentInMaskFile);
    std::string error;
    if (ProjectIO::MaskOctreeFile::Open(path, header, index, error) ==
        ProjectIO::MaskOctreeFile::Opened::Broken)
        return false;
    for (int node = 0; node < 9; ++node)
    {
        std::vector<uint16_t> ids(size_t(kSide * kSide * kSide), 0);
        const uint64_t offset = index.GetOffset(0, node) & ~uint64_t(1);
        if (offset > 1 &&
            ProjectIO::MaskOctreeFile::ReadBody(path, offset, 0, node, ids.data(), kBody))
        {
            EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](uint16_t v) { return v == 2; }))
                << "node " << node << " at " << offset;
        }
    }
    return true;
}

void Put(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
} // namespace

// A file cut anywhere reopens from its backup; a block whose record was cut away is
// reported by its read, never read as something else.
TEST_F(MaskWriter, TruncatedFilesReopenOrReportEachBlock)
{
    const std::filesystem::path path = m_driver.GetMaskOctreePath();
    const TwoSaves saved = SaveTwice(*m_roi, path, [this](uint16_t g) { return Filled(g); });
    m_roi.reset();
    OctreeDriverTestAccess::SetRoiManager(m_driver, nullptr);
    std::vector<size_t> cuts = {36, saved.file.size() - 1, saved.file.size() - 4,
                                saved.file.size() - 12, saved.file.size() - 13};
    for (size_t cut = 37; cut < saved.file.size(); cut += 1231)
        cuts.push_back(cut);
    for (size_t cut : cuts)
    {
        Put(path, saved.file.substr(0, cut));
        Put(ProjectIO::MaskOctreeFile::BackupPath(path), saved.backup);
        EXPECT_TRUE(OpensToGeneration2OrReports(path)) << cut;
    }
    // Cut only in the index: everything comes back.
    Put(path, saved.file.substr(0, saved.file.size() - 30));
    Put(ProjectIO::MaskOctreeFile::BackupPath(path), saved.backup);
    ProjectIO::MaskOctreeFile::Header header;
    ProjectIO::BlockIndex index(ProjectIO::BlockIndex::kAbsentInMaskFile);
    std::string error;
    EXPECT_EQ(ProjectIO::MaskOctreeFile::Open(path, header, index, error),
              ProjectIO::MaskOctreeFile::Opened::Recovered);
    for (int node = 0; node < 9; ++node)
        EXPECT_NE(index.GetOffset(0, node), 0u) << node;
}

// One bit flipped in the index or in a record's header or end marker is caught: the file
// falls back to its backup, or the block's read fails; no block reads as wrong voxels.
TEST_F(MaskWriter, FlippedBitsAreCaught)
{
    const std::filesystem::path path = m_driver.GetMaskOctreePath();
    const TwoSaves saved = SaveTwice(*m_roi, path, [this](uint16_t g) { return Filled(g); });
    m_roi.reset();
    OctreeDriverTestAccess::SetRoiManager(m_driver, nullptr);
    const uint64_t record = ProjectIO::MaskOctreeFile::RecordSize(glm::ivec3(kSide));
    std::vector<size_t> places;
    const size_t indexSize = 24 + 8 * 16;
    for (size_t i = saved.file.size() - indexSize; i < saved.file.size(); ++i)
        places.push_back(i);
    // The records of the second save follow those of the first.
    for (size_t r = 9; r < 18; ++r)
    {
        const size_t start = 36 + r * record;
        for (size_t i = 0; i < 20; ++i)
            places.push_back(start + i);
        for (size_t i = record - 4; i < record; ++i)
            places.push_back(start + i);
    }
    for (size_t place : places)
    {
        ASSERT_LT(place, saved.file.size());
        std::string bytes = saved.file;
        bytes[place] = char(bytes[place] ^ (1 << (place % 8)));
        Put(path, bytes);
        Put(ProjectIO::MaskOctreeFile::BackupPath(path), saved.backup);
        EXPECT_TRUE(OpensToGeneration2OrReports(path)) << place;
    }
}

// A mask file made for another project's blocks, or one with no usable index and no
// backup, is reported and never written.
TEST_F(MaskWriter, ForeignAndBrokenFilesAreLeftAlone)
{
    const std::filesystem::path path = m_driver.GetMaskOctreePath();
    m_roi.reset();
    OctreeDriverTestAccess::SetRoiManager(m_driver, nullptr);
    ProjectIO::BlockIndex foreignIndex(ProjectIO::BlockIndex::kAbsentInMaskFile);
    foreignIndex.Init(8, 1, 2);
    ProjectIO::MaskOctreeFile::Header foreign;
    foreign.blockSize = glm::ivec3(8);
    foreign.frameCount = 1;
    foreign.pyramidHeight = 2;
    ASSERT_TRUE(ProjectIO::MaskOctreeFile::Create(path, foreign, foreignIndex));
    std::string broken = FileBytes(path);
    for (int kind = 0; kind < 2; ++kind)
    {
        if (kind == 1)
        {
            // No trailer, no backup.
            broken.resize(broken.size() - 3);
            Put(path, broken);
            std::filesystem::remove(ProjectIO::MaskOctreeFile::BackupPath(path));
        }
        const std::string before = FileBytes(path);
        VeTest::LogCapture log;
        OctreeDriver driver;
        driver.Init(m_project, &m_placement, nullptr, &m_dvr, nullptr, false);
        EXPECT_TRUE(
            log.Contains(kind == 0 ? "was made for another project" : "Vek file is broken."))
            << kind;
        EXPECT_TRUE(log.Contains("masks are not saved to it")) << kind;
        ROIManager roi(nullptr, false);
        Attach(roi, driver);
        driver.AppendMaskBlock(0, 2);
        roi.SaveMaskBlock(Filled(4), 1, false);
        driver.AppendMaskOctreeIndex(true);
        roi.WaitForMaskWrites();
        EXPECT_EQ(FileBytes(path), before) << kind;
        OctreeDriverTestAccess::SetRoiManager(driver, nullptr);
    }
}
