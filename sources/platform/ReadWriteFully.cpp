#include "platform/ReadWriteFully.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace Platform
{
namespace
{
// Calls `transfer` (pread or pwrite over the rest of the range) until the whole range
// is done; a call that moves nothing ends it with `stalled`.
template <class Transfer>
Ve::Status TransferFully(Transfer transfer, size_t bytes, uint64_t offset,
                         const char* stalledReason, int stalledCode)
{
    // pread and pwrite take a signed offset.
    if (bytes > 0 && (offset > uint64_t(INT64_MAX) || bytes > uint64_t(INT64_MAX) - offset))
    {
        return SystemError(EINVAL);
    }
    size_t done = 0;
    while (done < bytes)
    {
        const ssize_t n = transfer(done, bytes - done, off_t(offset + done));
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return LastSystemError();
        }
        if (n == 0)
        {
            return Ve::Status::Error(stalledReason, stalledCode);
        }
        done += size_t(n);
    }
    return Ve::Status::Ok();
}
} // namespace

Ve::Status ReadFully(int fd, void* data, size_t bytes, uint64_t offset)
{
    auto* to = static_cast<char*>(data);
    return TransferFully([&](size_t at, size_t length, off_t position)
                         { return ::pread(fd, to + at, length, position); },
                         bytes, offset, "the file ends before the bytes asked for", 0);
}

Ve::Status WriteGatheredFully(int fd, std::span<const std::pair<const char*, size_t>> parts,
                              uint64_t offset)
{
    uint64_t bytes = 0;
    for (const auto& part : parts)
    {
        bytes += part.second;
    }
    if (bytes > 0 && (offset > uint64_t(INT64_MAX) || bytes > uint64_t(INT64_MAX) - offset))
    {
        return SystemError(EINVAL);
    }
    // The system takes at most IOV_MAX parts a call, and may take fewer bytes than asked:
    // the next call starts inside the part where the last one stopped.
    std::vector<iovec> vectors;
    size_t next = 0;
    size_t into = 0;
    while (next < parts.size())
    {
        vectors.clear();
        for (size_t i = next; i < parts.size() && vectors.size() < size_t(IOV_MAX); ++i)
        {
            const size_t skip = i == next ? into : 0;
            if (parts[i].second > skip)
            {
                vectors.push_back(
                    {const_cast<char*>(parts[i].first) + skip, parts[i].second - skip});
            }
        }
        if (vectors.empty())
        {
            break;
        }
        const ssize_t n = ::pwritev(fd, vectors.data(), int(vectors.size()), off_t(offset));
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return LastSystemError();
        }
        if (n == 0)
        {
            return Ve::Status::Error(std::strerror(EIO), EIO);
        }
        offset += uint64_t(n);
        for (size_t left = size_t(n); left > 0;)
        {
            const size_t rest = parts[next].second - into;
            if (left < rest)
            {
                into += left;
                break;
            }
            left -= rest;
            ++next;
            into = 0;
        }
        while (next < parts.size() && parts[next].second == into)
        {
            ++next;
            into = 0;
        }
    }
    return Ve::Status::Ok();
}

Ve::Status WriteFully(int fd, const void* data, size_t bytes, uint64_t offset)
{
    const auto* from = static_cast<const char*>(data);
    return TransferFully([&](size_t at, size_t length, off_t position)
                         { return ::pwrite(fd, from + at, length, position); },
                         bytes, offset, std::strerror(EIO), EIO);
}
} // namespace Platform
