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
} // namespace Platform
