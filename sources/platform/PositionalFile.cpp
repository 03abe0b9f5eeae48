#include "platform/PositionalFile.h"

#include "platform/ReadWriteFully.h"
#include "platform/SystemError.h"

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

Ve::Status PositionalFile::Open(const std::filesystem::path& path, bool writable)
{
    Close();
    m_fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    return m_fd >= 0 ? Ve::Status::Ok() : LastSystemError();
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
    return m_fd >= 0 && ReadFully(m_fd, destination, length, offset).IsOk();
}

bool PositionalFile::WriteAt(uint64_t offset, const void* source, size_t length) const
{
    return m_fd >= 0 && WriteFully(m_fd, source, length, offset).IsOk();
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

bool PositionalFile::Preallocate(uint64_t offset, uint64_t length) const
{
    return m_fd >= 0 && ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(length)) == 0;
}

bool PositionalFile::ReleaseBeyondEnd() const
{
    // Setting the size it has frees what lies beyond it.
    struct stat status;
    return m_fd >= 0 && ::fstat(m_fd, &status) == 0 && ::ftruncate(m_fd, status.st_size) == 0;
}
} // namespace Platform
