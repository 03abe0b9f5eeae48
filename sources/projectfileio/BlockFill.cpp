#include "projectfileio/BlockFill.h"

#include <algorithm>

namespace ProjectIO
{
BlockFill::BlockFill(int planes) : m_filled(size_t(std::max(planes, 0)), 0) {}

void BlockFill::PlaneFilled(int plane)
{
    std::lock_guard lock(m_mutex);
    if (plane < 0 || size_t(plane) >= m_filled.size() || m_filled[size_t(plane)])
    {
        return;
    }
    m_filled[size_t(plane)] = 1;
    const int before = m_complete;
    while (size_t(m_complete) < m_filled.size() && m_filled[size_t(m_complete)])
    {
        ++m_complete;
    }
    if (m_complete != before)
    {
        m_changed.notify_all();
    }
}

void BlockFill::FillAll()
{
    std::lock_guard lock(m_mutex);
    std::fill(m_filled.begin(), m_filled.end(), char(1));
    m_complete = int(m_filled.size());
    m_changed.notify_all();
}

void BlockFill::WaitForPlanes(int planes) const
{
    std::unique_lock lock(m_mutex);
    const int wanted = std::min(planes, int(m_filled.size()));
    m_changed.wait(lock, [this, wanted] { return m_complete >= wanted; });
}

void BlockFill::WaitForAll() const
{
    WaitForPlanes(int(m_filled.size()));
}

bool BlockFill::IsComplete() const
{
    std::lock_guard lock(m_mutex);
    return size_t(m_complete) == m_filled.size();
}
} // namespace ProjectIO
