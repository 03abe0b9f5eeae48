#pragma once
#include "common/VeApi.h"
#include "taskmanager/detail/WorkerQueue.h"

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// A pool of worker threads sharing one queue of tasks, plus the work that has to come back
// to the thread owning the window: the completions of finished tasks and the jobs queued
// with AddMainThreadTask. Those run only when the owner calls RunMainThreadTasks (for the
// process-wide pool: the frame update, once per frame).
//
//   TaskManager& pool = TaskManager::GetInstance();
//   pool.AddTask(TaskManager::Task([](auto& completion) {
//       Decode();
//       completion = [] { Upload(); }; // runs on the main thread at its next pass
//   }));
//   pool.WaitForAll();
//
// Tasks, completions and jobs should not throw: an escaping exception is logged as an error
// and the task's completion is dropped, the pool goes on.
class VE_API TaskManager
{
public:
    struct Task
    {
        using Completion = std::function<void()>;
        using Work = std::function<void(Completion&)>;

        Task() = default;

        // The work gets the task's own completion and may set or clear it.
        template <typename F>
        requires std::is_invocable_v<F&, Completion&> Task(F work, Completion done = {})
            : work(std::move(work)), completion(std::move(done))
        {
        }

        // A work that does not care about the completion.
        template <typename F>
        requires(std::is_invocable_v<F&> && !std::is_invocable_v<F&, Completion&>)
            Task(F work, Completion done = {})
            : work([w = std::move(work)](Completion&) mutable { w(); }), completion(std::move(done))
        {
        }

        // Calls the work with the completion; std::bad_function_call when it is empty.
        void Run() { work(completion); }
        void RunCompletion()
        {
            if (completion)
            {
                completion();
            }
        }

        Work work;
        Completion completion;
    };

    using MainThreadJob = std::function<void()>;

    // The process-wide pool, created on first use with the default worker count.
    static TaskManager& GetInstance();

    // One worker fewer than the hardware threads, never fewer than one.
    static int
    GetDefaultWorkerCount(unsigned hardwareThreads = std::thread::hardware_concurrency());

    // A pool of the default worker count, or of `count` workers (none for count <= 0): a
    // short-lived pool of its own size starts its workers once, not twice.
    TaskManager();
    explicit TaskManager(int count);
    virtual ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Waits for the pool to fall idle, then replaces the workers by count new ones
    // (none for count <= 0). Nobody may queue on this pool while it restarts.
    void Start(int count);

    // Drops the queued tasks and the pending completions and joins the workers; running
    // tasks finish first. Tasks queued afterwards wait for the next Start. Never call it
    // from a worker of the same pool.
    void Stop();

    // The task runs after those already queued (AddTask) or before all of them (AddPriorityTask).
    // While Stop is under way the task is destroyed without running.
    void AddTask(Task task);
    void AddPriorityTask(Task task);

    // The job runs on the thread that calls RunMainThreadTasks, at its next pass.
    void AddMainThreadTask(MainThreadJob job);

    // Returns when no task is queued or running (so every finished task's completion is
    // pending for the main thread), or as soon as Stop begins.
    void WaitForAll();

    // Destroys every queued task; running ones finish.
    void ClearQueue();

    // The workers' system thread ids (as the profiler keys them), in creation order.
    std::vector<uint32_t> GetThreadIds() const;

    // The per-frame runner: every pending completion, then every pending main-thread job,
    // oldest first. Items queued meanwhile run at the next pass.
    virtual void RunMainThreadTasks();

    // At most one completion and at most one job; a derived pool that wants to spread its
    // main-thread work over frames installs this as its runner.
    void RunOneMainThreadTask();

private:
    void FinishTask(std::list<Task>& held, bool workSucceeded);

    std::mutex m_completionMutex;
    std::mutex m_jobMutex;
    std::list<Task> m_completions;
    std::list<MainThreadJob> m_mainThreadJobs;
    TaskManagerDetail::WorkerQueue<Task> m_queue;
    std::vector<std::thread> m_workers;
    std::vector<uint32_t> m_threadIds;
};
