#include "platform/MappedTextFile.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
MappedTextFile::~MappedTextFile()
{
    Close();
}

Ve::Status MappedTextFile::Open(const std::string& path, Step* failedStep)
{
    Close();
    auto fail = [&](Step step, Ve::Status status)
    {
        if (failedStep)
            *failedStep = step;
        return status;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(Opening, LastSystemError());
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
    {
        const Ve::Status failure = LastSystemError();
        ::close(fd);
        return fail(Sizing, failure);
    }
    if (!S_ISREG(info.st_mode))
    {
        ::close(fd);
        return fail(Sizing, SystemError(EINVAL));
    }
    const size_t size = size_t(info.st_size);
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // Room for the file and one more byte, rounded up to whole pages: the anonymous
    // pages are zero, and the file is mapped over their start.
    const size_t total = (size / page + 1) * page;
    void* area = ::mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
    {
        const Ve::Status failure = LastSystemError();
        ::close(fd);
        return fail(Mapping, failure);
    }
    if (size > 0 && ::mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED)
    {
        const Ve::Status failure = LastSystemError();
        ::munmap(area, total);
        ::close(fd);
        return fail(Mapping, failure);
    }
    ::close(fd);
    m_data = static_cast<char*>(area);
    m_size = size;
    m_mappedBytes = total;
    return Ve::Status::Ok();
}

void MappedTextFile::Close()
{
    if (m_data)
        ::munmap(m_data, m_mappedBytes);
    m_data = nullptr;
    m_size = 0;
    m_mappedBytes = 0;
}
} // namespace Platform
