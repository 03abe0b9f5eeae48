#include "projectfileio/MinHeap.h"
#include "support/MessageBoxScript.h"

#include <gtest/gtest.h>

namespace
{
std::vector<uint64_t> Drain(MinHeap& heap)
{
    std::vector<uint64_t> order;
    while (!heap.Empty())
    {
        order.push_back(heap.Top());
        heap.Pop();
    }
    return order;
}
} // namespace

TEST(MinHeap, PopsInKeyOrder)
{
    std::vector<int64_t> keys = {50, 10, 40, 30, 20, INT64_MAX, 0};
    MinHeap heap;
    heap.values = &keys;
    for (uint64_t id : {0, 1, 2, 3, 4, 5, 6})
        heap.Push(id);
    EXPECT_EQ(Drain(heap), (std::vector<uint64_t>{6, 1, 4, 3, 2, 0, 5}));
    heap.Pop(); // empty: nothing happens
    EXPECT_EQ(heap.Size(), 0u);
}

TEST(MinHeap, RebuildRestoresOrderAfterKeysChange)
{
    std::vector<int64_t> keys = {1, 2, 3, 4, 5, 6, 7, 8};
    MinHeap heap;
    heap.values = &keys;
    for (uint64_t id = 0; id < keys.size(); ++id)
        heap.Push(id);
    // Stamps are renewed while the IDs sit in the heap: the oldest is now 5, then 2.
    for (int64_t& k : keys)
        k += 100;
    keys[5] = 0;
    keys[2] = 1;
    heap.Rebuild();
    EXPECT_EQ(heap.Top(), 5u);
    heap.Pop();
    heap.Rebuild();
    EXPECT_EQ(heap.Top(), 2u);
}

TEST(MinHeap, EqualKeysKeepTheParent)
{
    std::vector<int64_t> keys = {7, 7, 7};
    MinHeap heap;
    heap.values = &keys;
    heap.Push(0);
    heap.Push(1);
    heap.Push(2);
    EXPECT_EQ(heap.GetIDs(), (std::vector<uint64_t>{0, 1, 2}));
}

TEST(MinHeap, PushOutsideTheKeysIsRefused)
{
    VeTest::MessageBoxScript boxes;
    std::vector<int64_t> keys = {1, 2};
    MinHeap heap;
    heap.values = &keys;
    heap.Push(2);
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(heap.Size(), 0u);
}
