#include "foundation/memorymanagement/BufferPool.h"

#include "platform/LargeMemory.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

struct BufferPool::State
{
    uint64_t bytes = 0;
    size_t keep = 0;
    bool hugePages = true;
    std::mutex mutex;
    std::condition_variable released;
    std::vector<void*> idle;
    size_t held = 0;

    ~State()
    {
        for (void* p : idle)
        {
            Platform::FreeLarge(p, size_t(bytes));
        }
    }

    void Release(void* p)
    {
        bool kept = false;
        {
            std::lock_guard lock(mutex);
            --held;
            if (idle.size() < keep)
            {
                idle.push_back(p);
                kept = true;
            }
        }
        if (!kept)
        {
            Platform::FreeLarge(p, size_t(bytes));
        }
        released.notify_all();
    }
};

BufferPool::BufferPool(uint64_t bufferBytes, size_t keep, bool hugePages)
    : m_state(std::make_shared<State>())
{
    m_state->bytes = bufferBytes;
    m_state->keep = keep;
    m_state->hugePages = hugePages;
}

BufferPool::~BufferPool()
{
    // Buffers still held keep the state; they are freed when released.
    std::lock_guard lock(m_state->mutex);
    m_state->keep = 0;
    for (void* p : m_state->idle)
    {
        Platform::FreeLarge(p, size_t(m_state->bytes));
    }
    m_state->idle.clear();
}

std::shared_ptr<uint8_t[]> BufferPool::Take()
{
    void* p = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->idle.empty())
        {
            p = m_state->idle.back();
            m_state->idle.pop_back();
        }
    }
    if (p == nullptr)
    {
        p = Platform::AllocateLarge(size_t(m_state->bytes), m_state->hugePages);
        if (p == nullptr)
        {
            return nullptr;
        }
    }
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->held;
    }
    return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(p),
                                      [state = m_state](uint8_t* q) { state->Release(q); });
}

void BufferPool::Prepare(size_t count)
{
    std::lock_guard lock(m_state->mutex);
    const size_t wanted = std::min(count, m_state->keep);
    if (m_state->idle.size() >= wanted || m_state->bytes == 0)
    {
        return;
    }
    const size_t n = wanted - m_state->idle.size();
    const size_t stride = Platform::LargeMappingBytes(size_t(m_state->bytes));
    auto* base = static_cast<uint8_t*>(Platform::AllocateLarge(stride * n, m_state->hugePages));
    if (base == nullptr)
    {
        return;
    }
    for (size_t i = 0; i < n; ++i)
    {
        m_state->idle.push_back(base + i * stride);
    }
}

uint64_t BufferPool::GetBufferBytes() const
{
    return m_state->bytes;
}

size_t BufferPool::GetIdleCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->idle.size();
}

size_t BufferPool::GetHeldCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

bool BufferPool::WaitUntilHeldAtMost(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->released.wait_for(lock, timeout,
                                      [this, count] { return m_state->held <= count; });
}
