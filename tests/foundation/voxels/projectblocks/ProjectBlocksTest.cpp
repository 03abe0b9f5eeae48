#include "foundation/voxels/projectblocks/ProjectBlocks.h"
#include "KnownPyramid.h"
#include "foundation/voxels/projectblocks/detail/ProjectRegion.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <vector>

using KnownPyramid::Difference;
using KnownPyramid::Expected;

namespace
{
struct Box
{
    glm::ivec3 offset;
    glm::ivec3 size;
};

std::string Describe(const Box& box, int level, int frame, bool synchronous)
{
    std::ostringstream out;
    out << "level " << level << " frame " << frame << (synchronous ? " sync" : " cached")
        << " box (" << box.offset.x << ", " << box.offset.y << ", " << box.offset.z << ") + ("
        << box.size.x << ", " << box.size.y << ", " << box.size.z << ")";
    return out.str();
}

// Boxes of a level reaching `extent`: inside, across block borders, beyond the level, before
// it, around it.
std::vector<Box> BoxesOf(const glm::ivec3& block, const glm::ivec3& extent)
{
    return {
        {glm::ivec3(0), extent},
        {glm::ivec3(block.x, 0, 0), block},
        {block - glm::ivec3(3, 2, 1), glm::ivec3(7, 5, 3)},
        {extent - glm::ivec3(5, 4, 3), glm::ivec3(10, 9, 8)},
        {glm::ivec3(-5, -3, -2), glm::ivec3(12, 20, 9)},
        {glm::ivec3(-3), extent + 6},
        {extent + 1, glm::ivec3(4)},
        {glm::ivec3(-20, 0, 0), glm::ivec3(5, 4, 4)},
        {glm::ivec3(3, 5, 1), glm::ivec3(5, 7, 1)},
        {glm::ivec3(1), glm::ivec3(1)},
    };
}

// The offset of the first record of (frame, path) in a container, walking the records that
// follow the 36-byte header; 0 when there is none.
size_t FindRecord(const std::vector<char>& bytes, int frame, int path)
{
    size_t at = 36;
    while (at + 24 <= bytes.size())
    {
        int32_t field[5];
        std::memcpy(field, bytes.data() + at, sizeof(field));
        if (uint32_t(field[0]) != 0x75677666u)
        {
            break;
        }
        if (field[2] == frame && field[3] == path)
        {
            return at;
        }
        at += size_t(field[1]) + 24;
    }
    return 0;
}

class CustomBlock : public ::testing::TestWithParam<Raster::DataType>
{
};
} // namespace

TEST_P(CustomBlock, EveryLevelAndFrameMatchesTheKnownVolume)
{
    const Raster::DataType type = GetParam();
    VeTest::TempDir dir;
    VeTest::MessageBoxScript boxes;
    const glm::ivec3 block(8, 12, 4);
    const int height = 2;
    ProjectIO::Project project = KnownPyramid::Build(dir.Path(), "known", type, block, 2, height);
    for (bool synchronous : {true, false})
        for (int frame = 0; frame < 2; ++frame)
            for (int level = 0; level <= height; ++level)
            {
                const glm::ivec3 extent = block * (1 << level);
                for (const Box& box : BoxesOf(block, extent))
                {
                    const Raster read = GetCustomBlock(project, frame, level, glm::vec3(box.offset),
                                                       glm::vec3(box.size), synchronous);
                    EXPECT_EQ(Difference(
                                  read, Expected(type, frame, level, box.offset, box.size, extent)),
                              "")
                        << Describe(box, level, frame, synchronous);
                }
            }
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, CustomBlock,
                         ::testing::Values(Raster::R8, Raster::RG16, Raster::RGB8, Raster::RF,
                                           Raster::RGBAHF));

TEST(ProjectBlocks, BlockOffsetsOfAProject)
{
    VeTest::TempDir dir;
    const glm::ivec3 block(8, 12, 4);
    ProjectIO::Project project = KnownPyramid::Build(dir.Path(), "p", Raster::R8, block, 1, 2);
    for (int level = 0; level <= 2; ++level)
        for (int i = 0; i < (1 << (3 * level)); ++i)
        {
            const glm::vec3 expected(KnownPyramid::CellOf(level, i) * block);
            // The frame plays no part.
            ASSERT_EQ(GetBlockOffset(project, 0, level, i), expected) << level << " " << i;
            ASSERT_EQ(GetBlockOffset(project, 7, level, i), expected) << level << " " << i;
        }
    EXPECT_EQ(GetBlockOffset(ProjectIO::Project(), 0, 2, 43), glm::vec3(0));
}

TEST(ProjectBlocks, PointLookupReadsTheBlockThatHoldsThePoint)
{
    VeTest::TempDir dir;
    const glm::ivec3 block(8, 12, 4);
    ProjectIO::Project project = KnownPyramid::Build(dir.Path(), "p", Raster::R16, block, 2, 2);
    for (bool synchronous : {true, false})
    {
        // Level 2, cell (2, 1, 3): digits 5 (upper x and z) then 6 (upper y and z).
        const Block found =
            GetProjectBlockAtPoint(project, 1, 2, glm::vec3(17.5f, 12, 15), synchronous);
        EXPECT_EQ(found.offset, glm::vec3(16, 12, 12));
        EXPECT_EQ(found.timepoint, 1);
        const glm::ivec3 at(16, 12, 12);
        EXPECT_EQ(Difference(found, Expected(Raster::R16, 1, 2, at, block, at + block)), "");

        const Block root = GetProjectBlockAtPoint(project, 0, 0, glm::vec3(3, 4, 5), synchronous);
        EXPECT_EQ(root.offset, glm::vec3(0));
        EXPECT_EQ(Difference(root, Expected(Raster::R16, 0, 0, glm::ivec3(0), block, block)), "");

        // A point before the level falls into its first block.
        const Block first = GetProjectBlockAtPoint(project, 0, 1, glm::vec3(-9), synchronous);
        EXPECT_TRUE(first.Valid());
        EXPECT_EQ(first.offset, glm::vec3(0));

        EXPECT_FALSE(GetProjectBlockAtPoint(project, 0, 3, glm::vec3(1), synchronous).Valid());
        EXPECT_FALSE(GetProjectBlockAtPoint(project, 2, 1, glm::vec3(1), synchronous).Valid());
        EXPECT_FALSE(GetProjectBlockAtPoint(project, -1, 1, glm::vec3(1), synchronous).Valid());
    }
}

TEST(ProjectRegion, EachOverlappingBlockOnceAsACroppedPiece)
{
    VeTest::TempDir dir;
    const glm::ivec3 block(8, 12, 4);
    ProjectIO::Project project = KnownPyramid::Build(dir.Path(), "p", Raster::R8, block, 1, 2);
    struct Visit
    {
        glm::vec3 offset, lo, hi, sample;
        std::string piece;
    };
    std::vector<Visit> visits;
    auto record = [&](const glm::vec3& boxOffset, const glm::vec3& boxSize)
    {
        visits.clear();
        return ReadProjectRegion(
            project, 0, 2, boxOffset, boxSize, true,
            [&](const Block& b, const Raster& piece, const glm::vec3& lo, const glm::vec3& hi,
                const glm::vec3& sample)
            {
                const glm::ivec3 at = glm::ivec3(b.offset) + glm::ivec3(lo);
                visits.push_back(
                    {b.offset, lo, hi, sample,
                     Difference(piece, Expected(Raster::R8, 0, 2, at, glm::ivec3(hi - lo),
                                                glm::ivec3(1000)))});
                return true;
            });
    };

    // A box across four blocks of one layer.
    EXPECT_TRUE(record(glm::vec3(5, 9, 1), glm::vec3(6, 7, 2)));
    ASSERT_EQ(visits.size(), 4u);
    const glm::vec3 offsets[] = {{0, 0, 0}, {8, 0, 0}, {0, 12, 0}, {8, 12, 0}};
    const glm::vec3 los[] = {{5, 9, 1}, {0, 9, 1}, {5, 0, 1}, {0, 0, 1}};
    const glm::vec3 his[] = {{8, 12, 3}, {3, 12, 3}, {8, 4, 3}, {3, 4, 3}};
    const glm::vec3 samples[] = {{5, 9, 1}, {13, 9, 1}, {5, 21, 1}, {13, 21, 1}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(visits[i].offset, offsets[i]) << i;
        EXPECT_EQ(visits[i].lo, los[i]) << i;
        EXPECT_EQ(visits[i].hi, his[i]) << i;
        EXPECT_EQ(visits[i].sample, samples[i]) << i;
        EXPECT_EQ(visits[i].piece, "") << i;
    }

    // A box starting before the level: its first samples lie outside, and the level's first
    // blocks are still met once each.
    EXPECT_TRUE(record(glm::vec3(-10, -10, -10), glm::vec3(20, 30, 12)));
    std::map<std::tuple<float, float, float>, int> met;
    for (const Visit& v : visits)
    {
        ++met[{v.offset.x, v.offset.y, v.offset.z}];
        EXPECT_EQ(v.piece, "");
    }
    EXPECT_EQ(visits.size(), 4u);
    EXPECT_EQ(met.size(), 4u);

    // A single layer of blocks when the box is at most one voxel deep.
    EXPECT_TRUE(record(glm::vec3(0, 0, 3), glm::vec3(32, 48, 1)));
    EXPECT_EQ(visits.size(), 16u);
    for (const Visit& v : visits)
    {
        EXPECT_EQ(v.offset.z, 0.0f);
    }

    // A callback that says stop ends the walk.
    int calls = 0;
    EXPECT_FALSE(ReadProjectRegion(
        project, 0, 2, glm::vec3(0), glm::vec3(32, 48, 16), true,
        [&](const Block&, const Raster&, const glm::vec3&, const glm::vec3&, const glm::vec3&)
        {
            ++calls;
            return false;
        }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ReadProjectRegion(project, 0, 2, glm::vec3(0), glm::vec3(32, 48, 16), true, {}));
}

TEST(ProjectBlocks, MissingBlocksAndBadArgumentsReadAsZeros)
{
    VeTest::TempDir dir;
    VeTest::MessageBoxScript boxes;
    const glm::ivec3 block(8, 8, 4);
    // Leaf 3 (level index 2: upper y) of frame 0 and the root of frame 1 are missing.
    ProjectIO::Project project =
        KnownPyramid::Build(dir.Path(), "p", Raster::R16, block, 2, 1, {{0, 3}, {1, 0}});
    const glm::ivec3 extent(16, 16, 8);
    for (bool synchronous : {true, false})
    {
        Raster expected = Expected(Raster::R16, 0, 1, glm::ivec3(0), extent, extent);
        expected.Clear(glm::ivec3(0, 8, 0), block);
        EXPECT_EQ(
            Difference(GetCustomBlock(project, 0, 1, glm::vec3(0), glm::vec3(extent), synchronous),
                       expected),
            "");
        const Raster zeros = Raster::ConstructEmpty(Raster::R16, glm::ivec3(5, 6, 7));
        const glm::vec3 size(5, 6, 7);
        EXPECT_EQ(Difference(GetCustomBlock(project, 1, 0, glm::vec3(0), size, synchronous), zeros),
                  "");
        // Frames and levels the project does not have.
        for (int frame : {-1, 2, 1000, std::numeric_limits<int>::max()})
        {
            EXPECT_EQ(Difference(GetCustomBlock(project, frame, 1, glm::vec3(0), size, synchronous),
                                 zeros),
                      "")
                << frame;
        }
        for (int level : {-1, 2, 11, 100, std::numeric_limits<int>::min()})
        {
            EXPECT_EQ(Difference(GetCustomBlock(project, 0, level, glm::vec3(0), size, synchronous),
                                 zeros),
                      "")
                << level;
        }
        // Offsets that are no place at all.
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (const glm::vec3& offset : {glm::vec3(nan, 0, 0), glm::vec3(0, inf, 0),
                                        glm::vec3(0, 0, -inf), glm::vec3(-1e30f), glm::vec3(3e9f)})
        {
            EXPECT_EQ(Difference(GetCustomBlock(project, 0, 1, offset, size, synchronous), zeros),
                      "");
        }
        // A size that no raster has.
        for (const glm::vec3& bad :
             {glm::vec3(-1, 4, 4), glm::vec3(4, 4, -0.5f), glm::vec3(nan, 4, 4),
              glm::vec3(4, inf, 4), glm::vec3(4, 4, 3e9f)})
        {
            const Raster r = GetCustomBlock(project, 0, 1, glm::vec3(0), bad, synchronous);
            EXPECT_FALSE(r.Valid());
            EXPECT_EQ(r.GetSize(), glm::ivec3(0));
        }
        EXPECT_FALSE(
            GetCustomBlock(project, 0, 1, glm::vec3(0), glm::vec3(0, 4, 4), synchronous).Valid());
        // A fraction of a voxel rounds down.
        EXPECT_EQ(GetCustomBlock(project, 0, 1, glm::vec3(0), glm::vec3(2.9f, 1.5f, 1), synchronous)
                      .GetSize(),
                  glm::ivec3(2, 1, 1));
    }
    EXPECT_FALSE(GetCustomBlock(ProjectIO::Project(), 0, 0, glm::vec3(0), glm::vec3(4)).Valid());
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(ProjectBlocks, BoxesThatDoNotStartOnAWholeVoxelStayInsideTheResult)
{
    VeTest::TempDir dir;
    VeTest::MessageBoxScript boxes;
    const glm::ivec3 block(8, 8, 4);
    ProjectIO::Project project = KnownPyramid::Build(dir.Path(), "p", Raster::R8, block, 1, 1);
    for (const glm::vec3& offset :
         {glm::vec3(0.7f, 0.2f, 0.6f), glm::vec3(7.6f, 7.5f, 3.9f), glm::vec3(-0.4f, 5.5f, 0.5f)})
    {
        const Raster r = GetCustomBlock(project, 0, 1, offset, glm::vec3(3.5f, 4.6f, 2.2f), true);
        ASSERT_TRUE(r.Valid());
        EXPECT_EQ(r.GetSize(), glm::ivec3(3, 4, 2));
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(ProjectBlocks, UnreadableBlockLeavesItsPartZero)
{
    VeTest::TempDir dir;
    const glm::ivec3 block(8, 8, 4);
    std::filesystem::path path;
    {
        ProjectIO::Project project = KnownPyramid::Build(dir.Path(), "p", Raster::R8, block, 1, 1);
        path = project.GetPathToVegFile();
    }
    // Break the end marker of leaf 5 (level index 4: upper z).
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        const size_t at = FindRecord(bytes, 0, 5);
        ASSERT_NE(at, 0u);
        int32_t body = 0;
        std::memcpy(&body, bytes.data() + at + 4, 4);
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(std::streamoff(at + 20 + size_t(body)));
        out.write("XXXX", 4);
    }
    VeTest::LogCapture log;
    ProjectIO::Project project = ProjectIO::OpenProject(path);
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_OPEN);
    const glm::ivec3 extent(16, 16, 8);
    Raster expected = Expected(Raster::R8, 0, 1, glm::ivec3(0), extent, extent);
    expected.Clear(glm::ivec3(0, 0, 4), block);
    for (bool synchronous : {true, false})
    {
        EXPECT_EQ(
            Difference(GetCustomBlock(project, 0, 1, glm::vec3(0), glm::vec3(extent), synchronous),
                       expected),
            "")
            << synchronous;
    }
    EXPECT_TRUE(log.Contains("E: "));
}

TEST(ProjectBlocks, SynchronousReadsReserveFromTheProjectBudget)
{
    VeTest::TempDir dir;
    const glm::ivec3 block(8, 12, 4);
    ProjectIO::Project project = KnownPyramid::Build(dir.Path(), "p", Raster::R8, block, 1, 2);
    // One read reserves 1 byte x 384 voxels x 2 + 8 bytes, and a request must stay strictly
    // below the limit: 777 bytes hold one read at a time, and only if each block read
    // before gives its memory back (the cache lets go of it) before the next.
    const size_t oneRead = 384 * 2 + 8;
    project.SetCacheSize(oneRead + 1);
    MemoryReserver reserver = project.GetReserver();
    const glm::ivec3 extent(32, 48, 16);
    {
        VeTest::MessageBoxScript boxes;
        size_t most = 0;
        int pieces = 0;
        EXPECT_TRUE(ReadProjectRegion(
            project, 0, 2, glm::vec3(0), glm::vec3(extent), true,
            [&](const Block&, const Raster&, const glm::vec3&, const glm::vec3&, const glm::vec3&)
            {
                most = std::max(most, reserver.GetUsed());
                ++pieces;
                return true;
            }));
        EXPECT_EQ(pieces, 64);
        EXPECT_LE(most, oneRead);
        EXPECT_EQ(Difference(GetCustomBlock(project, 0, 2, glm::vec3(-4), glm::vec3(extent), true),
                             Expected(Raster::R8, 0, 2, glm::ivec3(-4), extent, extent)),
                  "");
        EXPECT_EQ(boxes.AssertCount(), 0u);
        EXPECT_LE(reserver.GetUsed(), 384u);
    }
    {
        // One byte less and no read fits: the budget reports it.
        project.SetCacheSize(oneRead);
        VeTest::MessageBoxScript boxes;
        GetCustomBlock(project, 0, 1, glm::vec3(0), glm::vec3(4), true);
        ASSERT_GT(boxes.AssertCount(), 0u);
        EXPECT_NE(boxes.Shown().front().text.find("Trying to allocate more memory than allowed"),
                  std::string::npos);
    }
}

TEST(ProjectBlocks, MaxValueOfABox)
{
    Raster r = Raster::ConstructEmpty(Raster::R8, glm::ivec3(5, 3, 2));
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
            {
                r.GetScanLinePtr(y, z, true)[x] = uint8_t(x + 10 * y + 50 * z);
            }
    struct Case
    {
        glm::ivec3 from, to;
        int max;
    } cases[] = {
        {glm::ivec3(2, 1, 1), glm::ivec3(2, 1, 1), 0},
        {glm::ivec3(0), glm::ivec3(5, 3, 2), 74},
        {glm::ivec3(0), glm::ivec3(2, 2, 1), 11},
        {glm::ivec3(1, 1, 0), glm::ivec3(2, 2, 1), 11},
        {glm::ivec3(-9), glm::ivec3(1000), 74},
        {glm::ivec3(4, 2, 1), glm::ivec3(0), 0},
        {glm::ivec3(0, 0, 1), glm::ivec3(1, 1, 2), 50},
        {glm::ivec3(5, 0, 0), glm::ivec3(9, 3, 2), 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetMaxValue(r, c.from, c.to), c.max)
            << c.from.x << "," << c.from.y << "," << c.from.z << " .. " << c.to.x << "," << c.to.y
            << "," << c.to.z;
    }
    EXPECT_EQ(GetMaxValue(Raster(), glm::ivec3(0), glm::ivec3(4)), 0);

    // Wider voxels are searched byte by byte, and never in the padding of a row.
    std::shared_ptr<uint8_t[]> bytes = std::make_shared_for_overwrite<uint8_t[]>(8);
    const uint8_t row[8] = {0x02, 0x01, 0x00, 0x0A, 0x03, 0x00, 0xFF, 0xFF};
    std::memcpy(bytes.get(), row, 8);
    const Raster wide = Raster::ConstructFromData(Raster::R16, glm::ivec3(3, 1, 1), bytes);
    ASSERT_TRUE(wide.Valid());
    EXPECT_EQ(GetMaxValue(wide, glm::ivec3(0), glm::ivec3(3, 1, 1)), 2);
    EXPECT_EQ(GetMaxValue(wide, glm::ivec3(0), glm::ivec3(6, 1, 1)), 10);
    EXPECT_EQ(GetMaxValue(wide, glm::ivec3(4, 0, 0), glm::ivec3(100, 1, 1)), 3);
}
