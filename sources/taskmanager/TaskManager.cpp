#include "taskmanager/TaskManager.h"

#include "profiler/Profiler.h"
#include "taskmanager/TaskRunGuard.h"

#include <algorithm>
#include <cassert>
#include <future>

using TaskManagerDetail::RunCaught;

TaskManager& TaskManager::GetInstance()
{
    static TaskManager instance;
    return instance;
}

int TaskManager::GetDefaultWorkerCount(unsigned hardwareThreads)
{
    return std::max(1, int(hardwareThreads) - 1);
}

TaskManager::TaskManager()
{
    // The workers report to the profiler until they are joined, so it must outlive every
    // pool, the process-wide one included: construct it first.
    Profiler::Instance();
    Start(GetDefaultWorkerCount());
}

TaskManager::~TaskManager()
{
    Stop();
}

void TaskManager::Start(int count)
{
    if (!m_workers.empty())
    {
        // Wait for the whole queue, not only for the running tasks: tasks that no worker has
        // taken yet would otherwise be dropped by Stop below.
        std::unique_lock<std::mutex> lock(m_queueMutex);
        m_idleCondition.wait(
            lock,
            [this] { return m_stop.load() || (m_queue.empty() && m_activeWorkers.load() == 0); });
    }
    Stop();

    // Reset before the first worker exists: tasks queued while the pool was stopped are
    // taken at once, and their count must not be wiped afterwards.
    m_activeWorkers.store(0);
    std::vector<std::future<uint32_t>> ids;
    for (int i = 0; i < count; ++i)
    {
        std::promise<uint32_t> id;
        ids.push_back(id.get_future());
        m_workers.emplace_back(
            [this, id = std::move(id)]() mutable
            {
                const uint32_t threadId = Profiler::CurrentThreadId();
                id.set_value(threadId);
                WorkerLoop(threadId);
            });
    }
    for (auto& id : ids)
    {
        m_threadIds.push_back(id.get());
    }
}

void TaskManager::Stop()
{
    if (m_workers.empty())
    {
        return;
    }
    // Dropped tasks are destroyed outside the locks: their captures may call into this pool.
    std::list<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        dropped.splice(dropped.end(), m_queue);
        m_stop.store(true);
        m_workCondition.notify_all();
        m_idleCondition.notify_all();
    }
    dropped.clear();
    {
        std::lock_guard<std::mutex> lock(m_completionMutex);
        dropped.splice(dropped.end(), m_completions);
    }
    dropped.clear();

    for (std::thread& worker : m_workers)
    {
        m_workCondition.notify_all();
        worker.join();
    }
    m_workers.clear();
    m_threadIds.clear();
    m_stop.store(false);
}

void TaskManager::AddTask(Task task)
{
    AddTask(std::move(task), false);
}

void TaskManager::AddPriorityTask(Task task)
{
    AddTask(std::move(task), true);
}

void TaskManager::AddTask(Task task, bool front)
{
    // The list node is the task's one allocation, made before the lock is taken.
    std::list<Task> node;
    node.push_back(std::move(task));
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_stop.load())
        {
            // Destroyed unrun below, outside the lock.
        }
        else
        {
            m_queue.splice(front ? m_queue.begin() : m_queue.end(), node);
            m_workCondition.notify_one();
        }
    }
}

void TaskManager::AddMainThreadTask(MainThreadJob job)
{
    std::list<MainThreadJob> node;
    node.push_back(std::move(job));
    std::lock_guard<std::mutex> lock(m_jobMutex);
    m_mainThreadJobs.splice(m_mainThreadJobs.end(), node);
}

void TaskManager::WaitForAll()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_idleCondition.wait(
        lock, [this] { return m_stop.load() || (m_queue.empty() && m_activeWorkers.load() == 0); });
}

void TaskManager::ClearQueue()
{
    std::list<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        dropped.splice(dropped.end(), m_queue);
        m_workCondition.notify_all();
    }
}

std::vector<uint32_t> TaskManager::GetThreadIds() const
{
    return m_threadIds;
}

void TaskManager::WorkerLoop(uint32_t threadId)
{
    Profiler& profiler = Profiler::Instance();
    while (!m_stop.load())
    {
        std::list<Task> held;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            for (;;)
            {
                if (!m_queue.empty())
                {
                    m_activeWorkers.fetch_add(1);
                    held.splice(held.end(), m_queue, m_queue.begin());
                    break;
                }
                if (m_stop.load())
                {
                    break;
                }
                // Under the mutex, so that a WaitForAll about to sleep cannot miss it.
                m_idleCondition.notify_all();
                m_workCondition.wait(lock);
            }
        }

        if (m_stop.load())
        {
            // Stop began after this task was taken: it is dropped unrun.
            const bool tookTask = !held.empty();
            held.clear();
            if (tookTask)
            {
                m_activeWorkers.fetch_sub(1);
            }
            assert(m_activeWorkers >= 0);
            m_idleCondition.notify_all();
            return;
        }

        profiler.SetThreadState(threadId, Profiler::Working);
        const bool succeeded = RunCaught("Task", [&] { held.front().Run(); });
        profiler.SetThreadState(threadId, Profiler::Waiting);

        FinishTask(held, succeeded);
        m_activeWorkers.fetch_sub(1);
        m_idleCondition.notify_all();
    }
}

void TaskManager::FinishTask(std::list<Task>& held, bool workSucceeded)
{
    // Before the task stops counting as active: once WaitForAll returns, the work's captures
    // are gone and the completion is waiting for the main thread.
    // The work is done with: what it captured goes now, on the worker, even when the
    // completion has to wait for the main thread.
    held.front().work = nullptr;
    if (workSucceeded && held.front().completion)
    {
        // The stop flag is read under the completion mutex, which Stop takes after setting
        // it, so a completion either lands before Stop empties the list or is dropped here.
        std::lock_guard<std::mutex> lock(m_completionMutex);
        if (!m_stop.load())
        {
            m_completions.splice(m_completions.end(), held);
        }
    }
    held.clear();
}

void TaskManager::RunMainThreadTasks()
{
    // The lists are taken whole and run without their mutex, so a completion or job may queue
    // further main-thread work (it runs at the next pass) instead of deadlocking.
    std::list<Task> completions;
    {
        std::lock_guard<std::mutex> lock(m_completionMutex);
        completions.swap(m_completions);
    }
    while (!completions.empty())
    {
        RunCaught("Task completion", [&] { completions.front().RunCompletion(); });
        completions.pop_front();
    }

    std::list<MainThreadJob> jobs;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        jobs.swap(m_mainThreadJobs);
    }
    while (!jobs.empty())
    {
        RunCaught("Main-thread job", [&] { jobs.front()(); });
        jobs.pop_front();
    }
}

void TaskManager::RunOneMainThreadTask()
{
    std::list<Task> completion;
    {
        std::lock_guard<std::mutex> lock(m_completionMutex);
        if (!m_completions.empty())
        {
            completion.splice(completion.end(), m_completions, m_completions.begin());
        }
    }
    if (!completion.empty())
    {
        RunCaught("Task completion", [&] { completion.front().RunCompletion(); });
    }

    std::list<MainThreadJob> job;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        if (!m_mainThreadJobs.empty())
        {
            job.splice(job.end(), m_mainThreadJobs, m_mainThreadJobs.begin());
        }
    }
    if (!job.empty())
    {
        RunCaught("Main-thread job", [&] { job.front()(); });
    }
}
