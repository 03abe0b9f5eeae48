#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The smallest power of two above n (1 for 0).
size_t PowerOfTwoAbove(size_t n)
{
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    n |= n >> 32;
    return n + 1;
}
} // namespace

namespace Qe
{
bool MemoryFileBase::Open(const std::filesystem::path&, MODE)
{
    return false;
}

// What is left when the request runs past the end (nothing from a position at or
// beyond it).
bool MemoryFileBase::Read(char* destination, size_t length, size_t* count) const
{
    const size_t left = m_position < m_size ? m_size - m_position : 0;
    const size_t copied = length > left ? left : length;
    if (copied > 0)
    {
        std::memcpy(destination, m_buffer + m_position, copied);
    }
    if (count)
    {
        *count = copied;
    }
    if (copied < length)
    {
        if (m_position < m_size)
        {
            m_position = m_size;
        }
        return false;
    }
    m_position += length;
    return true;
}

bool MemoryFileBase::Write(const wchar_t*, size_t)
{
    return false;
}

bool MemoryFileBase::Write(const char* data, size_t length)
{
    if (m_position > m_size || length > m_size - m_position)
    {
        return false;
    }
    if (length > 0)
    {
        std::memcpy(m_buffer + m_position, data, length);
    }
    m_position += length;
    return true;
}

MemoryFile::MemoryFile(const void* data, size_t length) : MemoryFileBase(new char[length], length)
{
    if (data && length > 0)
    {
        std::memcpy(m_buffer, data, length);
    }
}

MemoryFile::~MemoryFile()
{
    delete[] m_buffer;
}
} // namespace Qe

MemoryFileAppenable::MemoryFileAppenable()
    : MemoryFileBase(static_cast<char*>(std::malloc(50)), 0), m_capacity(50)
{
}

MemoryFileAppenable::MemoryFileAppenable(size_t n)
    : MemoryFileBase(static_cast<char*>(std::malloc(n)), n), m_capacity(n)
{
}

MemoryFileAppenable::MemoryFileAppenable(void* data, size_t n)
    : MemoryFileBase(static_cast<char*>(data), n), m_capacity(n)
{
}

MemoryFileAppenable::~MemoryFileAppenable()
{
    std::free(m_buffer);
}

bool MemoryFileAppenable::Write(const char* data, size_t length)
{
    const size_t end = m_position + length;
    if (end < m_position)
    {
        return false;
    }
    if (end >= m_size)
    {
        if (m_capacity < end + 1)
        {
            const size_t capacity = PowerOfTwoAbove(end);
            // On failure the old buffer and content stay as they were.
            char* grown = static_cast<char*>(std::realloc(m_buffer, capacity));
            if (!grown)
            {
                return false;
            }
            m_buffer = grown;
            m_capacity = capacity;
        }
        if (!m_buffer)
        {
            return false;
        }
        // A write beyond the end leaves a gap; zeros keep the stream's bytes defined.
        if (m_position > m_size)
        {
            std::memset(m_buffer + m_size, 0, m_position - m_size);
        }
        m_size = end;
    }
    if (length > 0)
    {
        std::memcpy(m_buffer + m_position, data, length);
    }
    m_position = end;
    return true;
}

MemoryFileNoCopy::MemoryFileNoCopy(void* data, size_t length)
    : MemoryFileBase(static_cast<char*>(data), length)
{
}

MemoryFileShared::MemoryFileShared(std::shared_ptr<void> owner, void* data, size_t length)
    : MemoryFileBase(static_cast<char*>(data), length), m_owner(std::move(owner))
{
}

std::unique_ptr<MemoryFileShared> MemoryFileShared::Share(size_t offset, size_t length) const
{
    if (offset > m_size || length > m_size - offset)
        return nullptr;
    return std::make_unique<MemoryFileShared>(m_owner, m_buffer + offset, length);
}
