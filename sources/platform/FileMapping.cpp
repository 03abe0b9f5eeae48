#include "platform/FileMapping.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Platform
{
FileMapping::~FileMapping()
{
    Close();
}

Ve::Status FileMapping::Create(const std::string& path, uint64_t byteSize)
{
    Close();
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0)
    {
        return LastSystemError();
    }
    if (byteSize == 0 || ::ftruncate(m_fd, off_t(byteSize)) != 0)
    {
        const Ve::Status failure = byteSize == 0 ? SystemError(EINVAL) : LastSystemError();
        Close();
        return failure;
    }
    void* p = ::mmap(nullptr, byteSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED)
    {
        const Ve::Status failure = LastSystemError();
        Close();
        return failure;
    }
    m_data = static_cast<uint8_t*>(p);
    m_size = byteSize;
    return Ve::Status::Ok();
}

void FileMapping::Close()
{
    if (m_data)
    {
        ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
}

void FileMapping::ReleaseFromWorkingSet(const void* address, size_t bytes)
{
    if (!address || bytes == 0)
    {
        return;
    }
    // madvise works on whole pages: widen the range to the pages it touches.
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = uintptr_t(address) & ~(page - 1);
    const uintptr_t end = (uintptr_t(address) + bytes + page - 1) & ~(page - 1);
    // MADV_PAGEOUT (Linux 5.4) reclaims the pages; MADV_COLD merely ages them
    // when the kernel lacks it. Both keep the contents.
#ifdef MADV_PAGEOUT
    if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_PAGEOUT) == 0)
    {
        return;
    }
#endif
#ifdef MADV_COLD
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_COLD);
#endif
}
} // namespace Platform
