#pragma once
#include <cstdint>

namespace ReaderCommon
{
// The physical memory of the machine (64 GiB when the system does not say).
uint64_t MemoryLimit();
// Whether a buffer of that many bytes can be held at all: larger claims come from
// damaged or hostile files and are refused instead of attempted.
bool FitsInMemory(uint64_t bytes);
} // namespace ReaderCommon
