#include "ProjectTestUtil.h"
#include "projectfileio/MaskOctreeReader.h"
#include "projectfileio/detail/FileFormat.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
const glm::ivec3 kMaskBlock(8, 8, 4);

// A label block whose every voxel is `label`, with a few others in block 0.
Raster Labels(int path)
{
    Raster r = Raster::ConstructEmpty(Raster::R16, kMaskBlock);
    auto* v = reinterpret_cast<uint16_t*>(r.GetData());
    for (int i = 0; i < kMaskBlock.x * kMaskBlock.y * kMaskBlock.z; ++i)
    {
        v[i] = uint16_t(path == 0 ? (i % 5 == 0 ? 0 : (i % 3 == 0 ? 7 : 3)) : 100 + path);
    }
    return r;
}

// A container and the mask file of its default experiment, beside it.
struct MaskProject
{
    VeTest::TempDir dir;
    std::filesystem::path container;
    std::filesystem::path mask;
    Project project;

    MaskProject()
    {
        Convert(dir.Path(), "p", Raster::R8, kMaskBlock, 1, 1);
        container = dir / "p" / "p.veg";
        {
            Project m = CreateProject(dir / "p", "p", true);
            m.Init(UINT16, SingleChannel, kMaskBlock, 1, 1);
            for (int p = 8; p >= 0; --p)
            {
                m.AddBlock(Labels(p), 0, p, {}, false);
            }
            m.FinilizeConversion();
            mask = m.GetPathToVegFile();
        }
        project = OpenProject(container);
    }

    // Entry `block` of frame 0 of the mask file's index, rewritten in place.
    void SetEntry(int block, uint64_t value)
    {
        std::vector<uint8_t> bytes = ReadAll(mask);
        const uint64_t index = At<uint64_t>(bytes, bytes.size() - 12);
        std::memcpy(bytes.data() + index + 12 + 8 * uint64_t(block), &value, 8);
        WriteAll(mask, bytes);
    }

    uint64_t Entry(int block)
    {
        const std::vector<uint8_t> bytes = ReadAll(mask);
        const uint64_t index = At<uint64_t>(bytes, bytes.size() - 12);
        return At<uint64_t>(bytes, index + 12 + 8 * uint64_t(block));
    }
};
} // namespace

TEST(ProjectIOMaskReading, BlockByPointAtEachLevel)
{
    MaskProject f;
    MaskOctreeReader reader;
    ASSERT_TRUE(reader.Init(f.project, UINT8, SingleChannel, kMaskBlock, 1, 1));
    EXPECT_TRUE(reader.DoesBlockExist(0, 5));
    EXPECT_FALSE(reader.DoesBlockExist(0, 9));
    EXPECT_FALSE(reader.DoesBlockExist(1, 0));

    int level = 1;
    MaskBlock block = reader.GetBlockByPoint(0, level, glm::vec3(9, 2, 1)); // grid (1, 0, 0)
    EXPECT_EQ(level, 1);
    EXPECT_TRUE(SameVoxels(block, Labels(2)));
    EXPECT_EQ(block.offset, glm::vec3(8, 0, 0));
    EXPECT_EQ(block.timepoint, 0);
    block = reader.GetBlockByPoint(0, level, glm::vec3(15, 15, 7)); // grid (1, 1, 1)
    EXPECT_TRUE(SameVoxels(block, Labels(8)));
    EXPECT_EQ(block.offset, glm::vec3(8, 8, 4));
    level = 0;
    EXPECT_TRUE(SameVoxels(reader.GetBlockByPoint(0, level, glm::vec3(3, 3, 3)), Labels(0)));
    // Outside the tree: no data.
    level = 1;
    EXPECT_FALSE(reader.GetBlockByPoint(0, level, glm::vec3(16, 0, 0)).Valid());
    EXPECT_FALSE(reader.GetBlockByPoint(0, level, glm::vec3(-1, 0, 0)).Valid());
    EXPECT_EQ(level, 1);
}

TEST(ProjectIOMaskReading, MarkedEntriesWalkUpAndZeroEntriesHoldNoData)
{
    MaskProject f;
    VeTest::LogCapture log;
    f.SetEntry(3, f.Entry(3) | 1); // grid (0, 1, 0)
    f.SetEntry(4, 0);              // grid (1, 1, 0)
    MaskOctreeReader reader;
    ASSERT_TRUE(reader.Init(f.project, UINT8, SingleChannel, kMaskBlock, 1, 1));
    int level = 1;
    MaskBlock block = reader.GetBlockByPoint(0, level, glm::vec3(1, 9, 0));
    EXPECT_EQ(level, 0);
    EXPECT_TRUE(SameVoxels(block, Labels(0)));
    EXPECT_EQ(block.offset, glm::vec3(0, 0, 0)); // in voxels of the level asked for
    level = 1;
    block = reader.GetBlockByPoint(0, level, glm::vec3(9, 9, 0));
    EXPECT_FALSE(block.Valid());
    EXPECT_EQ(level, 1);
    EXPECT_FALSE(reader.DoesBlockExist(0, 4));
    EXPECT_TRUE(reader.DoesBlockExist(0, 3)); // used as stored
}

TEST(ProjectIOMaskReading, BadRecordsAndFilesAreReported)
{
    MaskProject f;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    // A record that claims another frame.
    std::vector<uint8_t> bytes = ReadAll(f.mask);
    const uint64_t record = f.Entry(6);
    const int32_t frame = 3;
    std::memcpy(bytes.data() + record + 8, &frame, 4);
    WriteAll(f.mask, bytes);
    MaskOctreeReader reader;
    ASSERT_TRUE(reader.Init(f.project, UINT8, SingleChannel, kMaskBlock, 1, 1));
    EXPECT_FALSE(reader.ReadBlock(0, 6).Valid());
    EXPECT_TRUE(log.Contains("Time point 3 is not valid"));
    // An entry that points nowhere useful.
    f.SetEntry(7, 40);
    MaskOctreeReader again;
    ASSERT_TRUE(again.Init(f.project, UINT8, SingleChannel, kMaskBlock, 1, 1));
    EXPECT_FALSE(again.ReadBlock(0, 7).Valid());
    EXPECT_TRUE(log.Contains("Failed to read block 7"));
    f.SetEntry(7, 0);
    MaskOctreeReader zero;
    ASSERT_TRUE(zero.Init(f.project, UINT8, SingleChannel, kMaskBlock, 1, 1));
    EXPECT_FALSE(zero.ReadBlock(0, 7).Valid());
    EXPECT_TRUE(log.Contains("tried to get offset of block at path 7, but it was zero."));
    // Without its trailer the file is broken.
    bytes = ReadAll(f.mask);
    bytes.pop_back();
    WriteAll(f.mask, bytes);
    MaskOctreeReader broken;
    EXPECT_FALSE(broken.Init(f.project, UINT8, SingleChannel, kMaskBlock, 1, 1));
    EXPECT_TRUE(log.Contains("Vek file is broken."));
    int level = 1;
    EXPECT_FALSE(broken.GetBlockByPoint(0, level, glm::vec3(0)).Valid());
    // Every truncation: no crash, no read beyond the file.
    const std::vector<uint8_t> whole = ReadAll(f.mask);
    for (size_t cut = 0; cut < whole.size(); cut += 9)
    {
        WriteAll(f.mask, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        MaskOctreeReader r;
        r.Init(f.project, UINT8, SingleChannel, kMaskBlock, 1, 1);
        for (int p = 0; p < 9; ++p)
        {
            r.ReadBlock(0, p);
        }
        EXPECT_TRUE(f.project.GetAllMaskIDs("").empty() || cut + 1 >= whole.size());
    }
}

TEST(ProjectIOMaskReading, MaskIdsOfTheCoarsestBlock)
{
    MaskProject f;
    EXPECT_EQ(f.project.GetAllMaskIDs(""), (std::vector<uint16_t>{3, 7}));
    EXPECT_TRUE(f.project.GetAllMaskIDs("_exp2").empty());
    std::filesystem::copy_file(f.mask, f.dir / "p" / "p_exp2.vek");
    EXPECT_EQ(f.project.GetAllMaskIDs("_exp2"), (std::vector<uint16_t>{3, 7}));
    f.SetEntry(0, 1);
    EXPECT_TRUE(f.project.GetAllMaskIDs("").empty());
}

TEST(ProjectIOMaskReading, MaskBlocksAreHeldUntilDropped)
{
    MaskProject f;
    EXPECT_TRUE(SameVoxels(f.project.GetMaskBlockRaster(0, 2), Labels(2)));
    EXPECT_FALSE(f.project.GetMaskBlockRaster(0, 9).Valid());
    // The editor rewrites block 2 in place; the held copy stays until dropped.
    std::vector<uint8_t> bytes = ReadAll(f.mask);
    const Raster changed = Labels(5);
    std::memcpy(bytes.data() + f.Entry(2) + 20, changed.GetData(), changed.GetDataSize());
    WriteAll(f.mask, bytes);
    EXPECT_TRUE(SameVoxels(f.project.GetMaskBlockRaster(0, 2), Labels(2)));
    f.project.DeleteMaskBlocks({1, 2}, 0);
    EXPECT_TRUE(SameVoxels(f.project.GetMaskBlockRaster(0, 2), changed));
    f.project.DeleteAllMaskBlocks();
    std::filesystem::remove(f.mask);
    EXPECT_FALSE(f.project.GetMaskBlockRaster(0, 2).Valid());
}

namespace
{
// Requests a combined read until the image block is in memory (bounded); a pending
// read is not queued again.
Raster PollWithMask(Project& project, int block, uint64_t entry)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Raster image;
    while (
        !(image = project.GetBlockWithMask(0, block, entry, true, [] { return true; })).Valid() &&
        std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
    }
    return image;
}

Raster ZeroLabels()
{
    Raster r = Raster::ConstructEmpty(Raster::R16, kMaskBlock);
    std::memset(r.GetData(), 0, r.GetDataSize());
    return r;
}
} // namespace

// The mask block comes from the entry the caller (the mask editor's own index) gives,
// not from the index in the file, and is held for GetMaskBlockRaster.
TEST(ProjectIOMaskReading, CombinedReadTakesTheMaskAtTheGivenEntry)
{
    MaskProject f;
    VeTest::LogCapture log;
    const uint64_t entry5 = f.Entry(5);
    const uint64_t entry6 = f.Entry(6);
    f.SetEntry(5, 0); // the file's index no longer names the record
    f.SetEntry(6, 0);

    struct Case
    {
        int block;
        uint64_t entry;
        Raster mask;
    };
    const Case cases[] = {
        {5, entry5, Labels(5)},     // the record at the entry
        {6, entry6 | 1, Labels(6)}, // the editor's mark is not part of the offset
        {7, 0, ZeroLabels()},       // no record: label 0 everywhere
        {8, 1, ZeroLabels()},
    };
    for (const Case& c : cases)
    {
        int asked = 0;
        EXPECT_FALSE(f.project
                         .GetBlockWithMask(0, c.block, c.entry, true,
                                           [&asked]
                                           {
                                               ++asked;
                                               return true;
                                           })
                         .Valid());
        const Raster image = PollWithMask(f.project, c.block, c.entry);
        ASSERT_TRUE(image.Valid()) << c.block;
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(SameVoxels(image, f.project.GetBlockSynchronous(0, c.block, {}, true)));
        EXPECT_TRUE(SameVoxels(f.project.GetMaskBlockRaster(0, c.block), c.mask)) << c.block;
    }
    EXPECT_FALSE(log.Contains("could not be read")) << log.Text();

    // Dropped mask blocks are read again with the next combined read, also when the
    // image block is still in memory.
    f.project.DeleteAllMaskBlocks();
    EXPECT_TRUE(PollWithMask(f.project, 5, entry5).Valid());
    EXPECT_TRUE(SameVoxels(f.project.GetMaskBlockRaster(0, 5), Labels(5)));
}

TEST(ProjectIOMaskReading, CombinedReadSkipsUnwantedBlocksAndReportsBadMaskEntries)
{
    MaskProject f;
    VeTest::LogCapture log;
    // Not wanted any more: neither half is read, and a later request reads both.
    const uint64_t entry3 = f.Entry(3);
    f.SetEntry(3, 0);
    std::atomic<bool> asked{false};
    EXPECT_FALSE(f.project
                     .GetBlockWithMask(0, 3, entry3, true,
                                       [&asked]
                                       {
                                           asked = true;
                                           return false;
                                       })
                     .Valid());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!asked && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
    }
    ASSERT_TRUE(asked);
    EXPECT_FALSE(f.project.GetBlock(0, 3, false, {}).Valid());
    EXPECT_FALSE(f.project.GetMaskBlockRaster(0, 3).Valid());
    ASSERT_TRUE(PollWithMask(f.project, 3, entry3).Valid());
    EXPECT_TRUE(SameVoxels(f.project.GetMaskBlockRaster(0, 3), Labels(3)));

    // An entry at another block's record: the image still comes, the mask block is
    // reported and not held.
    EXPECT_TRUE(PollWithMask(f.project, 2, f.Entry(1)).Valid());
    EXPECT_TRUE(log.Contains("Mask block 2 of frame 0 could not be read")) << log.Text();
    EXPECT_TRUE(SameVoxels(f.project.GetMaskBlockRaster(0, 2), Labels(2))); // from the file
    // An entry beyond the file.
    log.Clear();
    f.project.DeleteAllMaskBlocks();
    EXPECT_TRUE(PollWithMask(f.project, 1, uint64_t(1) << 40).Valid());
    EXPECT_TRUE(log.Contains("Mask block 1 of frame 0 could not be read"));

    // Without a project nothing is read.
    Project none;
    EXPECT_FALSE(none.GetBlockWithMask(0, 0, 0, true, [] { return true; }).Valid());
}
