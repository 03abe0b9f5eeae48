#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <mutex>
#include <vector>

// Block IDs ordered by a key each block has in a vector the heap does not own (the use
// stamps of a block cache): the top is the ID with the smallest key. Keys change while
// their IDs sit in the heap, so the owner calls Rebuild before it relies on the order.
// Every operation takes the heap's own mutex; nothing else is held meanwhile.
class VE_API MinHeap
{
public:
    // Keys indexed by ID; must outlive the heap's use.
    std::vector<int64_t>* values = nullptr;

    // An ID below the key vector's size; anything else is refused with an assertion.
    void Push(uint64_t x);
    // Removes the top; nothing when empty.
    void Pop();
    void Rebuild();
    // The ID with the smallest key; 0 when empty.
    uint64_t Top() const;
    size_t Size() const;
    bool Empty() const { return Size() == 0; }
    // The IDs in heap order (a copy).
    std::vector<uint64_t> GetIDs() const;

private:
    bool Less(uint64_t a, uint64_t b) const { return (*values)[a] < (*values)[b]; }
    void SiftDown(size_t i);

    mutable std::mutex m_mutex;
    std::vector<uint64_t> m_ids;
};
