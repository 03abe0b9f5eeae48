#pragma once
// Counts the program's allocations by replacing operator new and delete (malloc and free
// underneath): include it in the one source file of a benchmark program. Allocations are
// counted while a Scope lives, on every thread. Under AddressSanitizer, whose allocator
// must stay, nothing is replaced and the count stays 0 (k_counted is false).

#include <atomic>
#include <cstdlib>
#include <new>

namespace BenchAllocations
{
inline std::atomic<bool> counting{false};
inline std::atomic<long> count{0};

struct Scope
{
    Scope() { counting = true; }
    ~Scope() { counting = false; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool k_counted = false;
#else
constexpr bool k_counted = true;
#endif
} // namespace BenchAllocations

#if !defined(__SANITIZE_ADDRESS__)
// The replacements pair malloc with free; GCC cannot see that through the inlined calls.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (BenchAllocations::counting.load(std::memory_order_relaxed))
        BenchAllocations::count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (BenchAllocations::counting.load(std::memory_order_relaxed))
        BenchAllocations::count.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif
