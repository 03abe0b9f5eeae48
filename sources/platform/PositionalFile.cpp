#include "platform/PositionalFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
PositionalFile::~PositionalFile()
{
    Close();
}

bool PositionalFile::Open(const std::filesystem::path& path)
{
    Close();
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    m_lastError = m_fd < 0 ? errno : 0;
    return m_fd >= 0;
}

void PositionalFile::Close()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool PositionalFile::ReadAt(uint64_t offset, void* destination, size_t length) const
{
    if (m_fd < 0)
    {
        return false;
    }
    auto* to = static_cast<char*>(destination);
    while (length > 0)
    {
        if (offset > uint64_t(INT64_MAX))
        {
            return false;
        }
        const ssize_t n = ::pread(m_fd, to, length, off_t(offset));
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        if (n == 0)
        {
            return false; // the file ends first
        }
        to += n;
        offset += uint64_t(n);
        length -= size_t(n);
    }
    return true;
}

uint64_t PositionalFile::GetSize() const
{
    struct stat status;
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0 || status.st_size < 0)
    {
        return 0;
    }
    return uint64_t(status.st_size);
}
} // namespace Platform
