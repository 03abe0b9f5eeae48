#include "profiler/Profiler.h"

#include <gtest/gtest.h>
#include <thread>

TEST(Profiler, RecordsThreadStatesAndPools)
{
    Profiler& p = Profiler::Instance();
    EXPECT_EQ(&p, &Profiler::Instance());
    uint32_t other = 0;
    std::thread t([&] { other = Profiler::CurrentThreadId(); });
    t.join();
    const uint32_t self = Profiler::CurrentThreadId();
    EXPECT_NE(other, self);
    EXPECT_EQ(p.GetThreadState(other), -1);

    p.RegisterThreadPool("TestPool", {other});
    EXPECT_EQ(p.GetThreadState(other), Profiler::Waiting);
    p.SetThreadState(self, Profiler::Throttled);
    EXPECT_EQ(p.GetThreadState(self), Profiler::Throttled);
    p.SetThreadState(self, Profiler::Working);
    EXPECT_EQ(p.GetThreadState(self), Profiler::Working);
    const auto pools = p.GetThreadPools();
    ASSERT_FALSE(pools.empty());
    EXPECT_EQ(pools.back().name, "TestPool");
    EXPECT_EQ(pools.back().threadIds, std::vector<uint32_t>{other});
}

TEST(Profiler, KeepsMemoryFigures)
{
    Profiler& p = Profiler::Instance();
    p.SetReservedMemory(3u << 20);
    p.SetCacheSize(uint64_t(5) << 32);
    EXPECT_EQ(p.GetReservedMemory(), 3u << 20);
    EXPECT_EQ(p.GetCacheSize(), uint64_t(5) << 32);
}
