#include "platform/DurableFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Platform
{
namespace
{
int WriteAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0)
    {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        if (n == 0)
        {
            return EIO;
        }
        p += n;
        left -= size_t(n);
    }
    return 0;
}

// Makes the rename itself survive a power cut. Some file systems refuse to
// sync a folder; the new content is already safe in the file then.
void SyncFolder(const std::filesystem::path& folder)
{
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

int ReplaceFileDurably(const std::filesystem::path& target, const std::filesystem::path& temp,
                       std::string_view bytes)
{
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        return errno;
    }
    int error = WriteAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
    {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0)
    {
        error = errno;
    }
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
    {
        error = errno;
    }
    if (error != 0)
    {
        ::unlink(temp.c_str());
        return error;
    }
    SyncFolder(target.parent_path());
    return 0;
}
} // namespace Platform
