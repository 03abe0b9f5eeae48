#pragma once
#include "profiler/Profiler.h"
#include "taskmanager/detail/TaskRunGuard.h"
#include "taskmanager/detail/WorkerQueue.h"

#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

namespace TaskManagerDetail
{
// Starts a worker thread that first learns its system thread id (as the profiler keys
// it), hands it over through `id`, then runs `loop(threadId)`.
template <class Loop> std::thread StartWorker(Loop loop, std::future<uint32_t>& id)
{
    std::promise<uint32_t> promise;
    id = promise.get_future();
    return std::thread(
        [loop = std::move(loop), promise = std::move(promise)]() mutable
        {
            // The thread's first allocation attaches it to an arena of the allocator
            // (mapping a new one, on glibc): made now, before its tasks run beside
            // threads that fault memory in, which the mapping stalls.
            void* volatile first = std::malloc(1); // volatile: kept, not folded away
            std::free(first);
            const uint32_t threadId = Profiler::CurrentThreadId();
            promise.set_value(threadId);
            loop(threadId);
        });
}

// The loop of one worker until Stop begins: takes the next item, runs it with `run`
// (the worker reports Working meanwhile; an escaping exception is logged as `what`'s and
// counts as a failure), then hands the list holding it to `finish` with the outcome.
// What `finish` leaves in the list is destroyed before the item stops counting as
// running, so that a WaitIdle that returns finds the item's captures released.
template <class Item, class Run, class Finish>
void RunWorkerLoop(WorkerQueue<Item>& queue, uint32_t threadId, const char* what, Run run,
                   Finish finish)
{
    Profiler& profiler = Profiler::Instance();
    while (!queue.Stopping())
    {
        std::list<Item> held = queue.Take();
        if (queue.Stopping())
        {
            // Stop began after this item was taken: it is dropped unrun.
            const bool tookItem = !held.empty();
            held.clear();
            queue.Release(tookItem);
            return;
        }

        profiler.SetThreadState(threadId, Profiler::Working);
        const bool succeeded = RunCaught(what, [&] { run(held.front()); });
        profiler.SetThreadState(threadId, Profiler::Waiting);

        finish(held, succeeded);
        held.clear();
        queue.Release(true);
    }
}
} // namespace TaskManagerDetail
