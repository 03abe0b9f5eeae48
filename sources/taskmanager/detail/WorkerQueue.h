#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

namespace TaskManagerDetail
{
// The queue that TaskManager's workers and SerialTaskQueue's worker take their items
// from, one at a time in queue order: the count of items being run and the two
// conditions "work arrived" and "the queue fell idle". Every item lives in a list
// node of its own, allocated before the lock is taken and moved between lists by
// splicing; items are destroyed outside the lock, since what they capture may call
// back into the owner.
template <class Item> class WorkerQueue
{
public:
    // Queues `item` (first when `front`); once Stop has begun it is destroyed unrun.
    void Add(Item item, bool front)
    {
        std::list<Item> node;
        node.push_back(std::move(item));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stop.load())
        {
            m_queue.splice(front ? m_queue.begin() : m_queue.end(), node);
            m_workCondition.notify_one();
        }
    }

    // Returns when nothing is queued or running, or once Stop has begun.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idleCondition.wait(
            lock, [this] { return m_stop.load() || (m_queue.empty() && m_active.load() == 0); });
    }

    // The queued items, taken out for the caller to destroy; running ones go on.
    std::list<Item> TakeQueued()
    {
        std::list<Item> taken;
        std::lock_guard<std::mutex> lock(m_mutex);
        taken.splice(taken.end(), m_queue);
        m_workCondition.notify_all();
        return taken;
    }

    // Stop begins: waiters and idle workers wake, and the queued items are handed
    // back for the caller to destroy. The workers end after their current item.
    std::list<Item> BeginStop()
    {
        std::list<Item> dropped;
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.splice(dropped.end(), m_queue);
        m_stop.store(true);
        m_workCondition.notify_all();
        m_idleCondition.notify_all();
        return dropped;
    }

    // Wakes the workers again before they are joined.
    void WakeWorkers() { m_workCondition.notify_all(); }

    // After every worker has been joined: items are accepted again.
    void Reopen()
    {
        m_active.store(0);
        m_stop.store(false);
    }

    bool Stopping() const { return m_stop.load(); }

    // A worker's next item, waiting for one; counted as running until Release. Empty
    // once Stop has begun (an item taken just before is handed back with the flag set).
    std::list<Item> Take()
    {
        std::list<Item> held;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            if (!m_queue.empty())
            {
                m_active.fetch_add(1);
                held.splice(held.end(), m_queue, m_queue.begin());
                return held;
            }
            if (m_stop.load())
            {
                return held;
            }
            // Under the mutex, so that a WaitIdle about to sleep cannot miss it.
            m_idleCondition.notify_all();
            m_workCondition.wait(lock);
        }
    }

    // The worker is done with what Take gave it (`tookItem`: it gave one).
    void Release(bool tookItem)
    {
        if (tookItem)
        {
            m_active.fetch_sub(1);
        }
        m_idleCondition.notify_all();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int32_t> m_active{0};
    std::list<Item> m_queue;
    std::mutex m_mutex;
    std::condition_variable m_workCondition;
    std::condition_variable m_idleCondition;
};
} // namespace TaskManagerDetail
