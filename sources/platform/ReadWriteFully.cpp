#include "platform/ReadWriteFully.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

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

Ve::Status WriteFully(int fd, const void* data, size_t bytes, uint64_t offset)
{
    const auto* from = static_cast<const char*>(data);
    return TransferFully([&](size_t at, size_t length, off_t position)
                         { return ::pwrite(fd, from + at, length, position); },
                         bytes, offset, std::strerror(EIO), EIO);
}
} // namespace Platform
