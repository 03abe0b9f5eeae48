#include "taskmanager/TaskManager.h"

#include "profiler/Profiler.h"
#include "support/LogCapture.h"
#include "taskmanager/TestSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace TaskTest;

namespace
{
// Records the order in which things happened, from any thread.
class Trace
{
public:
    void Add(std::string what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(std::move(what));
    }
    std::vector<std::string> Items()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_items;
};

// Keeps one worker of the pool busy until the gate opens; returns once it has started.
void Occupy(TaskManager& pool, Gate& gate, Counter& started, int alreadyStarted,
            TaskManager::Task::Completion completion = {})
{
    pool.AddTask(TaskManager::Task(
        [&gate, &started]
        {
            started.Add();
            gate.Wait();
        },
        std::move(completion)));
    ASSERT_TRUE(started.WaitFor(alreadyStarted + 1));
}
} // namespace

TEST(TaskManager, DefaultWorkerCountIsOneBelowTheHardwareThreads)
{
    const struct
    {
        unsigned hardware;
        int workers;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {8, 7}, {64, 63}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(TaskManager::GetDefaultWorkerCount(c.hardware), c.workers) << c.hardware;
    }

    TaskManager pool;
    const std::vector<uint32_t> ids = pool.GetThreadIds();
    EXPECT_EQ(int(ids.size()), TaskManager::GetDefaultWorkerCount());
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), Profiler::CurrentThreadId()), 0);
}

TEST(TaskManager, ProcessWideInstanceRunsTasksAndMainThreadWork)
{
    TaskManager& pool = TaskManager::GetInstance();
    EXPECT_EQ(&pool, &TaskManager::GetInstance());
    EXPECT_EQ(int(pool.GetThreadIds().size()), TaskManager::GetDefaultWorkerCount());

    std::atomic<int> ran{0};
    int completed = 0;
    pool.AddTask(TaskManager::Task([&] { ++ran; }, [&] { ++completed; }));
    pool.WaitForAll();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(completed, 0);
    pool.RunMainThreadTasks();
    EXPECT_EQ(completed, 1);
}

// Many producers, both queue ends, many concurrent waiters: every task runs exactly once,
// only on the pool's workers, and every completion is pending once WaitForAll returns.
TEST(TaskManager, ManyTasksFromManyThreadsRunOnceOnTheWorkers)
{
    TaskManager pool;
    pool.Start(4);
    const std::vector<uint32_t> idList = pool.GetThreadIds();
    const std::set<uint32_t> workers(idList.begin(), idList.end());
    ASSERT_EQ(workers.size(), 4u);

    constexpr int kProducers = 8;
    constexpr int kPerProducer = 4000;
    std::vector<std::atomic<int>> runs(kProducers * kPerProducer);
    std::atomic<int> onForeignThread{0};
    std::atomic<int> completions{0};
    const uint32_t mainThread = Profiler::CurrentThreadId();
    std::atomic<int> completionsOffMain{0};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerProducer; ++i)
                {
                    const int n = p * kPerProducer + i;
                    TaskManager::Task task(
                        [&, n](TaskManager::Task::Completion& completion)
                        {
                            runs[n].fetch_add(1);
                            if (!workers.count(Profiler::CurrentThreadId()))
                            {
                                ++onForeignThread;
                            }
                            if (n % 3 == 0)
                            {
                                completion = [&]
                                {
                                    ++completions;
                                    if (Profiler::CurrentThreadId() != mainThread)
                                    {
                                        ++completionsOffMain;
                                    }
                                };
                            }
                        });
                    if (i % 7 == 0)
                    {
                        pool.AddPriorityTask(std::move(task));
                    }
                    else
                    {
                        pool.AddTask(std::move(task));
                    }
                }
                pool.WaitForAll();
            });
    }
    for (auto& t : producers)
    {
        t.join();
    }
    pool.WaitForAll();

    for (int n = 0; n < kProducers * kPerProducer; ++n)
    {
        ASSERT_EQ(runs[n].load(), 1) << "task " << n;
    }
    EXPECT_EQ(onForeignThread, 0);
    EXPECT_EQ(completions, 0) << "completions ran before the main thread's pass";
    pool.RunMainThreadTasks();
    EXPECT_EQ(completions, (kProducers * kPerProducer + 2) / 3);
    EXPECT_EQ(completionsOffMain, 0);
}

TEST(TaskManager, PriorityTasksAreTakenBeforeEarlierQueuedOnes)
{
    TaskManager pool;
    pool.Start(1);
    Gate gate;
    Counter started;
    Trace trace;
    Occupy(pool, gate, started, 0);

    for (int i = 0; i < 4; ++i)
    {
        pool.AddTask(TaskManager::Task([&, i] { trace.Add("A" + std::to_string(i)); }));
    }
    pool.AddPriorityTask(TaskManager::Task([&] { trace.Add("P0"); }));
    pool.AddTask(TaskManager::Task([&] { trace.Add("A4"); }));
    pool.AddPriorityTask(TaskManager::Task([&] { trace.Add("P1"); }));
    gate.Open();
    pool.WaitForAll();

    EXPECT_EQ(trace.Items(), (std::vector<std::string>{"P1", "P0", "A0", "A1", "A2", "A3", "A4"}));
}

TEST(TaskManager, WaitForAllWaitsForRunningAndQueuedTasks)
{
    // On an idle pool it returns at once.
    TaskManager pool;
    pool.Start(2);
    pool.WaitForAll();

    Gate gate;
    Counter started;
    Occupy(pool, gate, started, 0);
    Occupy(pool, gate, started, 1);
    auto token = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    int completed = 0;
    for (int i = 0; i < 20; ++i)
    {
        pool.AddTask(TaskManager::Task([&ran, token] { ++ran; }, [&completed] { ++completed; }));
    }

    auto waiter = std::async(std::launch::async, [&] { pool.WaitForAll(); });
    EXPECT_FALSE(IsReady(waiter, kStillBlocked));
    EXPECT_EQ(ran, 0);
    gate.Open();
    ASSERT_TRUE(Finishes(waiter));

    EXPECT_EQ(ran, 20);
    // What the tasks captured is released by then, and their completions are pending.
    EXPECT_EQ(token.use_count(), 1);
    pool.RunMainThreadTasks();
    EXPECT_EQ(completed, 20);
}

// A task that spawns its children before it ends keeps WaitForAll waiting for them too.
TEST(TaskManager, WaitForAllCoversTasksQueuedByTasks)
{
    TaskManager pool;
    pool.Start(3);
    std::atomic<int> nodes{0};
    std::function<void(int)> spawn = [&](int depth)
    {
        ++nodes;
        if (depth < 10)
        {
            pool.AddTask(TaskManager::Task([&, depth] { spawn(depth + 1); }));
            pool.AddTask(TaskManager::Task([&, depth] { spawn(depth + 1); }));
        }
    };
    pool.AddTask(TaskManager::Task([&] { spawn(0); }));
    pool.WaitForAll();
    EXPECT_EQ(nodes, 2047);
}

TEST(TaskManager, StopDropsQueuedTasksAndPendingCompletionsButFinishesRunningOnes)
{
    TaskManager pool;
    pool.Start(1);
    Trace trace;

    // A finished task whose completion is still pending for the main thread.
    pool.AddTask(TaskManager::Task([] {}, [&] { trace.Add("earlier completion"); }));
    pool.WaitForAll();
    pool.AddMainThreadTask([&] { trace.Add("main-thread job"); });

    Gate gate;
    Counter started;
    std::atomic<bool> runningFinished{false};
    pool.AddTask(TaskManager::Task(
        [&]
        {
            started.Add();
            gate.Wait();
            runningFinished = true;
        },
        [&] { trace.Add("running task's completion"); }));
    ASSERT_TRUE(started.WaitFor(1));
    auto token = std::make_shared<int>(0);
    std::atomic<int> queuedRan{0};
    for (int i = 0; i < 3; ++i)
    {
        pool.AddTask(TaskManager::Task([&queuedRan, token] { ++queuedRan; }));
    }
    EXPECT_EQ(token.use_count(), 4);

    auto waiter = std::async(std::launch::async, [&] { pool.WaitForAll(); });
    auto stopper = std::async(std::launch::async, [&] { pool.Stop(); });
    // WaitForAll gives up as soon as the stop flag is set, while the task still runs.
    ASSERT_TRUE(Finishes(waiter));
    EXPECT_FALSE(runningFinished);

    // While stopping, a new task is destroyed at once.
    auto late = std::make_shared<int>(0);
    pool.AddTask(TaskManager::Task([late] { ADD_FAILURE() << "ran after Stop began"; }));
    pool.AddPriorityTask(TaskManager::Task([late] { ADD_FAILURE() << "ran after Stop began"; }));
    EXPECT_EQ(late.use_count(), 1);

    EXPECT_FALSE(IsReady(stopper, kStillBlocked)) << "Stop must join the running task";
    gate.Open();
    ASSERT_TRUE(Finishes(stopper));
    EXPECT_TRUE(runningFinished);
    EXPECT_EQ(queuedRan, 0);
    EXPECT_EQ(token.use_count(), 1) << "queued tasks are destroyed by Stop";
    EXPECT_TRUE(pool.GetThreadIds().empty());

    pool.RunMainThreadTasks();
    EXPECT_EQ(trace.Items(), std::vector<std::string>{"main-thread job"});
}

// Tasks queued on a pool without workers wait; Stop then clears nothing; the next Start
// runs them. Repeated, because the new workers take them while Start is still running.
TEST(TaskManager, TasksQueuedWithoutWorkersRunAfterTheNextStart)
{
    TaskManager pool;
    for (int round = 0; round < 25; ++round)
    {
        pool.Start(0);
        ASSERT_TRUE(pool.GetThreadIds().empty());
        std::atomic<int> ran{0};
        int completed = 0;
        for (int i = 0; i < 50; ++i)
        {
            pool.AddTask(TaskManager::Task([&] { ++ran; }, [&] { ++completed; }));
        }
        pool.Stop();
        EXPECT_EQ(ran, 0);

        pool.Start(3);
        EXPECT_EQ(pool.GetThreadIds().size(), 3u);
        pool.WaitForAll();
        ASSERT_EQ(ran, 50) << "round " << round;
        pool.RunMainThreadTasks();
        ASSERT_EQ(completed, 50) << "round " << round;
    }
}

TEST(TaskManager, APoolMadeWithACountHasThatManyWorkersFromTheStart)
{
    for (const int count : {-1, 0, 1, 3})
    {
        TaskManager pool(count);
        const std::vector<uint32_t> idList = pool.GetThreadIds();
        const std::set<uint32_t> workers(idList.begin(), idList.end());
        ASSERT_EQ(workers.size(), size_t(std::max(count, 0))) << count;
        std::atomic<int> ran{0};
        std::atomic<int> onForeignThread{0};
        for (int i = 0; i < 20; ++i)
        {
            pool.AddTask(TaskManager::Task(
                [&]
                {
                    ++ran;
                    if (!workers.count(Profiler::CurrentThreadId()))
                        ++onForeignThread;
                }));
        }
        if (count <= 0)
        {
            // No worker takes them until the pool is started.
            EXPECT_EQ(ran, 0) << count;
            pool.Start(2);
        }
        pool.WaitForAll();
        EXPECT_EQ(ran, 20) << count;
        if (count > 0)
        {
            EXPECT_EQ(onForeignThread, 0) << count;
        }
    }
}

TEST(TaskManager, StartOnABusyPoolDrainsItThenReplacesTheWorkers)
{
    TaskManager pool;
    pool.Start(2);
    Gate gate;
    Counter started;
    Occupy(pool, gate, started, 0);
    Occupy(pool, gate, started, 1);
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i)
    {
        pool.AddTask(TaskManager::Task([&] { ++ran; }));
    }

    auto restart = std::async(std::launch::async, [&] { pool.Start(3); });
    EXPECT_FALSE(IsReady(restart, kStillBlocked));
    gate.Open();
    ASSERT_TRUE(Finishes(restart));
    EXPECT_EQ(ran, 20) << "queued tasks were dropped by the restart";
    const std::vector<uint32_t> ids = pool.GetThreadIds();
    ASSERT_EQ(ids.size(), 3u);

    // Tasks that no worker has taken yet are not lost by an immediate restart either.
    for (int round = 0; round < 20; ++round)
    {
        ran = 0;
        for (int i = 0; i < 100; ++i)
        {
            pool.AddTask(TaskManager::Task([&] { ++ran; }));
        }
        pool.Start(2);
        pool.WaitForAll();
        ASSERT_EQ(ran, 100) << "round " << round;
    }
}

TEST(TaskManager, ClearQueueDropsOnlyTasksNotYetTaken)
{
    TaskManager pool;
    pool.Start(1);
    Gate gate;
    Counter started;
    std::atomic<bool> runningFinished{false};
    pool.AddTask(TaskManager::Task(
        [&]
        {
            started.Add();
            gate.Wait();
            runningFinished = true;
        }));
    ASSERT_TRUE(started.WaitFor(1));
    auto token = std::make_shared<int>(0);
    for (int i = 0; i < 5; ++i)
    {
        pool.AddTask(TaskManager::Task([token] { ADD_FAILURE() << "cleared task ran"; }));
    }
    pool.ClearQueue();
    EXPECT_EQ(token.use_count(), 1);
    gate.Open();
    pool.WaitForAll();
    EXPECT_TRUE(runningFinished);

    // The pool keeps working afterwards.
    std::atomic<int> ran{0};
    pool.AddTask(TaskManager::Task([&] { ++ran; }));
    pool.WaitForAll();
    EXPECT_EQ(ran, 1);
}

TEST(TaskManager, MainThreadWorkRunsOnlyInTheRunnerOnItsThread)
{
    TaskManager pool;
    pool.Start(3);
    const uint32_t self = Profiler::CurrentThreadId();
    std::atomic<int> jobsRan{0};
    std::atomic<int> offThread{0};
    Trace trace;

    pool.AddMainThreadTask([&] { trace.Add("job queued first"); });
    for (int i = 0; i < 30; ++i)
    {
        pool.AddTask(TaskManager::Task(
            [&]
            {
                pool.AddMainThreadTask(
                    [&]
                    {
                        ++jobsRan;
                        if (Profiler::CurrentThreadId() != self)
                        {
                            ++offThread;
                        }
                    });
            }));
    }
    // The work sets its own completion from the worker.
    pool.AddTask(TaskManager::Task([&](auto& completion)
                                   { completion = [&] { trace.Add("completion"); }; }));
    pool.WaitForAll();
    EXPECT_EQ(jobsRan, 0);
    EXPECT_TRUE(trace.Items().empty());

    pool.RunMainThreadTasks();
    EXPECT_EQ(jobsRan, 30);
    EXPECT_EQ(offThread, 0);
    // Completions run before the jobs of the same pass.
    EXPECT_EQ(trace.Items(), (std::vector<std::string>{"completion", "job queued first"}));

    // Work queued from inside a pass runs at the next pass; a completion may queue tasks.
    int nested = 0;
    pool.AddMainThreadTask([&] { pool.AddMainThreadTask([&] { ++nested; }); });
    pool.AddTask(TaskManager::Task([] {},
                                   [&] {
                                       pool.AddTask(TaskManager::Task(
                                           [&] { pool.AddMainThreadTask([&] { nested += 10; }); }));
                                   }));
    pool.WaitForAll();
    pool.RunMainThreadTasks();
    // (The job queued by the completion's task may already have joined this pass's jobs.)
    EXPECT_EQ(nested % 10, 0) << "a job queued by a job ran in the same pass";
    pool.WaitForAll();
    pool.RunMainThreadTasks();
    EXPECT_EQ(nested, 11);
}

namespace
{
// A pool that spreads its main-thread work over frames.
class OnePerFramePool : public TaskManager
{
public:
    void RunMainThreadTasks() override { RunOneMainThreadTask(); }
};
} // namespace

TEST(TaskManager, RunOneMainThreadTaskRunsOneCompletionAndOneJobOldestFirst)
{
    OnePerFramePool pool;
    pool.Start(1);
    Trace trace;
    for (int i = 1; i <= 2; ++i)
    {
        pool.AddTask(TaskManager::Task([] {}, [&, i] { trace.Add("C" + std::to_string(i)); }));
    }
    for (int i = 1; i <= 3; ++i)
    {
        pool.AddMainThreadTask([&, i] { trace.Add("J" + std::to_string(i)); });
    }
    pool.WaitForAll();

    TaskManager& runner = pool;
    const std::vector<std::vector<std::string>> perFrame = {
        {"C1", "J1"}, {"C1", "J1", "C2", "J2"}, {"C1", "J1", "C2", "J2", "J3"}};
    for (const auto& expected : perFrame)
    {
        runner.RunMainThreadTasks();
        EXPECT_EQ(trace.Items(), expected);
    }
    runner.RunMainThreadTasks();
    EXPECT_EQ(trace.Items().size(), 5u);
}

TEST(TaskManager, WorkersReportWorkingAndWaitingToTheProfiler)
{
    TaskManager pool;
    pool.Start(2);
    std::atomic<int> stateWhileRunning{-2};
    std::atomic<uint32_t> worker{0};
    pool.AddTask(TaskManager::Task(
        [&]
        {
            worker = Profiler::CurrentThreadId();
            stateWhileRunning = Profiler::Instance().GetThreadState(worker);
        }));
    pool.WaitForAll();
    EXPECT_EQ(stateWhileRunning, Profiler::Working);
    EXPECT_EQ(Profiler::Instance().GetThreadState(worker), Profiler::Waiting);
    const std::vector<uint32_t> ids = pool.GetThreadIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), worker.load()), 1);
}

TEST(TaskManager, ThrowingWorkIsLoggedAndThePoolGoesOn)
{
    TaskManager::Task empty;
    EXPECT_THROW(empty.Run(), std::bad_function_call);
    empty.RunCompletion(); // no completion: nothing happens

    VeTest::LogCapture log;
    TaskManager pool;
    pool.Start(1);
    int completed = 0;
    pool.AddTask(TaskManager::Task([] { throw std::runtime_error("boom"); }, [&] { ++completed; }));
    pool.AddTask(TaskManager::Task());
    std::atomic<int> ran{0};
    pool.AddTask(TaskManager::Task([&] { ++ran; }, [&] { ++completed; }));
    pool.WaitForAll();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(log.Contains("E: ")) << log.Text();
    EXPECT_TRUE(log.Contains("Task threw an exception: boom")) << log.Text();
    EXPECT_TRUE(log.Contains("bad_function_call")) << log.Text();
    EXPECT_TRUE(log.Contains("File:")) << log.Text();

    // A throwing main-thread job does not take the rest of the pass with it.
    pool.AddMainThreadTask([] { throw std::runtime_error("job failed"); });
    pool.AddMainThreadTask([&] { completed += 10; });
    pool.RunMainThreadTasks();
    EXPECT_EQ(completed, 11) << "only the task that did not throw keeps its completion";
    EXPECT_TRUE(log.Contains("Main-thread job threw an exception: job failed")) << log.Text();
}

// Destroying pools with work in every state: nothing pending runs, everything is released
// and the workers are joined (ASan's leak check covers what is not).
TEST(TaskManager, DestructionDropsPendingWorkAndJoinsCleanly)
{
    auto token = std::make_shared<int>(0);
    std::atomic<int> mainThreadRan{0};
    for (int round = 0; round < 40; ++round)
    {
        TaskManager pool;
        pool.Start(3);
        for (int i = 0; i < 200; ++i)
        {
            pool.AddTask(
                TaskManager::Task([token] {}, [token, &mainThreadRan] { ++mainThreadRan; }));
            if (i % 10 == 0)
            {
                pool.AddMainThreadTask([token, &mainThreadRan] { ++mainThreadRan; });
            }
        }
        if (round % 2 == 0)
        {
            pool.WaitForAll();
        }
    }
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(mainThreadRan, 0);
}
