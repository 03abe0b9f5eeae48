#pragma once
#include "common/Result.h"

#include <cstddef>
#include <cstdint>

namespace Platform
{
// Exactly `bytes` bytes at `offset` of the open descriptor `fd`, whatever the
// number of calls it takes: reads and writes cut short or interrupted by a signal
// go on where they stopped. Neither moves the descriptor's own position.

// Fails with the system's error, or (code 0) when the file ends first.
Ve::Status ReadFully(int fd, void* data, size_t bytes, uint64_t offset);
// Fails with the system's error (EIO when the system writes nothing and says nothing).
Ve::Status WriteFully(int fd, const void* data, size_t bytes, uint64_t offset);
} // namespace Platform
