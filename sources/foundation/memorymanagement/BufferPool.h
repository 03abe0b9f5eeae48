#pragma once
#include "common/VeApi.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

// Buffers of one size, handed out again once their last holder lets go: a run that
// makes many blocks of one size touches fresh memory for the first ones only. At most
// `keep` released buffers wait to be reused; the others go back to the system at once,
// so what the pool holds beyond the buffers in use stays below keep x buffer size.
// Buffers may outlive the pool. Buffers are backed by huge pages unless `hugePages` is
// false (see Platform::AllocateLarge).
class VE_API BufferPool
{
public:
    BufferPool(uint64_t bufferBytes, size_t keep, bool hugePages = true);
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // A released buffer if one waits (holding what its last holder left), otherwise a
    // fresh one (zeros). Null when no memory is left.
    std::shared_ptr<uint8_t[]> Take();
    // Maps fresh buffers until `count` wait (at most keep), all in one mapping: each
    // mapping made while other threads fault memory in makes them wait for it, and the
    // first fault of each mapping takes the lock every mapping needs.
    void Prepare(size_t count);

    uint64_t GetBufferBytes() const;
    // Released buffers waiting to be reused.
    size_t GetIdleCount() const;
    // Buffers handed out and not released yet.
    size_t GetHeldCount() const;
    // True once at most `count` buffers are held; false when `timeout` passes first.
    bool WaitUntilHeldAtMost(size_t count, std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
