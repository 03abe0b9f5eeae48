#pragma once
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

// Bounded synchronisation for the pool tests: nothing here waits forever, and nothing
// sleeps to let another thread "probably" get somewhere.
namespace TaskTest
{
// Long enough never to fire on a healthy run, short enough to end a broken one.
constexpr std::chrono::seconds kBound{20};
// How long a call that must still be blocked is given to return wrongly.
constexpr std::chrono::milliseconds kStillBlocked{50};

// Closed until Open; tasks block on it to keep workers busy on purpose.
class Gate
{
public:
    void Open() { m_promise.set_value(); }
    bool Wait() const { return m_future.wait_for(kBound) == std::future_status::ready; }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future{m_promise.get_future().share()};
};

// Counts events and lets a test wait until n have happened.
class Counter
{
public:
    void Add()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool WaitFor(int n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kBound, [&] { return m_count >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

template <typename T> bool IsReady(const std::future<T>& f, std::chrono::milliseconds d)
{
    return f.wait_for(d) == std::future_status::ready;
}
template <typename T> bool Finishes(const std::future<T>& f)
{
    return f.wait_for(kBound) == std::future_status::ready;
}
} // namespace TaskTest
