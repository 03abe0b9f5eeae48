#include "ProjectTestUtil.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
const glm::ivec3 kSize(16, 16, 8);

// Runs `work` in a child process and kills it (SIGKILL) once `path` holds more than
// `bytes` bytes, or after two seconds. The child never ends on its own.
void KillWhileWriting(const std::function<void()>& work, const std::filesystem::path& path,
                      uint64_t bytes)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        work();
        for (;;)
        {
            ::pause();
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;)
    {
        std::error_code error;
        const uint64_t size = std::filesystem::file_size(path, error);
        if (std::chrono::steady_clock::now() > deadline || (!error && size > bytes))
        {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
}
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
