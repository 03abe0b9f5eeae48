#include "projectfileio/detail/BlockCache.h"

#include <utility>

namespace ProjectIO
{
Raster BlockCache::Get(uint64_t block)
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(block);
    if (it == m_entries.end() || it->second.state != State::Held)
    {
        return {};
    }
    m_recent.splice(m_recent.begin(), m_recent, it->second.recent);
    return it->second.raster;
}

uint64_t BlockCache::BeginRead(uint64_t block)
{
    std::lock_guard lock(m_mutex);
    auto [it, inserted] = m_entries.try_emplace(block);
    if (!inserted)
    {
        return 0;
    }
    it->second.state = State::Reading;
    it->second.ticket = m_nextTicket++;
    return it->second.ticket;
}

void BlockCache::FinishRead(uint64_t block, uint64_t ticket, Raster raster)
{
    Raster dropped;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(block);
        if (it == m_entries.end() || it->second.state != State::Reading ||
            it->second.ticket != ticket)
        {
            dropped = std::move(raster);
        }
        else if (!raster.Valid())
        {
            m_entries.erase(it);
        }
        else
        {
            it->second.state = State::Held;
            it->second.raster = std::move(raster);
            m_recent.push_front(block);
            it->second.recent = m_recent.begin();
        }
    }
}

void BlockCache::Put(uint64_t block, Raster raster)
{
    Raster dropped;
    std::lock_guard lock(m_mutex);
    Entry& entry = m_entries[block];
    if (entry.state == State::Held)
    {
        dropped = std::move(entry.raster);
        m_recent.erase(entry.recent);
    }
    entry.state = State::Held;
    entry.ticket = 0;
    entry.raster = std::move(raster);
    m_recent.push_front(block);
    entry.recent = m_recent.begin();
}

void BlockCache::Remove(uint64_t block)
{
    Raster dropped;
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(block);
    if (it == m_entries.end())
    {
        return;
    }
    if (it->second.state == State::Held)
    {
        dropped = std::move(it->second.raster);
        m_recent.erase(it->second.recent);
    }
    m_entries.erase(it);
}

bool BlockCache::EvictOne()
{
    Raster dropped;
    std::lock_guard lock(m_mutex);
    if (m_recent.empty())
    {
        return false;
    }
    const uint64_t block = m_recent.back();
    m_recent.pop_back();
    auto it = m_entries.find(block);
    dropped = std::move(it->second.raster);
    m_entries.erase(it);
    return true;
}

void BlockCache::Clear()
{
    std::unordered_map<uint64_t, Entry> dropped;
    std::lock_guard lock(m_mutex);
    dropped.swap(m_entries);
    m_recent.clear();
}

size_t BlockCache::GetHeldCount() const
{
    std::lock_guard lock(m_mutex);
    return m_recent.size();
}
} // namespace ProjectIO
