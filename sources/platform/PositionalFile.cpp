#include "platform/PositionalFile.h"

#include "platform/ReadWriteFully.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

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

bool PositionalFile::WriteGatheredAt(uint64_t offset, const std::pair<const char*, size_t>* ranges,
                                     size_t count) const
{
    if (m_fd < 0)
    {
        return false;
    }
    std::vector<iovec> vectors;
    vectors.reserve(count);
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (ranges[i].second > 0)
        {
            vectors.push_back({const_cast<char*>(ranges[i].first), ranges[i].second});
            total += ranges[i].second;
        }
    }
    // pwritev takes a signed offset.
    if (offset > uint64_t(INT64_MAX) || total > uint64_t(INT64_MAX) - offset)
    {
        return false;
    }
    // A write cut short (a signal, a limit on the file's size) goes on where it stopped,
    // so that the call that cannot write says why.
    size_t first = 0;
    while (first < vectors.size())
    {
        const int n = int(std::min<size_t>(vectors.size() - first, IOV_MAX));
        const ssize_t written = ::pwritev(m_fd, vectors.data() + first, n, off_t(offset));
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            return false;
        }
        offset += uint64_t(written);
        for (size_t left = size_t(written); left > 0;)
        {
            iovec& v = vectors[first];
            const size_t step = std::min(left, v.iov_len);
            v.iov_base = static_cast<char*>(v.iov_base) + step;
            v.iov_len -= step;
            left -= step;
            if (v.iov_len == 0)
            {
                ++first;
            }
        }
    }
    return true;
}

bool PositionalFile::Sync() const
{
    return m_fd >= 0 && ::fdatasync(m_fd) == 0;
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
