#include "RasterTestUtil.h"
#include "foundation/memorymanagement/MemoryReserver.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace RasterTest;
using VeTest::MessageBoxScript;
namespace fs = std::filesystem;

namespace
{
MemoryReserver Budget()
{
    MemoryReserver reserver([] {}, [] {});
    reserver.SetLimit(1 << 20);
    return reserver;
}

using VeTest::FileBytes;
} // namespace

TEST(RasterMemory, RasterHoldsItsShareOfAReservationUntilTheLastCopyGoes)
{
    MemoryReserver budget = Budget();
    MemoryReservation claim = budget.MakeAReservation(1000);
    {
        Raster r = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(3, 2, 1)); // 24 bytes
        r.AssignMemoryReservation(claim);
        EXPECT_EQ(claim.GetSize(), 976u);
        Raster copy = r;
        r = Raster();
        claim = MemoryReservation();
        EXPECT_EQ(budget.GetUsed(), 24u) << "the raster's share outlives the claim";
    }
    EXPECT_EQ(budget.GetUsed(), 0u);
}

TEST(RasterMemory, AssigningAgainReleasesTheEarlierShare)
{
    MemoryReserver budget = Budget();
    Raster r = Raster::ConstructEmpty(Raster::R16, glm::ivec3(10, 10, 1)); // 200 bytes
    r.AssignMemoryReservation(budget.MakeAReservation(200));
    EXPECT_EQ(budget.GetUsed(), 200u);
    r.AssignMemoryReservation(budget.MakeAReservation(500));
    EXPECT_EQ(budget.GetUsed(), 200u) << "the first share went, 200 of the new claim stay";
    r = Raster();
    EXPECT_EQ(budget.GetUsed(), 0u);
}

TEST(RasterMemory, ConversionsBuiltLikeTheSourceShareItsReservation)
{
    MemoryReserver budget = Budget();
    Raster src = Raster::ConstructEmpty(Raster::R16, glm::ivec3(8, 8, 8)); // 1024 bytes
    src.AssignMemoryReservation(budget.MakeAReservation(1024));
    Raster to8 = src.ConvertTo8Bit();
    Raster toFloat = src.ConvertToFloat();
    Raster inverse = src.Inverse();
    Raster to16 = to8.ConvertTo16Bit(); // a fresh raster: no reservation
    src = Raster();
    EXPECT_EQ(budget.GetUsed(), 1024u);
    to8 = Raster();
    toFloat = Raster();
    EXPECT_EQ(budget.GetUsed(), 1024u);
    inverse = Raster();
    EXPECT_EQ(budget.GetUsed(), 0u);
    EXPECT_TRUE(to16.Valid());
}

TEST(RasterMemory, UnsetReservationIsReportedForANonEmptyRaster)
{
    MessageBoxScript boxes;
    Raster empty;
    empty.AssignMemoryReservation(MemoryReservation());
    EXPECT_EQ(boxes.AssertCount(), 0u);
    Raster r = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 4, 4));
    r.AssignMemoryReservation(MemoryReservation());
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0), Report("Uninitialized MemoryReservation was used!",
                                           "m_impl->m_reservationSize != 0 || size == 0"));
}

TEST(RasterFileMapped, BufferLivesInTheFileUntilTheLastCopyGoes)
{
    VeTest::TempDir dir;
    const fs::path path = dir / "volume.map";
    Raster r = Raster::ConstructEmptyFileMapped(Raster::RGB8, glm::ivec3(3, 2, 2), path.string());
    ASSERT_TRUE(r.Valid());
    EXPECT_TRUE(r.IsFileMapped());
    EXPECT_EQ(r.GetDataSize(), 48u);
    EXPECT_EQ(fs::file_size(path), 48u);
    for (uint64_t b = 0; b < 48; ++b)
    {
        ASSERT_EQ(r.GetData()[b], 0);
    }

    Raster src = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(3, 2, 2));
    FillRandom(src, 50);
    r.Place(Raster(src).Crop(glm::ivec3(0, 0, 1), glm::ivec3(3, 2, 1)), glm::ivec3(0, 0, 1));
    r.Place(src.Crop(glm::ivec3(1, 0, 0), glm::ivec3(2, 2, 1)), glm::ivec3(1, 0, 0));
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                if (z == 1 || x > 0)
                {
                    EXPECT_TRUE(SameVoxel(r, {x, y, z}, src, {x, y, z}));
                }
            }
    // Pages released from the working set keep their bytes, in memory and on disk.
    const Raster back = r.Crop(glm::ivec3(0), r.GetSize());
    EXPECT_EQ(std::memcmp(back.GetData(), r.GetData(), 48), 0);
    EXPECT_FALSE(back.IsFileMapped()) << "a crop is an ordinary raster";
    const auto onDisk = FileBytes(path);
    ASSERT_EQ(onDisk.size(), 48u);
    EXPECT_EQ(std::memcmp(onDisk.data(), r.GetData(), 48), 0);

    Raster copy = r;
    r = Raster();
    EXPECT_TRUE(fs::exists(path)) << "a copy still uses the file";
    EXPECT_EQ(std::memcmp(copy.GetData(), back.GetData(), 48), 0);
    copy = Raster();
    EXPECT_FALSE(fs::exists(path)) << "the backing file goes with the last raster";
}

TEST(RasterFileMapped, TwoRastersNeverShareAMapping)
{
    MessageBoxScript boxes;
    VeTest::TempDir dir;
    const fs::path a = dir / "a.map", b = dir / "b.map";
    Raster first = Raster::ConstructEmptyFileMapped(Raster::R16, glm::ivec3(8, 8, 8), a.string());
    Raster second = Raster::ConstructEmptyFileMapped(Raster::R16, glm::ivec3(8, 8, 8), b.string());
    ASSERT_TRUE(first.Valid() && second.Valid());
    Set<uint16_t>(first, 1, 2, 3, 0, 0xABCD);
    EXPECT_EQ(Get<uint16_t>(second, 1, 2, 3), 0);

    // The same file while it backs a live raster is refused, under any spelling.
    const std::string sameFile = (dir.Path() / "." / "a.map").string();
    Raster clash = Raster::ConstructEmptyFileMapped(Raster::R16, glm::ivec3(8, 8, 8), sameFile);
    EXPECT_FALSE(clash.Valid());
    EXPECT_EQ(clash.GetData(), nullptr);
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0),
              Report("Could not create file mapping object (" + std::to_string(EBUSY) + ").\n",
                     "hMapFile != NULL && hMapFile != INVALID_HANDLE_VALUE"));
    EXPECT_EQ(Get<uint16_t>(first, 1, 2, 3), 0xABCD) << "the live raster is untouched";
    EXPECT_TRUE(fs::exists(a));

    first = Raster();
    EXPECT_FALSE(fs::exists(a));
    Raster again = Raster::ConstructEmptyFileMapped(Raster::R16, glm::ivec3(2, 2, 2), a.string());
    EXPECT_TRUE(again.Valid()) << "the file is free again once its raster is gone";
    EXPECT_EQ(boxes.AssertCount(), 1u);
}

TEST(RasterFileMapped, FailuresAreReportedAndGiveTheDefaultRaster)
{
    MessageBoxScript boxes;
    VeTest::TempDir dir;
    const fs::path missing = dir / "no" / "such" / "folder.map";
    Raster r = Raster::ConstructEmptyFileMapped(Raster::R8, glm::ivec3(4, 4, 4), missing.string());
    EXPECT_FALSE(r.Valid());
    EXPECT_FALSE(r.IsFileMapped());
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(AssertText(boxes, 0),
              Report("Could not create file mapping object (" + std::to_string(ENOENT) + ").\n",
                     "hMapFile != NULL && hMapFile != INVALID_HANDLE_VALUE"));

    Raster empty =
        Raster::ConstructEmptyFileMapped(Raster::R8, glm::ivec3(0, 4, 4), (dir / "e").string());
    EXPECT_FALSE(empty.Valid());
    EXPECT_EQ(boxes.AssertCount(), 2u);
    EXPECT_FALSE(fs::exists(dir / "e")) << "nothing is left behind";
}

TEST(RasterFileMapped, EmptyCopyKeepsTheFlagButNotTheFile)
{
    VeTest::TempDir dir;
    const fs::path path = dir / "m.map";
    Raster mapped =
        Raster::ConstructEmptyFileMapped(Raster::RG8, glm::ivec3(5, 5, 5), path.string());
    Raster other = Raster::ConstructEmpty(mapped);
    EXPECT_TRUE(other.IsFileMapped());
    EXPECT_NE(other.GetData(), mapped.GetData());
    mapped = Raster();
    EXPECT_FALSE(fs::exists(path));
    // Writes into the flagged heap raster still work (pages released, throttled).
    Raster src = Raster::ConstructEmpty(Raster::RG8, glm::ivec3(2, 2, 2));
    FillRandom(src, 51);
    other.Place(src, glm::ivec3(3, 3, 3));
    other.PlaceUpSampled(src, glm::ivec3(2, 2, 2), glm::ivec3(0));
    EXPECT_TRUE(SameVoxel(other, {4, 4, 4}, src, {1, 1, 1}));
    EXPECT_TRUE(SameVoxel(other, {3, 1, 2}, src, {1, 0, 1}));
}
