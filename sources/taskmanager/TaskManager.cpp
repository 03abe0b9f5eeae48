#include "taskmanager/TaskManager.h"

#include "profiler/Profiler.h"
#include "taskmanager/detail/TaskRunGuard.h"
#include "taskmanager/detail/WorkerLoop.h"

#include <algorithm>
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

TaskManager::TaskManager() : TaskManager(GetDefaultWorkerCount()) {}

TaskManager::TaskManager(int count)
{
    // The workers report to the profiler until they are joined, so it must outlive every
    // pool, the process-wide one included: construct it first.
    Profiler::Instance();
    Start(count);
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
        m_queue.WaitIdle();
    }
    Stop();

    std::vector<std::future<uint32_t>> ids(size_t(std::max(count, 0)));
    for (std::future<uint32_t>& id : ids)
    {
        m_workers.push_back(TaskManagerDetail::StartWorker(
            [this](uint32_t threadId)
            {
                TaskManagerDetail::RunWorkerLoop(
                    m_queue, threadId, "Task", [](Task& task) { task.Run(); },
                    [this](std::list<Task>& held, bool succeeded) { FinishTask(held, succeeded); });
            },
            id));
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
    std::list<Task> dropped = m_queue.BeginStop();
    dropped.clear();
    {
        std::lock_guard<std::mutex> lock(m_completionMutex);
        dropped.splice(dropped.end(), m_completions);
    }
    dropped.clear();

    for (std::thread& worker : m_workers)
    {
        m_queue.WakeWorkers();
        worker.join();
    }
    m_workers.clear();
    m_threadIds.clear();
    m_queue.Reopen();
}

void TaskManager::AddTask(Task task)
{
    m_queue.Add(std::move(task), false);
}

void TaskManager::AddPriorityTask(Task task)
{
    m_queue.Add(std::move(task), true);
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
    m_queue.WaitIdle();
}

void TaskManager::ClearQueue()
{
    m_queue.TakeQueued();
}

std::vector<uint32_t> TaskManager::GetThreadIds() const
{
    return m_threadIds;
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
        if (!m_queue.Stopping())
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
