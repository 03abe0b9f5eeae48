#include "taskmanager/SerialTaskQueue.h"

#include "profiler/Profiler.h"
#include "support/LogCapture.h"
#include "taskmanager/TestSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace TaskTest;

TEST(SerialTaskQueue, RunsJobsInQueueOrderNeverTwoAtOnce)
{
    SerialTaskQueue queue;
    const std::vector<uint32_t> ids = queue.GetThreadIds();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(ids[0], Profiler::CurrentThreadId());

    constexpr int kProducers = 4;
    constexpr int kPerProducer = 3000;
    // Written by the jobs without a lock: only one job may ever run at a time.
    std::vector<std::pair<int, int>> order;
    std::atomic<bool> inJob{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> offWorker{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerProducer; ++i)
                {
                    queue.AddTask(
                        [&, p, i]
                        {
                            if (inJob.exchange(true))
                            {
                                ++overlaps;
                            }
                            if (Profiler::CurrentThreadId() != ids[0])
                            {
                                ++offWorker;
                            }
                            order.emplace_back(p, i);
                            inJob = false;
                        });
                }
            });
    }
    for (auto& t : producers)
    {
        t.join();
    }
    queue.WaitForAll();

    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(offWorker, 0);
    ASSERT_EQ(order.size(), size_t(kProducers * kPerProducer));
    std::vector<int> next(kProducers, 0);
    for (const auto& [p, i] : order)
    {
        ASSERT_EQ(i, next[p]) << "producer " << p << " out of order";
        ++next[p];
    }
}

TEST(SerialTaskQueue, WaitForAllWaitsForTheRunningAndQueuedJobs)
{
    SerialTaskQueue queue;
    queue.WaitForAll(); // idle: returns at once

    Gate gate;
    Counter started;
    std::atomic<int> ran{0};
    queue.AddTask(
        [&]
        {
            started.Add();
            gate.Wait();
            ++ran;
        });
    ASSERT_TRUE(started.WaitFor(1));
    auto token = std::make_shared<int>(0);
    queue.AddTask([&ran, token] { ++ran; });

    auto waiter = std::async(std::launch::async, [&] { queue.WaitForAll(); });
    EXPECT_FALSE(IsReady(waiter, kStillBlocked));
    gate.Open();
    ASSERT_TRUE(Finishes(waiter));
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(token.use_count(), 1) << "a finished job's captures outlived WaitForAll";
    EXPECT_EQ(Profiler::Instance().GetThreadState(queue.GetThreadIds()[0]), Profiler::Waiting);
}

TEST(SerialTaskQueue, StopFromInsideAJobReturnsWithoutJoining)
{
    auto token = std::make_shared<int>(0);
    std::atomic<int> laterRan{0};
    {
        SerialTaskQueue queue;
        Gate gate;
        std::promise<void> stopReturned;
        auto stopped = stopReturned.get_future();
        queue.AddTask(
            [&]
            {
                gate.Wait();
                queue.Stop();
                stopReturned.set_value();
            });
        queue.AddTask([&laterRan, token] { ++laterRan; });
        gate.Open();
        ASSERT_TRUE(Finishes(stopped));
        EXPECT_EQ(token.use_count(), 1) << "the queued job survived Stop";

        // Stopped: new jobs are dropped at once and waiting does not block.
        queue.AddTask([&laterRan, token] { ++laterRan; });
        EXPECT_EQ(token.use_count(), 1);
        queue.WaitForAll();
    } // the destructor joins the worker that stopped itself
    EXPECT_EQ(laterRan, 0);
}

TEST(SerialTaskQueue, StopFromOutsideDropsQueuedJobsAndFinishesTheRunningOne)
{
    SerialTaskQueue queue;
    Gate gate;
    Counter started;
    std::atomic<bool> runningFinished{false};
    queue.AddTask(
        [&]
        {
            started.Add();
            gate.Wait();
            runningFinished = true;
        });
    ASSERT_TRUE(started.WaitFor(1));
    auto token = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i)
    {
        queue.AddTask([token] { ADD_FAILURE() << "queued job ran after Stop"; });
    }

    auto waiter = std::async(std::launch::async, [&] { queue.WaitForAll(); });
    auto stopper = std::async(std::launch::async, [&] { queue.Stop(); });
    ASSERT_TRUE(Finishes(waiter)); // returns once the stop flag is set
    EXPECT_FALSE(runningFinished);
    EXPECT_FALSE(IsReady(stopper, kStillBlocked));
    gate.Open();
    ASSERT_TRUE(Finishes(stopper));
    EXPECT_TRUE(runningFinished);
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_TRUE(queue.GetThreadIds().empty());

    // Never restarted: later jobs are destroyed unrun and WaitForAll does not hang on them.
    queue.AddTask([token] { ADD_FAILURE() << "job ran on a stopped queue"; });
    EXPECT_EQ(token.use_count(), 1);
    queue.WaitForAll();
    queue.Stop(); // a second Stop does nothing
}

TEST(SerialTaskQueue, ThrowingJobIsLoggedAndTheQueueGoesOn)
{
    VeTest::LogCapture log;
    SerialTaskQueue queue;
    std::atomic<int> ran{0};
    queue.AddTask([] { throw std::runtime_error("write failed"); });
    queue.AddTask(SerialTaskQueue::Job());
    queue.AddTask([&] { ++ran; });
    queue.WaitForAll();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(log.Contains("E: Serial job threw an exception: write failed")) << log.Text();
    EXPECT_TRUE(log.Contains("bad_function_call")) << log.Text();
}

TEST(SerialTaskQueue, DestructionDropsPendingJobsAndJoinsCleanly)
{
    auto token = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    for (int round = 0; round < 40; ++round)
    {
        SerialTaskQueue queue;
        for (int i = 0; i < 100; ++i)
        {
            queue.AddTask([token, &ran] { ++ran; });
        }
    }
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_LE(ran, 40 * 100);
}
