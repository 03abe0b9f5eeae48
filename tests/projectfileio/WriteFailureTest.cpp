#include "ProjectTestUtil.h"
#include "projectfileio/BlockCodec.h"
#include "projectfileio/detail/FileFormat.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
// 32 KiB blocks of noise: stored raw, so every record has the same, known size.
const glm::ivec3 kSize(32, 32, 16);
const uint64_t kRecordSize = 4 + 32 * 32 * 16 * 2 + IO_RECORD_OVERHEAD;

// Runs `work` in a child process whose files cannot grow beyond `limit` bytes once
// `work` calls it (writes past it fail with EFBIG instead of raising SIGXFSZ).
// Returns the child's exit code, or -1 when it did not exit.
int RunInChild(const std::function<int(const std::function<void(uint64_t)>& limit)>& work)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit original{};
        ::getrlimit(RLIMIT_FSIZE, &original);
        const auto limit = [original](uint64_t bytes)
        {
            rlimit l = original;
            l.rlim_cur = bytes == 0 ? original.rlim_max : rlim_t(bytes);
            ::setrlimit(RLIMIT_FSIZE, &l);
        };
        ::_exit(work(limit));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void AddAllBlocks(Project& project, const glm::ivec3& size = kSize, bool allNoise = true)
{
    for (int p = 8; p >= 0; --p)
    {
        project.AddBlock(MakeBlock(Raster::R16, size, 0, p, allNoise || p % 2 == 0), 0, p, {},
                         false);
    }
    project.Wait();
}

uint32_t VersionWord(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = ReadAll(path);
    return bytes.size() >= 8 ? At<uint32_t>(bytes, 4) : 0;
}

enum Outcome
{
    kStillConverting = 1,
    kBlockErrorLogged = 2,
    kRefusalLogged = 4,
    kIndexErrorLogged = 8,
    kFinishedAfterRetry = 16,
};
} // namespace

TEST(ProjectIOWriteFailure, FailedBlockWriteKeepsTheConversionUnfinished)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "f" / "f.veg";
    const int outcome = RunInChild(
        [&](const std::function<void(uint64_t)>& limit)
        {
            VeTest::LogCapture log;
            Project project = CreateProject(dir.Path(), "f", false);
            project.Init(UINT16, SingleChannel, kSize, 1, 1);
            // Room for three records; the fourth and later ones fail part way.
            limit(IO_HEADER_SIZE + 3 * kRecordSize + 100);
            AddAllBlocks(project);
            project.FinilizeConversion();
            int result = 0;
            result |= project.GetStatus() == PS_CONVERTING ? kStillConverting : 0;
            result |= log.Contains("could not be written to") ? kBlockErrorLogged : 0;
            result |= log.Contains("cannot be finished: 6 blocks could not be stored")
                          ? kRefusalLogged
                          : 0;
            return result; // closed while converting: no index is written
        });
    EXPECT_TRUE(outcome & kStillConverting) << outcome;
    EXPECT_TRUE(outcome & kBlockErrorLogged) << outcome;
    EXPECT_TRUE(outcome & kRefusalLogged) << outcome;
    EXPECT_NE(VersionWord(path) & IO_FLAG_INCOMPLETE, 0u);
    VeTest::LogCapture log;
    EXPECT_EQ(OpenProject(path).GetStatus(), PS_CLOSED);
    EXPECT_TRUE(log.Contains("The file is invalid. Conversion process was interrupted."));
}

TEST(ProjectIOWriteFailure, BlocksStoredAgainLetTheConversionFinish)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "r" / "r.veg";
    const int outcome = RunInChild(
        [&](const std::function<void(uint64_t)>& limit)
        {
            Project project = CreateProject(dir.Path(), "r", false);
            project.Init(UINT16, SingleChannel, kSize, 1, 1);
            limit(IO_HEADER_SIZE + 3 * kRecordSize + 100);
            AddAllBlocks(project);
            project.FinilizeConversion();
            int result = project.GetStatus() == PS_CONVERTING ? kStillConverting : 0;
            limit(0);
            AddAllBlocks(project);
            project.FinilizeConversion();
            result |= project.GetStatus() == PS_CONVERSION_DONE ? kFinishedAfterRetry : 0;
            return result;
        });
    EXPECT_EQ(outcome, kStillConverting | kFinishedAfterRetry);
    EXPECT_EQ(VersionWord(path) & IO_FLAG_INCOMPLETE, 0u);
    Project project = OpenProject(path);
    ASSERT_EQ(project.GetStatus(), PS_OPEN);
    for (int p = 0; p < 9; ++p)
    {
        EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(0, p, {}, false),
                               MakeBlock(Raster::R16, kSize, 0, p, true)))
            << p;
    }
}

TEST(ProjectIOWriteFailure, FailedIndexWriteKeepsTheConversionUnfinished)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "i" / "i.veg";
    const int outcome = RunInChild(
        [&](const std::function<void(uint64_t)>& limit)
        {
            VeTest::LogCapture log;
            Project project = CreateProject(dir.Path(), "i", false);
            project.Init(UINT16, SingleChannel, kSize, 1, 1);
            AddAllBlocks(project);
            // Every block is stored; the index does not fit.
            limit(std::filesystem::file_size(path) + 20);
            project.FinilizeConversion();
            int result = project.GetStatus() == PS_CONVERTING ? kStillConverting : 0;
            result |= log.Contains("could not be written") ? kIndexErrorLogged : 0;
            return result;
        });
    EXPECT_EQ(outcome, kStillConverting | kIndexErrorLogged);
    EXPECT_NE(VersionWord(path) & IO_FLAG_INCOMPLETE, 0u);
    EXPECT_EQ(OpenProject(path).GetStatus(), PS_CLOSED);
}

// Blocks compressed in pieces are written as their pieces come, several records at once,
// the next one placed as soon as the size of the one before is known: a write that fails
// part way through one of them, raw (noise) or compressed, leaves the others whole and the
// conversion unfinished, and the blocks stored again finish it.
TEST(ProjectIOWriteFailure, LargeBlocksThatFailPartWayAreStoredAgain)
{
    const glm::ivec3 large(256, 256, 40);
    const uint64_t raw = 2ull * 256 * 256 * 40;
    ASSERT_GT(ImagePieceCount(raw), 2);
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "l" / "l.veg";
    const int outcome = RunInChild(
        [&](const std::function<void(uint64_t)>& limit)
        {
            VeTest::LogCapture log;
            Project project = CreateProject(dir.Path(), "l", false);
            project.Init(UINT16, SingleChannel, large, 1, 1);
            // The third record in the file fails, whichever it is.
            limit(IO_HEADER_SIZE + 2 * (raw + IO_RECORD_OVERHEAD + 4) + raw / 2);
            AddAllBlocks(project, large, false);
            project.FinilizeConversion();
            int result = project.GetStatus() == PS_CONVERTING ? kStillConverting : 0;
            result |= log.Contains("could not be written to") ? kBlockErrorLogged : 0;
            limit(0);
            AddAllBlocks(project, large, false);
            project.FinilizeConversion();
            result |= project.GetStatus() == PS_CONVERSION_DONE ? kFinishedAfterRetry : 0;
            return result;
        });
    EXPECT_EQ(outcome, kStillConverting | kBlockErrorLogged | kFinishedAfterRetry);
    Project project = OpenProject(path);
    ASSERT_EQ(project.GetStatus(), PS_OPEN);
    for (int p = 0; p < 9; ++p)
    {
        EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(0, p, {}, false),
                               MakeBlock(Raster::R16, large, 0, p, p % 2 == 0)))
            << p;
    }
}
