#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The copy behind every memory file's Read: what is left when the request runs
// past the end (nothing from a position at or beyond it).
bool BoundedRead(const char* buffer, size_t size, size_t& position, char* destination,
                 size_t length, size_t* count)
{
    const size_t left = position < size ? size - position : 0;
    const size_t copied = length > left ? left : length;
    if (copied > 0)
    {
        std::memcpy(destination, buffer + position, copied);
    }
    if (count)
    {
        *count = copied;
    }
    if (copied < length)
    {
        if (position < size)
        {
            position = size;
        }
        return false;
    }
    position += length;
    return true;
}

// Writes within a fixed size; nothing at all when the bytes would not fit.
bool InPlaceWrite(char* buffer, size_t size, size_t& position, const char* data, size_t length)
{
    if (position > size || length > size - position)
    {
        return false;
    }
    if (length > 0)
    {
        std::memcpy(buffer + position, data, length);
    }
    position += length;
    return true;
}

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
MemoryFile::MemoryFile(const void* data, size_t length)
    : m_buffer(new char[length]), m_size(length), m_position(0)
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

bool MemoryFile::Open(const std::filesystem::path&, MODE)
{
    return false;
}

bool MemoryFile::Read(char* destination, size_t length, size_t* count) const
{
    return BoundedRead(m_buffer, m_size, m_position, destination, length, count);
}

bool MemoryFile::Write(const wchar_t*, size_t)
{
    return false;
}

bool MemoryFile::Write(const char* data, size_t length)
{
    return InPlaceWrite(m_buffer, m_size, m_position, data, length);
}
} // namespace Qe

MemoryFileAppenable::MemoryFileAppenable()
    : m_buffer(static_cast<char*>(std::malloc(50))), m_size(0), m_capacity(50), m_position(0)
{
}

MemoryFileAppenable::MemoryFileAppenable(size_t n)
    : m_buffer(static_cast<char*>(std::malloc(n))), m_size(n), m_capacity(n), m_position(0)
{
}

MemoryFileAppenable::MemoryFileAppenable(void* data, size_t n)
    : m_buffer(static_cast<char*>(data)), m_size(n), m_capacity(n), m_position(0)
{
}

MemoryFileAppenable::~MemoryFileAppenable()
{
    std::free(m_buffer);
}

bool MemoryFileAppenable::Open(const std::filesystem::path&, MODE)
{
    return false;
}

bool MemoryFileAppenable::Read(char* destination, size_t length, size_t* count) const
{
    return BoundedRead(m_buffer, m_size, m_position, destination, length, count);
}

bool MemoryFileAppenable::Write(const wchar_t*, size_t)
{
    return false;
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
    : m_data(static_cast<char*>(data)), m_size(length), m_position(0)
{
}

bool MemoryFileNoCopy::Open(const std::filesystem::path&, MODE)
{
    return false;
}

bool MemoryFileNoCopy::Read(char* destination, size_t length, size_t* count) const
{
    return BoundedRead(m_data, m_size, m_position, destination, length, count);
}

bool MemoryFileNoCopy::Write(const wchar_t*, size_t)
{
    return false;
}

bool MemoryFileNoCopy::Write(const char* data, size_t length)
{
    return InPlaceWrite(m_data, m_size, m_position, data, length);
}
