#include "platform/FileStatus.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
Ve::Result<int64_t> GetFileCreationTime(const std::filesystem::path& path)
{
    struct statx status
    {
    };
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status) != 0)
    {
        return LastSystemError();
    }
    if (!(status.stx_mask & STATX_BTIME))
    {
        return Ve::Status::Error("the file system keeps no creation time");
    }
    return int64_t(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
}

bool IsFileOpenForWriting(const std::filesystem::path& path)
{
    // A read lease is refused with EAGAIN exactly while the file has a writer. It
    // is taken and given back at once, so nobody waits on it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        return false;
    }
    const bool busy = fcntl(fd, F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN;
    if (!busy)
    {
        fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    close(fd);
    return busy;
}
} // namespace Platform
