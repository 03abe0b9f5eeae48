#pragma once
#include <cstddef>

// Buffers of many megabytes (image blocks, their compressed forms) that are written
// once per use. Each fresh page costs a fault, and on virtual machines a fault is
// expensive: where the system lets a program ask for it, these buffers are backed by
// huge pages, with one fault where ordinary pages take hundreds.
namespace Platform
{
// Zero-filled and page-aligned; nullptr when the system has no memory for it (or for
// a size of 0). Without `hugePages` the buffer keeps ordinary pages: for buffers of which
// each use writes only a part (compressed output sized for the worst case), whose
// untouched pages then take no memory, where a huge page is all taken by its first byte.
void* AllocateLarge(size_t bytes, bool hugePages = true);
// Gives back what AllocateLarge returned for the same size; null does nothing. A
// mapping of n x LargeMappingBytes(bytes) may be given back in such parts, one by one.
void FreeLarge(void* address, size_t bytes);
// The bytes a buffer of `bytes` takes in the address space (whole huge pages).
size_t LargeMappingBytes(size_t bytes);

// For a buffer from the ordinary heap that is about to be written whole: asks for huge
// pages over the whole huge pages inside it (a hint, before anything touches it; buffers
// under two huge pages are left as they are).
void AdviseHugePages(void* address, size_t bytes);

// Keeps what the heap gets back for the next allocations, at most kRetainedHeapBytes at its
// top, instead of giving it to the system at once: for a process whose libraries allocate
// and free hundreds of megabytes in small blocks many times a second (a software
// rasteriser's bins, each frame), where every page given back is faulted in again, and each
// giving back interrupts the process's other threads. Blocks from kSeparateMappingBytes on
// keep a mapping of their own, given back when they are freed. These are the values the
// allocator reaches by itself once such a block was freed, fixed from now on. False where
// the allocator does not take them (a sanitizer's own, among others).
bool RetainFreedHeap();
constexpr size_t kRetainedHeapBytes = size_t(64) << 20;
constexpr size_t kSeparateMappingBytes = size_t(32) << 20;
} // namespace Platform
