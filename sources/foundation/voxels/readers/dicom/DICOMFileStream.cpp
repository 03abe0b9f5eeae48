#include "foundation/voxels/readers/dicom/detail/DICOMFileStream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace
{
constexpr size_t kWindow = 64 * 1024;
}

bool DICOMFileStream::Open(const std::string& fileName, uint64_t size)
{
    m_file.open(std::filesystem::path(fileName), std::ios::binary);
    m_size = size;
    m_position = 0;
    m_buffer.clear();
    m_bufferStart = 0;
    m_failed = !m_file.is_open();
    return !m_failed;
}

bool DICOMFileStream::Refill()
{
    const size_t wanted = size_t(std::min<uint64_t>(kWindow, m_size - m_position));
    m_buffer.resize(wanted);
    m_file.clear();
    m_file.seekg(std::streamoff(m_position));
    m_file.read(m_buffer.data(), std::streamsize(wanted));
    m_bufferStart = m_position;
    if (uint64_t(m_file.gcount()) != wanted)
    {
        // The file shrank under us.
        m_buffer.clear();
        m_failed = true;
        return false;
    }
    return true;
}

bool DICOMFileStream::Read(void* destination, uint64_t length)
{
    if (m_failed || length > Remaining())
    {
        m_failed = true;
        return false;
    }
    char* out = static_cast<char*>(destination);
    while (length > 0)
    {
        const uint64_t bufferEnd = m_bufferStart + m_buffer.size();
        if (m_position < m_bufferStart || m_position >= bufferEnd)
        {
            if (!Refill())
            {
                return false;
            }
            continue;
        }
        const size_t n = size_t(std::min<uint64_t>(length, bufferEnd - m_position));
        std::memcpy(out, m_buffer.data() + (m_position - m_bufferStart), n);
        out += n;
        m_position += n;
        length -= n;
    }
    return true;
}

bool DICOMFileStream::Seek(uint64_t position)
{
    if (m_failed || position > m_size)
    {
        m_failed = true;
        return false;
    }
    // The next read refills the window when the position left it.
    m_position = position;
    return true;
}

bool DICOMFileStream::Skip(uint64_t length)
{
    if (m_failed || length > Remaining())
    {
        m_failed = true;
        return false;
    }
    m_position += length;
    return true;
}

bool DICOMFileStream::ReadUInt16(uint16_t& value, bool bigEndian)
{
    uint8_t b[2];
    if (!Read(b, 2))
    {
        value = 0;
        return false;
    }
    value = bigEndian ? uint16_t((b[0] << 8) | b[1]) : uint16_t(b[0] | (b[1] << 8));
    return true;
}

bool DICOMFileStream::ReadUInt32(uint32_t& value, bool bigEndian)
{
    uint8_t b[4];
    if (!Read(b, 4))
    {
        value = 0;
        return false;
    }
    value = bigEndian ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) |
                            uint32_t(b[3])
                      : uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                            (uint32_t(b[3]) << 24);
    return true;
}
