#include "projectfileio/MinHeap.h"

#include "qeframework/qeassert/VeAssert.h"

#include <utility>

void MinHeap::Push(uint64_t x)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool valid = values && x < values->size();
    VEASSERT(valid, "Invalid position");
    if (!valid)
        return;
    m_ids.push_back(x);
    size_t i = m_ids.size() - 1;
    while (i > 0)
    {
        const size_t parent = (i - 1) / 2;
        if (!Less(m_ids[i], m_ids[parent]))
            break;
        std::swap(m_ids[i], m_ids[parent]);
        i = parent;
    }
}

void MinHeap::SiftDown(size_t i)
{
    const size_t n = m_ids.size();
    for (;;)
    {
        size_t best = i;
        const size_t left = 2 * i + 1;
        const size_t right = left + 1;
        if (left < n && Less(m_ids[left], m_ids[best]))
            best = left;
        if (right < n && Less(m_ids[right], m_ids[best]))
            best = right;
        if (best == i)
            return;
        std::swap(m_ids[i], m_ids[best]);
        i = best;
    }
}

void MinHeap::Pop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ids.empty())
        return;
    m_ids.front() = m_ids.back();
    m_ids.pop_back();
    SiftDown(0);
}

void MinHeap::Rebuild()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = m_ids.size() / 2; i-- > 0;)
        SiftDown(i);
}

uint64_t MinHeap::Top() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ids.empty() ? 0 : m_ids.front();
}

size_t MinHeap::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ids.size();
}

std::vector<uint64_t> MinHeap::GetIDs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ids;
}
