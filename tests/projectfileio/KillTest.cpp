#include "ProjectTestUtil.h"
#include "support/KillSchedule.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <iostream>

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
const glm::ivec3 kSize(16, 16, 8);
} // namespace

TEST(ProjectIOKill, KilledConversionOpensWithTheMessage)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const std::filesystem::path path = dir / "k" / "k.veg";
    KillWhileWriting(
        [&]
        {
            Project project = CreateProject(dir.Path(), "k", false);
            project.Init(UINT16, SingleChannel, kSize, 1000, 2);
            for (int f = 0;; ++f)
            {
                for (int p = 72; p >= 0; --p)
                {
                    project.AddBlock(MakeBlock(Raster::R16, kSize, f % 1000, p), f % 1000, p, {},
                                     false);
                }
                project.Wait();
            }
        },
        path, 200000);
    Project opened = OpenProject(path);
    EXPECT_EQ(opened.GetStatus(), PS_CLOSED);
    EXPECT_TRUE(log.Contains("The file is invalid. Conversion process was interrupted."));
    // Converting again under the name says what is in the way, and keeps it.
    log.Clear();
    EXPECT_EQ(CreateProject(dir.Path(), "k", false).GetStatus(), PS_CLOSED);
    EXPECT_TRUE(log.Contains("it is a conversion that was interrupted and cannot be opened. "
                             "Remove the folder"))
        << log.Text();
    EXPECT_TRUE(std::filesystem::exists(path));
    // A finished project of the name is only named.
    Convert(dir.Path(), "done", Raster::R16, kSize, 1, 1);
    log.Clear();
    EXPECT_EQ(CreateProject(dir.Path(), "done", false).GetStatus(), PS_CLOSED);
    EXPECT_TRUE(log.Contains("A project named done exists already in")) << log.Text();
    EXPECT_FALSE(log.Contains("interrupted")) << log.Text();
}

// A writer that replaces a project's mask again and again is killed at a few hundred points
// of a seeded schedule: the mask file always opens, and holds the last mask whose writing
// had returned, or the one being written when the kill came.
TEST(ProjectIOKill, AMaskReplacedWhileKilledIsAlwaysAWholeMask)
{
    VeTest::TempDir dir;
    const glm::ivec3 size(8, 8, 8);
    const std::filesystem::path path = dir / "m.vek";
    const auto write = [&](uint32_t generation)
    {
        Project mask = CreateProject(dir.Path(), "m", true);
        mask.Init(UINT16, SingleChannel, size, 2, 1);
        for (int f = 0; f < 2; ++f)
        {
            for (int p = 8; p >= 0; --p)
            {
                mask.AddBlock(MakeBlock(Raster::R16, size, f, p, true, generation), f, p, {},
                              false);
            }
        }
        mask.FinilizeConversion();
    };
    write(1);
    uint32_t last = 1;
    uint32_t next = 2;
    size_t finished = 0;
    VeTest::KillSchedule schedule(7u, std::chrono::milliseconds(100));
    while (schedule.Wants(200, std::chrono::seconds(45)))
    {
        // Each child writes masks of its own generations.
        const uint32_t first = next;
        next += 100;
        const VeTest::KillSchedule::Outcome outcome = schedule.Run(
            [&](const VeTest::KillSchedule::Report& report)
            {
                report("ready");
                for (uint32_t g = first; g < first + 100; ++g)
                {
                    write(g);
                    report(std::to_string(g));
                }
            });
        uint32_t inFlight = first;
        for (const std::string& line : outcome.lines)
        {
            if (line != "ready")
            {
                last = uint32_t(std::stoul(line));
                inFlight = last + 1;
                ++finished;
            }
        }
        SCOPED_TRACE(testing::Message() << "after kill " << schedule.Kills());
        VeTest::LogCapture log;
        Project opened = OpenProject(path);
        ASSERT_EQ(opened.GetStatus(), PS_OPEN) << log.Text();
        ASSERT_EQ(opened.GetFrameCount(), 2);
        const Raster root = opened.GetBlockSynchronous(1, 0, {}, false);
        const bool acknowledged = SameVoxels(root, MakeBlock(Raster::R16, size, 1, 0, true, last));
        const bool cut = SameVoxels(root, MakeBlock(Raster::R16, size, 1, 0, true, inFlight));
        ASSERT_TRUE(acknowledged || cut) << "last returned " << last;
        if (cut)
        {
            last = inFlight;
        }
        for (int p = 1; p < 9; ++p)
        {
            ASSERT_TRUE(SameVoxels(opened.GetBlockSynchronous(0, p, {}, false),
                                   MakeBlock(Raster::R16, size, 0, p, true, last)))
                << p;
        }
        opened.Close();
        // What a killed writer left beside it goes with the next writer's start.
        size_t beside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        {
            beside += entry.path().filename() != "m.vek" ? 1 : 0;
        }
        ASSERT_LE(beside, 1u);
    }
    std::cout << "mask replacement: " << schedule.Figures() << ", " << finished << " masks finished"
              << std::endl;
    EXPECT_GE(schedule.Kills(), 100u);
}

TEST(ProjectIOKill, KilledAppendKeepsEveryCompleteTimePoint)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    Convert(dir.Path(), "a", Raster::R16, kSize, 1, 2);
    const std::filesystem::path path = dir / "a" / "a.veg";
    const uint64_t start = std::filesystem::file_size(path);
    KillWhileWriting(
        [&]
        {
            Project project = OpenProject(path);
            for (int f = 1;; ++f)
            {
                for (int p = 72; p >= 0; --p)
                {
                    project.AddBlock(MakeBlock(Raster::R16, kSize, f, p), f, p, {}, false);
                }
                if (f % 3 == 0)
                {
                    project.Wait();
                }
            }
        },
        path, start + 400000);
    Project opened = OpenProject(path);
    ASSERT_EQ(opened.GetStatus(), PS_OPEN);
    const int frames = opened.GetFrameCount();
    EXPECT_GE(frames, 1);
    for (int f = 0; f < frames; ++f)
    {
        for (int p = 0; p < 73; ++p)
        {
            ASSERT_TRUE(SameVoxels(opened.GetBlockSynchronous(f, p, {}, false),
                                   MakeBlock(Raster::R16, kSize, f, p)))
                << f << " " << p << " of " << frames;
        }
    }
}
