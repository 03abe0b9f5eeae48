#include "projectfileio/BlockIndex.h"
#include "ProjectTestUtil.h"
#include "projectfileio/detail/FileFormat.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

using ProjectIO::BlockIndex;

namespace
{
Qe::FileHandle MemoryStream()
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), {});
}

std::vector<uint8_t> Bytes(const Qe::FileHandle& file)
{
    const auto* p = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
    return std::vector<uint8_t>(p, p + file.GetSize());
}

} // namespace

TEST(ProjectIOBlockIndex, BlocksPerFrameOfOctreesAndQuadtrees)
{
    struct Case
    {
        int k, h;
        int64_t expected;
    };
    const Case cases[] = {{8, 0, 1},           {8, 1, 9},   {8, 2, 73}, {8, 3, 585},
                          {8, 4, 4681},        {4, 2, 21},  {4, 0, 1},  {2, 3, 15},
                          {8, 10, 1227133513}, {8, 11, -1}, {1, 3, 0},  {8, -1, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(BlockIndex::BlocksPerFrame(c.k, c.h), c.expected) << c.k << " " << c.h;
    }
}

TEST(ProjectIOBlockIndex, CapacityIsNextPowerOfTwoAndGrowthKeepsEntries)
{
    VeTest::LogCapture log;
    BlockIndex index;
    ASSERT_TRUE(index.Init(8, 3, 2)); // 3 * 73 = 219 -> 256
    EXPECT_EQ(index.GetCapacity(), 256);
    EXPECT_EQ(index.GetBlocksPerFrame(), 73);
    EXPECT_TRUE(log.Contains("Creating index table sized for 256 blocks."));
    for (uint64_t e : index.GetEntries())
    {
        EXPECT_EQ(e, BlockIndex::kAbsentInContainer);
    }
    index.SetOffset(2, 72, 1234);
    EXPECT_TRUE(log.Contains("Offset for block 218 set to 1234."));

    log.Clear();
    ASSERT_TRUE(index.Grow(8, 3, 2)); // already fits: nothing happens
    EXPECT_EQ(index.GetCapacity(), 256);
    EXPECT_FALSE(log.Contains("Creating index table"));

    ASSERT_TRUE(index.Grow(8, 4, 2)); // 292 -> 512
    EXPECT_EQ(index.GetCapacity(), 512);
    EXPECT_EQ(index.GetOffset(2, 72), 1234u);
    EXPECT_EQ(index.GetEntry(511), BlockIndex::kAbsentInContainer);
    EXPECT_EQ(index.GetFrameCapacity(), 7);

    BlockIndex mask(BlockIndex::kAbsentInMaskFile);
    ASSERT_TRUE(mask.Init(8, 1, 0));
    EXPECT_EQ(mask.GetCapacity(), 1);
    EXPECT_EQ(mask.GetEntry(0), 0u);
}

TEST(ProjectIOBlockIndex, OutOfIndexAndZeroOffsetsAreReported)
{
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    BlockIndex index(BlockIndex::kAbsentInMaskFile);
    ASSERT_TRUE(index.Init(8, 1, 1)); // 9 -> 16
    EXPECT_EQ(index.GetOffset(0, 3), 0u);
    EXPECT_TRUE(log.Contains(
        "Out of order block processing: tried to get offset of block at path 3, but it was zero."));
    EXPECT_EQ(boxes.AssertCount(), 0u);

    // Paths beyond one frame's blocks and frames beyond the table are out of index,
    // never another block's entry.
    const size_t before = boxes.AssertCount();
    EXPECT_EQ(index.GetOffset(0, 9), 0u);
    EXPECT_EQ(index.GetOffset(2, 0), 0u);
    EXPECT_EQ(index.GetOffset(-1, 0), 0u);
    index.SetOffset(5, 0, 77);
    index.SetOffset(0, -2, 77);
    EXPECT_GE(boxes.AssertCount(), before + 1);
    EXPECT_TRUE(log.Contains("Out of index."));
    for (uint64_t e : index.GetEntries())
    {
        EXPECT_EQ(e, 0u);
    }
}

TEST(ProjectIOBlockIndex, TooBigIndexIsRefused)
{
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    BlockIndex index;
    ASSERT_TRUE(index.Init(8, 1, 2));
    // 2^30 / 73 frames would need a capacity of 2^30.
    EXPECT_FALSE(index.Grow(8, (1 << 30) / 73 + 1, 2));
    EXPECT_TRUE(log.Contains("Something went wrong, index is too big."));
    EXPECT_EQ(index.GetCapacity(), 128);
    EXPECT_FALSE(index.Grow(8, 1, 12)); // 8^13 blocks per frame
    EXPECT_EQ(index.GetCapacity(), 128);
    EXPECT_GE(boxes.AssertCount(), 1u);
}

TEST(ProjectIOBlockIndex, WrittenFormOfAnEmptyMaskIndex)
{
    // One frame, height 0: C = 1, B = 1, N = 1, entry 0, next free offset 36, "INDX".
    BlockIndex index(BlockIndex::kAbsentInMaskFile);
    ASSERT_TRUE(index.Init(8, 1, 0));
    index.SetIndexOffset(36);
    Qe::FileHandle file = MemoryStream();
    index.Write(file);
    const std::vector<uint8_t> bytes = Bytes(file);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes.size(), index.GetByteSize());
    EXPECT_EQ(At<int32_t>(bytes, 0), 1);
    EXPECT_EQ(At<int32_t>(bytes, 4), 1);
    EXPECT_EQ(At<int32_t>(bytes, 8), 1);
    EXPECT_EQ(At<uint64_t>(bytes, 12), 0u);
    EXPECT_EQ(At<uint64_t>(bytes, 20), 36u);
    EXPECT_EQ(std::memcmp(bytes.data() + 28, "INDX", 4), 0);
}

TEST(ProjectIOBlockIndex, ReadBackAndRejectsDamagedLayouts)
{
    BlockIndex index;
    ASSERT_TRUE(index.Init(8, 2, 1)); // 18 -> 32
    index.SetOffset(1, 8, 4096);
    index.SetIndexOffset(8192);
    Qe::FileHandle file = MemoryStream();
    index.Write(file);
    const std::vector<uint8_t> good = Bytes(file);

    BlockIndex back;
    file.Seek(0);
    ASSERT_TRUE(back.Read(file));
    EXPECT_EQ(back.GetEntries(), index.GetEntries());
    EXPECT_EQ(back.GetBlocksPerFrame(), 9);
    EXPECT_EQ(back.GetIndexOffset(), 8192u);
    EXPECT_EQ(back.GetTrailer(), ProjectIO::IO_INDEX_TABLE_DONE);

    auto readBytes = [](std::vector<uint8_t> bytes, BlockIndex& into)
    {
        Qe::FileHandle f(std::make_unique<Qe::MemoryFile>(bytes.data(), bytes.size()), {});
        return into.Read(f);
    };
    struct Damage
    {
        size_t offset;
        int32_t value;
    };
    const Damage damages[] = {
        {0, 0},
        {0, 33},
        {0, -32},
        {0, 1 << 30}, // capacity
        {8, 16},
        {8, 64}, // entry count
        {4, 0},
        {4, -9},                       // blocks per frame
        {good.size() - 4, 0x58444E48}, // trailer
    };
    for (const Damage& d : damages)
    {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + d.offset, &d.value, sizeof(d.value));
        BlockIndex into;
        EXPECT_FALSE(readBytes(bytes, into)) << d.offset << " " << d.value;
        EXPECT_EQ(into.GetCapacity(), 0);
    }
    // A capacity that claims more entries than the stream holds allocates nothing.
    {
        std::vector<uint8_t> bytes = good;
        const int32_t huge = 1 << 29;
        std::memcpy(bytes.data(), &huge, 4);
        std::memcpy(bytes.data() + 8, &huge, 4);
        BlockIndex into;
        EXPECT_FALSE(readBytes(bytes, into));
    }
    // Truncations either refuse or throw the serialisation error; never more.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        BlockIndex into;
        bool ok = true;
        try
        {
            ok = readBytes(bytes, into);
        }
        catch (const std::runtime_error&)
        {
            ok = false;
        }
        EXPECT_FALSE(ok) << cut;
    }
}

TEST(ProjectIOBlockIndex, WriteFailureThrowsTheSerialisationError)
{
    BlockIndex index;
    ASSERT_TRUE(index.Init(8, 1, 1));
    std::vector<char> tiny(8);
    Qe::FileHandle file(std::make_unique<MemoryFileNoCopy>(tiny.data(), tiny.size()), {});
    try
    {
        index.Write(file);
        FAIL() << "expected an exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("IO Error. Failed on Write"), std::string::npos);
    }
}
