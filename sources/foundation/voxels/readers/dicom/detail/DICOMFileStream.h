#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// The header walker's view of a file: reads and skips that never go past the end
// and that latch the first failure, so that a walk over a hostile file stops at
// the first element that does not fit instead of allocating or seeking wildly.
class DICOMFileStream
{
public:
    bool Open(const std::string& fileName, uint64_t size);

    uint64_t Size() const { return m_size; }
    uint64_t Tell() const { return m_position; }
    uint64_t Remaining() const { return m_size - m_position; }
    bool Good() const { return !m_failed; }
    bool AtEnd() const { return m_position >= m_size; }
    // Latches the failure: every later call fails too.
    void Fail() { m_failed = true; }

    // All `length` bytes or a failure.
    bool Read(void* destination, uint64_t length);
    bool Seek(uint64_t position);
    bool Skip(uint64_t length);
    bool ReadUInt16(uint16_t& value, bool bigEndian);
    bool ReadUInt32(uint32_t& value, bool bigEndian);

private:
    // Fills the buffer from the current position on.
    bool Refill();

    std::ifstream m_file;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    bool m_failed = false;
    // A window of the file starting at m_bufferStart: a header is read in one or
    // two reads, and elements inside the window are skipped without seeking.
    std::vector<char> m_buffer;
    uint64_t m_bufferStart = 0;
};
