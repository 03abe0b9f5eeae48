#include "qeframework/qevr/RenderStatistics.h"

#include <gtest/gtest.h>
#include <thread>

using Qe::RenderStatistics;

TEST(RenderStatistics, ProcessWideRecordIsOne)
{
    EXPECT_EQ(&RenderStatistics::Get(), &RenderStatistics::Get());
}

TEST(RenderStatistics, FrameCountsBecomeTheLastFrameAtEachUpdate)
{
    RenderStatistics stats;
    EXPECT_EQ(stats.GetLastDrawCalls(), 0);
    stats.AddDrawCall();
    stats.AddDrawCall();
    stats.AddTriangles(12);
    stats.AddTriangles(2);
    EXPECT_EQ(stats.GetDrawCalls(), 2);
    EXPECT_EQ(stats.GetTriangles(), 14);
    EXPECT_EQ(stats.GetLastDrawCalls(), 0);

    stats.UpdateFPS(0.016f);
    EXPECT_EQ(stats.GetLastDrawCalls(), 2);
    EXPECT_EQ(stats.GetLastTriangles(), 14);
    EXPECT_EQ(stats.GetDrawCalls(), 0);
    EXPECT_EQ(stats.GetTriangles(), 0);

    stats.UpdateFPS(0.016f); // an empty frame
    EXPECT_EQ(stats.GetLastDrawCalls(), 0);
    EXPECT_EQ(stats.GetLastTriangles(), 0);
}

TEST(RenderStatistics, FrameRateIsRenewedOnlyAfterMoreThanASecond)
{
    RenderStatistics stats;
    for (int i = 0; i < 4; ++i)
    {
        stats.UpdateFPS(0.25f); // exactly one second after four frames: not yet
    }
    EXPECT_EQ(stats.GetFPS(), 0.0f);
    stats.UpdateFPS(0.25f);
    EXPECT_FLOAT_EQ(stats.GetFPS(), 5.0f / 1.25f);

    // A new second starts from nothing; the old rate stays until it is over.
    stats.UpdateFPS(0.5f);
    stats.UpdateFPS(0.5f);
    EXPECT_FLOAT_EQ(stats.GetFPS(), 4.0f);
    stats.UpdateFPS(0.1f);
    EXPECT_FLOAT_EQ(stats.GetFPS(), 3.0f / 1.1f);

    stats.UpdateFPS(2.0f); // one slow frame
    EXPECT_FLOAT_EQ(stats.GetFPS(), 0.5f);
}

TEST(RenderStatistics, ProfilerThreadReadsWhileFramesAreCounted)
{
    RenderStatistics stats;
    std::atomic<bool> done{false};
    std::thread profiler(
        [&]
        {
            while (!done.load())
            {
                const int32_t calls = stats.GetLastDrawCalls();
                const int32_t triangles = stats.GetLastTriangles();
                EXPECT_GE(calls, 0);
                EXPECT_GE(triangles, 0);
                EXPECT_GE(stats.GetFPS(), 0.0f);
            }
        });
    for (int frame = 0; frame < 20000; ++frame)
    {
        stats.AddDrawCall();
        stats.AddTriangles(frame % 7);
        stats.UpdateFPS(0.001f);
    }
    done = true;
    profiler.join();
    EXPECT_EQ(stats.GetLastDrawCalls(), 1);
    EXPECT_EQ(stats.GetLastTriangles(), 19999 % 7);
}
