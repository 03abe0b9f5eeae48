#include "taskmanager/SerialTaskQueue.h"

#include "profiler/Profiler.h"
#include "taskmanager/TaskRunGuard.h"

#include <future>

using TaskManagerDetail::RunCaught;

SerialTaskQueue::SerialTaskQueue()
{
    // The worker reports to the profiler until it is joined: construct the profiler first so
    // that it is destroyed after any queue with static storage.
    Profiler::Instance();
    std::promise<uint32_t> id;
    std::future<uint32_t> idReady = id.get_future();
    m_worker = std::thread(
        [this, id = std::move(id)]() mutable
        {
            const uint32_t threadId = Profiler::CurrentThreadId();
            id.set_value(threadId);
            WorkerLoop(threadId);
        });
    m_threadId = idReady.get();
    m_busy.store(false);
}

SerialTaskQueue::~SerialTaskQueue()
{
    Stop();
}

void SerialTaskQueue::AddTask(Job job)
{
    std::list<Job> node;
    node.push_back(std::move(job));
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stop.load())
    {
        m_queue.splice(m_queue.end(), node);
        m_workCondition.notify_one();
    }
    // Otherwise the job is destroyed unrun with the node.
}

void SerialTaskQueue::WaitForAll()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idleCondition.wait(lock,
                         [this] { return m_stop.load() || (m_queue.empty() && !m_busy.load()); });
}

void SerialTaskQueue::Stop()
{
    if (!m_worker.joinable())
    {
        return;
    }
    std::list<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.splice(dropped.end(), m_queue);
        m_stop.store(true);
        m_workCondition.notify_all();
        m_idleCondition.notify_all();
    }
    dropped.clear();
    if (std::this_thread::get_id() == m_worker.get_id())
    {
        return;
    }
    m_workCondition.notify_all();
    m_worker.join();
    m_worker = std::thread();
    // The stop flag stays set: the queue never restarts, so later jobs are destroyed at once
    // and WaitForAll cannot wait for jobs that no worker will ever run.
}

std::vector<uint32_t> SerialTaskQueue::GetThreadIds() const
{
    if (!m_worker.joinable())
    {
        return {};
    }
    return {m_threadId};
}

void SerialTaskQueue::WorkerLoop(uint32_t threadId)
{
    Profiler& profiler = Profiler::Instance();
    while (!m_stop.load())
    {
        std::list<Job> held;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;)
            {
                if (!m_queue.empty())
                {
                    m_busy.store(true);
                    held.splice(held.end(), m_queue, m_queue.begin());
                    break;
                }
                if (m_stop.load())
                {
                    break;
                }
                m_idleCondition.notify_all();
                m_workCondition.wait(lock);
            }
        }

        if (m_stop.load())
        {
            held.clear();
            m_busy.store(false);
            m_idleCondition.notify_all();
            return;
        }

        profiler.SetThreadState(threadId, Profiler::Working);
        RunCaught("Serial job", [&] { held.front()(); });
        profiler.SetThreadState(threadId, Profiler::Waiting);

        // The job's captures go before the queue reports idle, so WaitForAll returns only once
        // they are released.
        held.clear();
        m_busy.store(false);
        m_idleCondition.notify_all();
    }
}
