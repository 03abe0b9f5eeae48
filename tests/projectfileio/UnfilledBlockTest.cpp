#include "ProjectTestUtil.h"
#include "projectfileio/BlockCodec.h"
#include "projectfileio/BlockFill.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

using namespace ProjectIO;
using namespace ProjectTest;

TEST(ProjectIOBlockFill, WaitsForThePlanesBeforeAndFillAllReleasesEveryone)
{
    BlockFill fill(6);
    std::atomic<int> passed{0};
    auto first3 = std::async(std::launch::async, [&] { fill.WaitForPlanes(3), ++passed; });
    auto beyond = std::async(std::launch::async, [&] { fill.WaitForPlanes(100), ++passed; });
    // Planes come in any order: 0 to 2 are complete only once plane 0 is in.
    fill.PlaneFilled(2);
    fill.PlaneFilled(1);
    fill.PlaneFilled(7); // not a plane of the block
    EXPECT_EQ(first3.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    fill.PlaneFilled(0);
    first3.get();
    EXPECT_FALSE(fill.IsComplete());
    EXPECT_EQ(beyond.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    fill.FillAll();
    beyond.get();
    EXPECT_EQ(passed.load(), 2);
    EXPECT_TRUE(fill.IsComplete());
    fill.WaitForAll();
    BlockFill empty(0);
    EXPECT_TRUE(empty.IsComplete());
}

// A block taken before its planes are in is compressed as they come: what is stored, and
// what a read gets, is the block as it is once filled, never the planes as they were when
// it was handed over.
TEST(ProjectIOBlockFill, ABlockTakenBeforeItsPlanesAreInIsStoredFilled)
{
    const glm::ivec3 size(256, 256, 40); // three pieces
    ASSERT_GT(ImagePieceCount(2ull * 256 * 256 * 40), 2);
    VeTest::TempDir dir;
    std::filesystem::path path;
    {
        Project project = CreateProject(dir.Path(), "u", false);
        project.Init(UINT16, SingleChannel, size, 1, 1);
        ASSERT_TRUE(project.TakesUnfilledBlocks(2ull * 256 * 256 * 40));
        EXPECT_FALSE(project.TakesUnfilledBlocks(2ull * 32 * 32 * 16)); // one piece
        for (int p = 1; p <= 8; ++p)
        {
            ASSERT_TRUE(
                project.AddBlock(MakeBlock(Raster::R16, size, 0, p, p % 2 == 0), 0, p, {}, false));
        }
        const Raster finalRoot = MakeBlock(Raster::R16, size, 0, 0, false);
        Raster root = Raster::ConstructEmpty(Raster::R16, size);
        std::memset(root.GetData(), 0, root.GetDataSize());
        auto fill = std::make_shared<BlockFill>(size.z);
        ASSERT_TRUE(project.AddUnfilledBlock(root, 0, 0, {}, fill));
        // A read waits for the planes too.
        auto read = std::async(std::launch::async,
                               [&] { return project.GetBlockSynchronous(0, 0, {}, false); });
        const uint64_t planeBytes = root.GetDataSize() / uint64_t(size.z);
        for (int z = size.z - 1; z >= 0; --z)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::memcpy(root.GetData() + uint64_t(z) * planeBytes,
                        finalRoot.GetData() + uint64_t(z) * planeBytes, planeBytes);
            fill->PlaneFilled(z);
        }
        EXPECT_TRUE(SameVoxels(read.get(), finalRoot));
        project.Wait();
        project.FinilizeConversion();
        ASSERT_EQ(project.GetStatus(), PS_CONVERSION_DONE);
        EXPECT_FALSE(project.TakesUnfilledBlocks(2ull * 256 * 256 * 40)); // not converting
        path = project.GetPathToVegFile();
    }
    Project reopened = OpenProject(path);
    ASSERT_EQ(reopened.GetStatus(), PS_OPEN);
    EXPECT_TRUE(SameVoxels(reopened.GetBlockSynchronous(0, 0, {}, false),
                           MakeBlock(Raster::R16, size, 0, 0)));
    for (int p = 1; p <= 8; ++p)
    {
        EXPECT_TRUE(SameVoxels(reopened.GetBlockSynchronous(0, p, {}, false),
                               MakeBlock(Raster::R16, size, 0, p, p % 2 == 0)))
            << p;
    }
}
