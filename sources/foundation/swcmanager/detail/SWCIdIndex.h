#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace SWCP
{
// Vertex id to its position in the vertex list: open addressing with linear probing and
// backward-shift removal, so that a skeleton of a million vertices is indexed in one
// allocation and looked up without chasing tree nodes. Every int64 is a valid key; a
// slot is empty when its position is negative.
class IdIndex
{
public:
    void Clear()
    {
        m_slots.assign(kInitialSlots, Slot{});
        m_count = 0;
    }
    void Reserve(size_t count)
    {
        size_t slots = kInitialSlots;
        while (slots < 2 * count)
            slots *= 2;
        if (slots > m_slots.size())
            Rehash(slots);
    }
    size_t Size() const { return m_count; }

    // The position of the id, or -1.
    int32_t Find(int64_t id) const
    {
        if (m_slots.empty())
            return -1;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Hash(id) & mask;; i = (i + 1) & mask)
        {
            const Slot& slot = m_slots[i];
            if (slot.position < 0)
                return -1;
            if (slot.id == id)
                return slot.position;
        }
    }
    // Enters or replaces the id's position.
    void Set(int64_t id, int32_t position)
    {
        if (2 * (m_count + 1) > m_slots.size())
            Rehash(m_slots.empty() ? kInitialSlots : 2 * m_slots.size());
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Hash(id) & mask;; i = (i + 1) & mask)
        {
            Slot& slot = m_slots[i];
            if (slot.position < 0)
            {
                slot = {id, position};
                ++m_count;
                return;
            }
            if (slot.id == id)
            {
                slot.position = position;
                return;
            }
        }
    }
    void Erase(int64_t id)
    {
        if (m_slots.empty())
            return;
        const size_t mask = m_slots.size() - 1;
        size_t hole = Hash(id) & mask;
        while (true)
        {
            if (m_slots[hole].position < 0)
                return;
            if (m_slots[hole].id == id)
                break;
            hole = (hole + 1) & mask;
        }
        // Pull later members of the probe run back into the hole while their home slot
        // does not lie between the hole and them.
        for (size_t next = (hole + 1) & mask; m_slots[next].position >= 0; next = (next + 1) & mask)
        {
            const size_t home = Hash(m_slots[next].id) & mask;
            const bool between =
                hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!between)
            {
                m_slots[hole] = m_slots[next];
                hole = next;
            }
        }
        m_slots[hole] = Slot{};
        --m_count;
    }

private:
    struct Slot
    {
        int64_t id = 0;
        int32_t position = -1;
    };
    static constexpr size_t kInitialSlots = 16;

    static size_t Hash(int64_t id)
    {
        // splitmix64's finaliser: consecutive ids spread over the whole table.
        uint64_t z = uint64_t(id) + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return size_t(z ^ (z >> 31));
    }
    void Rehash(size_t slots)
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(slots, Slot{});
        m_count = 0;
        for (const Slot& slot : old)
            if (slot.position >= 0)
                Set(slot.id, slot.position);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};
} // namespace SWCP
