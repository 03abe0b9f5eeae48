#include "statesync/SectionedBuffer.h"

#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldStateFields.h"

#include <cstring>
#include <memory>

namespace StateSync
{
namespace
{
Qe::FileHandle NewStream()
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
}
} // namespace

SectionedBuffer::SectionedBuffer() : m_stream(NewStream())
{
    // In this order the defaults land at the offsets peers expect (section 23 after 24).
    for (int i = 0; i < k_sectionCount; ++i)
    {
        const int index = i == 23 ? 24 : i == 24 ? 23 : i;
        WorldStateFields::SetDefault(*this, index);
    }
}

SectionedBuffer::SectionedBuffer(const SectionedBuffer& other)
    : m_offsets(other.m_offsets), m_stream(NewStream())
{
    const uint64_t size = other.GetStreamSize();
    if (size > 0)
    {
        m_stream.Seek(0);
        m_stream.Write(other.m_stream.GetPointerConst(), size);
    }
}

void SectionedBuffer::Assign(const Offsets& offsets, const char* bytes, uint64_t size)
{
    m_offsets = offsets;
    if (size > 0)
    {
        m_stream.Seek(0);
        m_stream.Write(bytes, size);
    }
}

bool SectionedBuffer::SetSection(int index, uint64_t size,
                                 const std::function<void(Qe::FileHandle&)>& write)
{
    if (index < 0 || index >= k_sectionCount)
        return false;
    const uint64_t start = m_offsets[size_t(index)];
    const uint64_t streamSize = GetStreamSize();
    if (index < k_sectionCount - 1)
    {
        const uint64_t next = m_offsets[size_t(index) + 1];
        const uint64_t oldSize = next - start;
        if (size != oldSize)
        {
            const uint64_t tail = streamSize > next ? streamSize - next : 0;
            const uint64_t newNext = start + size;
            if (newNext + tail > streamSize)
            {
                // Grow first: the tail moves inside the one (possibly reallocated) buffer.
                const std::string zeros(size_t(newNext + tail - streamSize), '\0');
                m_stream.Seek(streamSize);
                if (!m_stream.Write(zeros.data(), zeros.size()))
                    return false;
            }
            char* bytes = m_stream.GetPointer();
            if (tail > 0)
                std::memmove(bytes + newNext, bytes + next, size_t(tail));
            for (size_t i = size_t(index) + 1; i < size_t(k_sectionCount); ++i)
                m_offsets[i] = m_offsets[i] + size - oldSize;
        }
    }
    m_stream.Seek(start);
    write(m_stream);
    return true;
}

bool SectionedBuffer::SeekSection(int index) const
{
    if (index < 0 || index >= k_sectionCount)
        return false;
    const uint64_t start = m_offsets[size_t(index)];
    const uint64_t streamSize = GetStreamSize();
    const uint64_t probe = index == 0 ? (streamSize > start ? streamSize - start : 0)
                                      : start - m_offsets[size_t(index) - 1];
    if (probe == 0)
        return false;
    m_stream.Seek(start);
    return true;
}

uint64_t SectionedBuffer::SectionEnd(int index) const
{
    // Sections an older record lacked start where its last one does: skip them.
    for (int next = index + 1; index >= 0 && next < k_sectionCount; ++next)
        if (m_offsets[size_t(next)] > m_offsets[size_t(index)])
            return m_offsets[size_t(next)];
    return GetStreamSize();
}
} // namespace StateSync
