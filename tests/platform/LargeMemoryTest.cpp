#include "platform/LargeMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Sizes around the huge page size, in huge pages or ordinary ones: page-aligned, zero-filled,
// writable to the last byte.
TEST(LargeMemory, BuffersAreAlignedZeroedAndWholeForEverySize)
{
    for (bool huge : {true, false})
    {
        for (size_t bytes : {size_t(1), size_t(4096), (size_t(2) << 20) - 1, size_t(2) << 20,
                             (size_t(5) << 20) + 17})
        {
            auto* p = static_cast<uint8_t*>(Platform::AllocateLarge(bytes, huge));
            ASSERT_NE(p, nullptr) << bytes << " huge " << huge;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u) << bytes;
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[bytes - 1], 0);
            std::memset(p, 0xFF, bytes);
            Platform::FreeLarge(p, bytes);
        }
    }
    EXPECT_EQ(Platform::AllocateLarge(0), nullptr);
    Platform::FreeLarge(nullptr, 100); // does nothing
}

// The advice works on the whole huge pages inside a heap buffer: it may not change a byte
// of it nor of what shares its pages.
TEST(LargeMemory, HugePageAdviceKeepsContents)
{
    std::vector<uint8_t> heap((size_t(9) << 20) + 123);
    for (size_t i = 0; i < heap.size(); ++i)
        heap[i] = uint8_t(i * 7 + 3);
    uint8_t* inner = heap.data() + 1001;
    const size_t bytes = heap.size() - 2002;
    Platform::AdviseHugePages(inner, bytes);
    Platform::AdviseHugePages(nullptr, 0);
    for (size_t i = 0; i < heap.size(); ++i)
        ASSERT_EQ(heap[i], uint8_t(i * 7 + 3)) << i;
}

// A buffer in ordinary pages takes memory only for the pages written: a compressed form
// written into a buffer sized for the worst case leaves the rest untouched, where one huge
// page would be all taken by its first byte.
TEST(LargeMemory, OrdinaryPagesTakeOnlyThePagesWritten)
{
    const size_t bytes = size_t(8) << 20;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    auto* p = static_cast<uint8_t*>(Platform::AllocateLarge(bytes, false));
    ASSERT_NE(p, nullptr);
    // The first two pages and one byte in the middle.
    std::memset(p, 1, 2 * page);
    p[bytes / 2 + 5] = 1;
    std::vector<unsigned char> resident(bytes / page);
    ASSERT_EQ(::mincore(p, bytes, resident.data()), 0);
    size_t count = 0;
    for (unsigned char r : resident)
        count += r & 1;
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(resident[0] & 1, 1);
    EXPECT_EQ(resident[(bytes / 2 + 5) / page] & 1, 1);
    Platform::FreeLarge(p, bytes);
}

// With the thresholds taken, 48 MB freed in 64 kB blocks stay with the heap for the next
// allocations instead of going back to the system. In a child process, so that this
// process's allocator keeps its own settings; a sanitizer's allocator refuses them.
TEST(LargeMemory, TheRetainedHeapKeepsWhatIsFreed)
{
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
#if defined(__SANITIZE_ADDRESS__)
        ::_exit(Platform::RetainFreedHeap() ? 1 : 0);
#else
        if (!Platform::RetainFreedHeap())
            ::_exit(1);
        std::vector<void*> blocks;
        for (int i = 0; i < 768; ++i)
            blocks.push_back(::malloc(64 << 10));
        const size_t grown = ::mallinfo2().arena;
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            ::free(*it);
        const size_t kept = ::mallinfo2().arena;
        // Given back, the heap would shrink by the 48 MB; a block above the mapping
        // threshold is mapped apart and does not grow it.
        void* large = ::malloc(Platform::kSeparateMappingBytes);
        const size_t withLarge = ::mallinfo2().arena;
        ::free(large);
        ::_exit(grown >= (size_t(48) << 20) && kept == grown && withLarge == kept ? 0 : 2);
#endif
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
