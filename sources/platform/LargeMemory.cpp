#include "platform/LargeMemory.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>

namespace Platform
{
namespace
{
// The huge page size of x86-64 and arm64 with 4 kB pages. A mapping aligned to it is
// all huge pages; an unaligned one loses a partial huge page at each end.
constexpr size_t kHugePage = size_t(2) << 20;

} // namespace

size_t LargeMappingBytes(size_t bytes)
{
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

void* AllocateLarge(size_t bytes, bool hugePages)
{
    if (bytes == 0)
    {
        return nullptr;
    }
    const size_t mapped = LargeMappingBytes(bytes);
    // Mapped one huge page larger, then cut to an aligned range.
    void* p = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
    {
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
    {
        ::munmap(p, aligned - start);
    }
    const uintptr_t end = start + mapped + kHugePage;
    if (end > aligned + mapped)
    {
        ::munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
    }
    void* address = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    // Only a hint: where huge pages are off, the buffer works with ordinary pages. Where
    // the system gives them to every mapping, ordinary pages are asked for explicitly.
    (void)::madvise(address, mapped, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
    (void)hugePages;
#endif
    return address;
}

void FreeLarge(void* address, size_t bytes)
{
    if (address != nullptr && bytes != 0)
    {
        ::munmap(address, LargeMappingBytes(bytes));
    }
}

void AdviseHugePages(void* address, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    const uintptr_t begin = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t end = (start + bytes) & ~uintptr_t(kHugePage - 1);
    // Small buffers are left alone: the advice splits the heap's mappings, for little gain.
    if (address != nullptr && bytes >= 2 * kHugePage && end > begin)
    {
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)address;
    (void)bytes;
#endif
}

bool RetainFreedHeap()
{
#if defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
    // Either setting stops the allocator's own adjustment, so both are given: with the trim
    // threshold alone, every block above the default mapping threshold (128 kB) would be
    // mapped and unmapped on its own.
    return ::mallopt(M_MMAP_THRESHOLD, int(kSeparateMappingBytes)) == 1 &&
           ::mallopt(M_TRIM_THRESHOLD, int(kRetainedHeapBytes)) == 1;
#else
    return false;
#endif
}
} // namespace Platform
