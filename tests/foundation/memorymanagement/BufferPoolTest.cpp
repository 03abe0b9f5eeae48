#include "foundation/memorymanagement/BufferPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr uint64_t kBytes = (uint64_t(3) << 20) + 123; // not a whole number of huge pages

bool AllZero(const uint8_t* p, uint64_t n)
{
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}
} // namespace

// A released buffer is handed out again with what its last holder left; a fresh one is
// zeros, writable to its last byte.
TEST(BufferPool, ReleasedBuffersAreHandedOutAgain)
{
    BufferPool pool(kBytes, 2);
    EXPECT_EQ(pool.GetBufferBytes(), kBytes);
    std::shared_ptr<uint8_t[]> a = pool.Take();
    ASSERT_TRUE(a);
    EXPECT_TRUE(AllZero(a.get(), kBytes));
    std::memset(a.get(), 0x5A, kBytes);
    uint8_t* const address = a.get();
    std::shared_ptr<uint8_t[]> copy = a;
    a.reset();
    EXPECT_EQ(pool.GetIdleCount(), 0u); // still held by the copy
    copy.reset();
    EXPECT_EQ(pool.GetIdleCount(), 1u);
    std::shared_ptr<uint8_t[]> b = pool.Take();
    EXPECT_EQ(b.get(), address);
    EXPECT_EQ(b[0], 0x5A);
    EXPECT_EQ(b[kBytes - 1], 0x5A);
    EXPECT_EQ(pool.GetIdleCount(), 0u);
}

// At most `keep` released buffers wait; a pool that keeps none gives every buffer back.
TEST(BufferPool, KeepsAtMostTheAskedNumberOfReleasedBuffers)
{
    for (size_t keep : {size_t(0), size_t(1), size_t(3)})
    {
        BufferPool pool(kBytes, keep);
        std::vector<std::shared_ptr<uint8_t[]>> held;
        for (int i = 0; i < 5; ++i)
        {
            held.push_back(pool.Take());
            ASSERT_TRUE(held.back());
        }
        held.clear();
        EXPECT_EQ(pool.GetIdleCount(), keep);
    }
}

// Buffers may outlive their pool; they are freed when their last holder lets go.
TEST(BufferPool, BuffersOutliveThePool)
{
    std::shared_ptr<uint8_t[]> kept;
    {
        BufferPool pool(kBytes, 4);
        kept = pool.Take();
        std::shared_ptr<uint8_t[]> released = pool.Take();
    }
    ASSERT_TRUE(kept);
    std::memset(kept.get(), 1, kBytes);
    kept.reset();
}

// The held count follows Take and the last release; a wait ends when a release from
// another thread brings it down, or at its timeout.
TEST(BufferPool, WaitsUntilFewEnoughBuffersAreHeld)
{
    using namespace std::chrono_literals;
    BufferPool pool(kBytes, 1);
    std::shared_ptr<uint8_t[]> a = pool.Take();
    std::shared_ptr<uint8_t[]> b = pool.Take();
    EXPECT_EQ(pool.GetHeldCount(), 2u);
    EXPECT_TRUE(pool.WaitUntilHeldAtMost(2, 0ms));
    EXPECT_FALSE(pool.WaitUntilHeldAtMost(1, 10ms));
    std::thread releaser(
        [&b]
        {
            std::this_thread::sleep_for(20ms);
            b.reset();
        });
    EXPECT_TRUE(pool.WaitUntilHeldAtMost(1, 60s));
    releaser.join();
    EXPECT_EQ(pool.GetHeldCount(), 1u);
    a.reset();
    EXPECT_EQ(pool.GetHeldCount(), 0u);
}

// Prepared buffers wait in the pool, no more than it keeps, as fresh ones: zeros, and
// writable whole without touching one another. One of them given back to the system,
// because more were released than the pool keeps, leaves the others whole; preparing
// again adds only what is missing. The same in huge pages and in ordinary ones.
TEST(BufferPool, PreparedBuffersAreFreshAndApart)
{
    for (bool huge : {true, false})
    {
        SCOPED_TRACE(huge ? "huge pages" : "ordinary pages");
        BufferPool pool(kBytes, 3, huge);
        pool.Prepare(5);
        EXPECT_EQ(pool.GetIdleCount(), 3u);
        std::vector<std::shared_ptr<uint8_t[]>> held;
        for (int i = 0; i < 4; ++i) // the fourth one is mapped on its own
        {
            held.push_back(pool.Take());
            ASSERT_TRUE(held.back());
        }
        EXPECT_EQ(pool.GetIdleCount(), 0u);
        for (size_t i = 0; i < held.size(); ++i)
        {
            EXPECT_TRUE(AllZero(held[i].get(), kBytes)) << i;
            std::memset(held[i].get(), int(i + 1), kBytes);
        }
        for (size_t i = 0; i < held.size(); ++i)
        {
            EXPECT_EQ(held[i][0], i + 1);
            EXPECT_EQ(held[i][kBytes - 1], i + 1);
        }
        // The last one released (a prepared one) finds the pool full and is given back.
        for (const size_t i : {3, 0, 1, 2})
        {
            held[i].reset();
        }
        EXPECT_EQ(pool.GetIdleCount(), 3u);
        for (int i = 0; i < 2; ++i)
        {
            held[size_t(i)] = pool.Take();
            std::memset(held[size_t(i)].get(), 0x77, kBytes);
        }
        EXPECT_EQ(pool.GetIdleCount(), 1u);
        pool.Prepare(2);
        EXPECT_EQ(pool.GetIdleCount(), 2u);
        pool.Prepare(9);
        EXPECT_EQ(pool.GetIdleCount(), 3u);
        std::shared_ptr<uint8_t[]> last = pool.Take();
        std::memset(last.get(), 0x11, kBytes);
        EXPECT_EQ(held[0][kBytes - 1], 0x77);
        EXPECT_EQ(held[1][0], 0x77);
    }
}
