#pragma once
#include "common/VeApi.h"
#include "taskmanager/detail/WorkerQueue.h"

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// One worker thread that runs jobs strictly one after another, in the order they were
// queued (for instance the writes to one file). Jobs should not throw: an escaping
// exception is logged as an error and the queue goes on with the next job.
class VE_API SerialTaskQueue
{
public:
    using Job = std::function<void()>;

    SerialTaskQueue();
    ~SerialTaskQueue();
    SerialTaskQueue(const SerialTaskQueue&) = delete;
    SerialTaskQueue& operator=(const SerialTaskQueue&) = delete;

    // Once the queue has been stopped the job is destroyed at once and never runs.
    void AddTask(Job job);

    // Returns when no job is queued or running, or once the queue is stopped.
    void WaitForAll();

    // Drops the queued jobs and ends the worker after its current job. Called from a job it
    // returns at once (the worker ends when that job returns); from any other thread it
    // joins the worker. A stopped queue is never restarted.
    void Stop();

    // The worker's system thread id (as the profiler keys it); empty once joined.
    std::vector<uint32_t> GetThreadIds() const;

private:
    TaskManagerDetail::WorkerQueue<Job> m_queue;
    std::thread m_worker;
    uint32_t m_threadId = 0;
};
