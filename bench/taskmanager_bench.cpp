// Throughput of the task pool: tiny tasks (the cost of queuing, waking and finishing one
// task), tiny tasks whose completions come back to the main thread, and a parallel-for style
// load (a buffer cut into chunks) beside the same loop on one thread. Also the serial queue.
#include "taskmanager/SerialTaskQueue.h"
#include "taskmanager/TaskManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
constexpr int kTinyTasks = 10000;

// Pools by worker count; 0 stands for the default count.
void StartPool(TaskManager& pool, int64_t workers)
{
    pool.Start(workers > 0 ? int(workers) : TaskManager::GetDefaultWorkerCount());
}

void TinyTasks(benchmark::State& state)
{
    TaskManager pool;
    StartPool(pool, state.range(0));
    const int producers = int(state.range(1));
    std::atomic<int64_t> sum{0};
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
        {
            threads.emplace_back(
                [&]
                {
                    for (int i = 0; i < kTinyTasks / producers; ++i)
                    {
                        pool.AddTask(TaskManager::Task(
                            [&sum, i] { sum.fetch_add(i, std::memory_order_relaxed); }));
                    }
                });
        }
        for (auto& t : threads)
        {
            t.join();
        }
        pool.WaitForAll();
    }
    benchmark::DoNotOptimize(sum.load());
    state.SetItemsProcessed(state.iterations() * (kTinyTasks / producers) * producers);
}

void TinyTasksWithCompletions(benchmark::State& state)
{
    TaskManager pool;
    StartPool(pool, state.range(0));
    int64_t completions = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kTinyTasks; ++i)
        {
            pool.AddTask(TaskManager::Task([] {}, [&completions] { ++completions; }));
        }
        pool.WaitForAll();
        pool.RunMainThreadTasks();
    }
    benchmark::DoNotOptimize(completions);
    state.SetItemsProcessed(state.iterations() * kTinyTasks);
}

void SerialQueueTinyJobs(benchmark::State& state)
{
    SerialTaskQueue queue;
    int64_t sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kTinyTasks; ++i)
        {
            queue.AddTask([&sum, i] { sum += i; });
        }
        queue.WaitForAll();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kTinyTasks);
}

// A light per-byte pass (mix and sum), cheap enough that scheduling overhead shows.
uint64_t Chunk(const std::vector<uint8_t>& data, size_t begin, size_t end)
{
    uint64_t h = 0;
    for (size_t i = begin; i < end; ++i)
    {
        h = h * 31 + data[i];
    }
    return h;
}

std::vector<uint8_t> Buffer()
{
    std::vector<uint8_t> data(64u << 20);
    uint32_t s = 1;
    for (auto& b : data)
    {
        s = s * 1664525u + 1013904223u;
        b = uint8_t(s >> 24);
    }
    return data;
}

void ParallelFor(benchmark::State& state)
{
    static const std::vector<uint8_t> data = Buffer();
    TaskManager pool;
    StartPool(pool, state.range(0));
    const size_t chunks = size_t(state.range(1));
    const size_t step = data.size() / chunks;
    std::vector<uint64_t> results(chunks);
    for (auto _ : state)
    {
        for (size_t c = 0; c < chunks; ++c)
        {
            pool.AddTask(
                TaskManager::Task([&, c] { results[c] = Chunk(data, c * step, (c + 1) * step); }));
        }
        pool.WaitForAll();
        benchmark::DoNotOptimize(results.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(step * chunks));
}

void SingleThreadLoop(benchmark::State& state)
{
    static const std::vector<uint8_t> data = Buffer();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Chunk(data, 0, data.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
} // namespace

// Args: workers (0 = default), producer threads.
BENCHMARK(TinyTasks)
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({0, 1})
    ->Args({4, 4})
    ->Args({0, 4})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TinyTasksWithCompletions)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SerialQueueTinyJobs)->UseRealTime()->Unit(benchmark::kMillisecond);
// Args: workers (0 = default), chunks.
BENCHMARK(ParallelFor)
    ->Args({1, 64})
    ->Args({4, 64})
    ->Args({0, 64})
    ->Args({0, 4096})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SingleThreadLoop)->UseRealTime()->Unit(benchmark::kMillisecond);
