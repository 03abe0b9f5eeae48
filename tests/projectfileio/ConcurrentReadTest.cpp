#include "ProjectTestUtil.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
// Counts the record reads in progress. Each read waits at its start until `wanted`
// reads have been in progress at once, so reads that cannot overlap show as a
// smaller `most` (after one bounded wait) rather than as a slower test.
class OverlapGate
{
public:
    explicit OverlapGate(int wanted) : m_wanted(wanted) {}

    void operator()(bool starting)
    {
        std::unique_lock lock(m_mutex);
        if (!starting)
        {
            --m_inside;
            return;
        }
        m_most = std::max(m_most, ++m_inside);
        m_reached = m_reached || m_most >= m_wanted;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, std::chrono::seconds(10),
                                [this] { return m_reached || m_gaveUp; }))
        {
            m_gaveUp = true; // the others need not wait as well
            m_changed.notify_all();
        }
    }

    int Most()
    {
        std::lock_guard lock(m_mutex);
        return m_most;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_wanted;
    int m_inside = 0;
    int m_most = 0;
    bool m_reached = false;
    bool m_gaveUp = false;
};
} // namespace

TEST(ProjectIOConcurrentRead, ReadsOfTheChildrenOfANodeRunAtOnce)
{
    // 2 MiB blocks of noise, stored raw: the eight children of the root.
    const glm::ivec3 size(128, 128, 64);
    VeTest::TempDir dir;
    Convert(dir.Path(), "big", Raster::R16, size, 1, 1, true);
    Project project = OpenProject(dir / "big" / "big.veg");
    ASSERT_EQ(project.GetStatus(), PS_OPEN);
    auto gate = std::make_shared<OverlapGate>(8);
    Standard(project)->SetRecordReadHook([gate](bool starting) { (*gate)(starting); });

    std::vector<std::future<Raster>> reads;
    for (int child = 1; child <= 8; ++child)
    {
        reads.push_back(std::async(std::launch::async, [&project, child]
                                   { return project.GetBlockSynchronous(0, child, {}, false); }));
    }
    for (int child = 1; child <= 8; ++child)
    {
        EXPECT_TRUE(SameVoxels(reads[size_t(child - 1)].get(),
                               MakeBlock(Raster::R16, size, 0, child, true)))
            << child;
    }
    EXPECT_EQ(gate->Most(), 8);
    Standard(project)->SetRecordReadHook({});
}

TEST(ProjectIOConcurrentRead, ReadDoesNotWaitForTheFileLock)
{
    const glm::ivec3 size(16, 16, 8);
    VeTest::TempDir dir;
    Convert(dir.Path(), "lock", Raster::R16, size, 1, 1);
    Project project = OpenProject(dir / "lock" / "lock.veg");
    ASSERT_EQ(project.GetStatus(), PS_OPEN);
    // A writer holding the file (the live builder, or the serial writer in a long write).
    std::unique_lock fileLock(Standard(project)->GetContainerFileMutex());
    auto read = std::async(std::launch::async,
                           [&project] { return project.GetBlockSynchronous(0, 3, {}, false); });
    const bool done = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    fileLock.unlock();
    EXPECT_TRUE(done);
    EXPECT_TRUE(SameVoxels(read.get(), MakeBlock(Raster::R16, size, 0, 3)));
}

TEST(ProjectIOConcurrentRead, ReadsDuringAppendsSeeOnlyWholeRecords)
{
    // Blocks small enough to sit in a stream buffer: a record whose offset were
    // published before the record left the buffer would read as damaged.
    const glm::ivec3 size(16, 16, 8);
    constexpr int kFrames = 24;
    VeTest::TempDir dir;
    Convert(dir.Path(), "live", Raster::R16, size, 1, 1);
    Project project = OpenProject(dir / "live" / "live.veg");
    ASSERT_EQ(project.GetStatus(), PS_OPEN);

    std::atomic<bool> writing{true};
    std::atomic<int> wrong{0};
    std::atomic<int> checked{0};
    std::thread writer(
        [&]
        {
            for (int f = 1; f < kFrames; ++f)
            {
                for (int p = 8; p >= 0; --p)
                {
                    project.AddBlock(MakeBlock(Raster::R16, size, f, p), f, p, {}, false);
                }
                if (f % 4 == 0)
                {
                    project.Wait();
                }
            }
            project.Wait();
            writing = false;
        });
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
    {
        readers.emplace_back(
            [&, r]
            {
                for (int i = r; writing || i < 400; ++i)
                {
                    const int f = (i / 9) % kFrames;
                    const int p = i % 9;
                    // Once a block exists (queued or stored) every read must give it whole.
                    const bool existed = project.DoesBlockExist(f, p);
                    const Raster block = project.GetBlockSynchronous(f, p, {}, false);
                    if ((existed || block.Valid()) &&
                        !SameVoxels(block, MakeBlock(Raster::R16, size, f, p)))
                    {
                        ++wrong;
                    }
                    ++checked;
                }
            });
    }
    writer.join();
    for (auto& t : readers)
    {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0) << "of " << checked.load();
    EXPECT_EQ(project.GetFrameCount(), kFrames);
    for (int f = 0; f < kFrames; ++f)
    {
        for (int p = 0; p < 9; ++p)
        {
            EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(f, p, {}, false),
                                   MakeBlock(Raster::R16, size, f, p)))
                << f << " " << p;
        }
    }
}
