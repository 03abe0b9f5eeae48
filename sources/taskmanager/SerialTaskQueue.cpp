#include "taskmanager/SerialTaskQueue.h"

#include "profiler/Profiler.h"
#include "taskmanager/detail/WorkerLoop.h"

#include <future>

SerialTaskQueue::SerialTaskQueue()
{
    // The worker reports to the profiler until it is joined: construct the profiler first so
    // that it is destroyed after any queue with static storage.
    Profiler::Instance();
    std::future<uint32_t> id;
    m_worker = TaskManagerDetail::StartWorker(
        [this](uint32_t threadId)
        {
            TaskManagerDetail::RunWorkerLoop(
                m_queue, threadId, "Serial job", [](Job& job) { job(); },
                [](std::list<Job>&, bool) {});
        },
        id);
    m_threadId = id.get();
}

SerialTaskQueue::~SerialTaskQueue()
{
    Stop();
}

void SerialTaskQueue::AddTask(Job job)
{
    // Once stopped, the job is destroyed unrun.
    m_queue.Add(std::move(job), false);
}

void SerialTaskQueue::WaitForAll()
{
    m_queue.WaitIdle();
}

void SerialTaskQueue::Stop()
{
    if (!m_worker.joinable())
    {
        return;
    }
    m_queue.BeginStop().clear();
    if (std::this_thread::get_id() == m_worker.get_id())
    {
        return;
    }
    m_queue.WakeWorkers();
    m_worker.join();
    m_worker = std::thread();
    // The queue is not reopened: it never restarts, so later jobs are destroyed at once and
    // WaitForAll cannot wait for jobs that no worker will ever run.
}

std::vector<uint32_t> SerialTaskQueue::GetThreadIds() const
{
    if (!m_worker.joinable())
    {
        return {};
    }
    return {m_threadId};
}
